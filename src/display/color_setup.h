#pragma once
// The model of the colour set-up dialog: a list of 27 entries (background, the 20
// categories, the 6 attributes), a grid of 16 colours, the colour mode choice and the
// preview text. The dialog works on a copy; OK takes Scheme() back.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "display/color_scheme.h"

namespace torva::display {

class ColorSetupModel {
 public:
  static constexpr int kEntryCount = 1 + kCategoryCount + kAttributeCount;
  static constexpr int kGridSize = 16;

  explicit ColorSetupModel(const ColorScheme& scheme) : scheme_(scheme) {}

  // "BackGround Color", the category display names, the attribute names.
  static std::string_view EntryName(int entry);
  // black, maroon, green, olive, navy, purple, teal, silver, grey, red, lime, yellow,
  // blue, fuchsia, aqua, white.
  static const std::array<TColor, kGridSize>& GridColors();
  static std::string_view ColorModeCaption(int mode);
  static std::string_view ColorModeGroupCaption();
  // The sample lines of the preview (shown with tags).
  static std::vector<std::string> PreviewLines();

  void SelectEntry(int entry);
  int SelectedEntry() const { return selected_; }
  TColor EntryColor(int entry) const;
  // The grid index of the selected entry's colour, -1 when it is none of the 16.
  int GridMark() const;
  // Sets the selected entry's colour; a category's tag takes the picked colour family.
  void PickGridColor(int index);
  void SetColorMode(int mode);

  const ColorScheme& Scheme() const { return scheme_; }

 private:
  ColorScheme scheme_;
  int selected_ = 0;
};

}  // namespace torva::display
