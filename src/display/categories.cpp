/*
 * Holds the fixed tables behind display categories and formatting attributes and gives 1-based
 * access to them. CategoryAt and AttributeAt subtract one from the number they are given before
 * indexing the constant arrays, so the table rows must keep the order of the Category and
 * Attribute enums. AttributeToCode extends the attribute mapping with two extra numbers used by
 * the colour preview. CategoryByte yields the single byte that opens a display line.
 */
#include "display/categories.h"

namespace torva::display {
namespace {

// Row n-1 holds category n, from Notice (1) to Normal Text (20). The style column gives the
// default row of the tag image. Normal Text is the only row with no tag label and a style of -1.
constexpr std::array<CategoryInfo, kCategoryCount> kCategories = {{
    {"Notice", "Notice", MakeColor(128, 0, 0), kTagNote, 1, "->", true},
    {"Join", "Join", MakeColor(0, 128, 0), kTagJoin, 2, "***", false},
    {"Part", "Part", MakeColor(0, 128, 0), kTagPart, 2, "***", false},
    {"Nick", "Nick", MakeColor(0, 0, 255), kTagInfo, 2, "", false},
    {"Mode", "Mode", MakeColor(0, 128, 0), kTagInfo, 4, "***", false},
    {"Kick", "Kick", MakeColor(255, 0, 0), kTagKick, 1, "***", false},
    {"Note", "Note", MakeColor(0, 0, 128), kTagNote, 4, "***", false},
    {"Channel Notices", "ChanNotice", MakeColor(0, 128, 0), kTagNote, 2, "", false},
    {"Server Notices", "ServNotice", MakeColor(128, 128, 0), kTagNote, 3, "", false},
    {"Wallop", "Wallop", MakeColor(128, 0, 128), kTagOps, 5, "", false},
    {"Media", "Media", MakeColor(128, 0, 128), kTagMedia, 5, "*", true},
    {"CTCP Query", "CTCPQuery", MakeColor(0, 0, 128), kTagCtcp, 4, "", false},
    {"CTCP Reply", "CTCPReply", MakeColor(128, 0, 0), kTagCtcp, 1, "", false},
    {"Action", "Action", MakeColor(0, 128, 128), kTagAction, 6, "*", true},
    {"Error Message", "Error", MakeColor(0, 0, 0), kTagError, 1, ">>>", false},
    {"Information", "Info", MakeColor(0, 0, 0), kTagInfo, 7, "", true},
    {"Away Message", "Away", MakeColor(0, 0, 0), kTagAway, 7, "", false},
    {"IRC Operator Tag", "IRCOpTag", MakeColor(0, 0, 0), kTagIrcOp, 7, "", false},
    {"Private Msg", "PrivateMsg", MakeColor(0, 0, 255), kTagPriv, 1, "", false},
    {"Normal Text", "Normal", MakeColor(0, 0, 0), kTagNone, -1, "", true},
}};

constexpr std::array<AttributeInfo, kAttributeCount> kAttributes = {{
    {"Bold", 2, MakeColor(128, 0, 0)},
    {"Italics", 22, MakeColor(0, 0, 128)},
    {"Underlined", 31, MakeColor(0, 0, 255)},
    {"Hilite", 5, MakeColor(128, 0, 0)},
    {"Bubble", 30, MakeColor(255, 0, 0)},
    {"HTML Link", 6, MakeColor(0, 128, 0)},
}};

}  // namespace

// n must be 1 to 20 (see IsCategory) and is not range-checked here; n = 20 reads kCategories[19],
// Normal Text.
const CategoryInfo& CategoryAt(int n) { return kCategories[static_cast<std::size_t>(n - 1)]; }

const AttributeInfo& AttributeAt(int n) { return kAttributes[static_cast<std::size_t>(n - 1)]; }

char AttributeToCode(int attr) {
  if (attr >= 1 && attr <= kAttributeCount) return AttributeAt(attr).code;
  // Numbers 7 and 8 lie past the six attributes and map to the formatting codes for colour (byte
  // 3) and end of run (byte 4).
  if (attr == 7) return 3;
  if (attr == 8) return 4;
  return 0;
}

std::string_view CategoryByte(Category c) {
  static constexpr char kBytes[] =
      "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14";
  // The view points into static storage at the offset given by the category value. It is one byte
  // long and stays valid after the call.
  return {kBytes + static_cast<unsigned char>(c), 1};
}

}  // namespace torva::display
