#pragma once
// Display categories: the first byte of every display line says what kind of line it is
// and so chooses its colour, its tag (or the text prefix used instead of tags) and whether
// links in it are marked. Attribute colours are what the formatting codes switch to.

#include <array>
#include <string_view>

#include "display/color.h"

namespace torva::display {

enum Category : unsigned char {
  kNotice = 1,
  kJoin = 2,
  kPart = 3,
  kNick = 4,
  kMode = 5,
  kKick = 6,
  kNote = 7,
  kChannelNotices = 8,
  kServerNotices = 9,
  kWallop = 10,
  kMedia = 11,
  kCtcpQuery = 12,
  kCtcpReply = 13,
  kAction = 14,
  kErrorMessage = 15,
  kInformation = 16,
  kAwayMessage = 17,
  kIrcOperatorTag = 18,
  kPrivateMsg = 19,
  kNormalText = 20,
};
inline constexpr int kCategoryCount = 20;
inline constexpr int kTaggedCategoryCount = 19;  // Normal Text has no tag
inline constexpr int kTagStyleCount = 8;         // colour families of the tag image
inline constexpr int kTagCellWidth = 32;
inline constexpr int kTagCellHeight = 10;

// Columns of the tag image.
enum TagLabel : int {
  kTagNote,
  kTagJoin,
  kTagPart,
  kTagInfo,
  kTagKick,
  kTagOps,
  kTagMedia,
  kTagCtcp,
  kTagAction,
  kTagError,
  kTagAway,
  kTagIrcOp,
  kTagPriv,
  kTagNone = -1,
};

struct CategoryInfo {
  std::string_view display_name;
  std::string_view key;  // settings key in the "Color" and "Glyphs" sections
  TColor default_color;
  int tag_label;                 // TagLabel column
  int default_tag_style;         // -1 for Normal Text
  std::string_view text_prefix;  // drawn in front of the text when tags are off
  bool links_marked;
};

// n from 1 to 20.
const CategoryInfo& CategoryAt(int n);
// The category byte that starts a display line, as text (for building lines with Cat).
std::string_view CategoryByte(Category c);
constexpr bool IsCategory(int n) { return n >= 1 && n <= kCategoryCount; }

inline constexpr int kAttributeCount = 6;
enum Attribute : int { kAttrBold = 1, kAttrItalics, kAttrUnderlined, kAttrHilite, kAttrBubble, kAttrHtmlLink };

struct AttributeInfo {
  std::string_view name;  // dialog entry and settings key
  char code;              // the formatting code that switches to it
  TColor default_color;
};

// n from 1 to 6.
const AttributeInfo& AttributeAt(int n);

// The attribute-to-code mapping of the colour preview: 1..6 as above, 7 colour, 8 end of
// run, anything else 0.
char AttributeToCode(int attr);

}  // namespace torva::display
