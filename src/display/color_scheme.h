#pragma once
// The colours of one connection: background, one colour per category, the tag style of
// each tagged category, the attribute colours and how colour codes in incoming text are
// treated. One per connection profile, copied into every text view of the connection.

#include <array>

#include "display/categories.h"
#include "display/color.h"

namespace torva::display {

enum ColorMode : int {
  kShowColorCodes = 0,       // colour codes are shown
  kIgnoreColorNumbers = 1,   // colour codes with numbers change nothing
  kIgnoreBackground = 2,     // the background part of a colour code is ignored
  kEqualColorsToDefault = 3  // foreground equal to background falls back to the defaults
};
inline constexpr int kColorModeCount = 4;

struct ColorScheme {
  TColor background = kSystemWindowColor;
  std::array<TColor, kCategoryCount + 1> category{};      // [1..20]; [0] unused
  std::array<int, kTaggedCategoryCount + 1> tag_style{};  // [1..19], 0..7; [0] unused
  std::array<TColor, kAttributeCount + 1> attribute{};    // [1..6]; [0] unused
  int color_mode = kShowColorCodes;

  static ColorScheme Default();
  friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

}  // namespace torva::display
