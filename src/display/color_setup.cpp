/*
 * Backs the colour set-up dialog with a working copy of a scheme. Entries are numbered 0 for the
 * background, 1 to 20 for the categories and 21 to 26 for the attributes. EntryName, EntryColor
 * and PickGridColor all split an entry number the same way. SelectEntry chooses the entry that
 * GridMark and PickGridColor act on, so it must come before picking a colour for anything other
 * than the background.
 */
#include "display/color_setup.h"

#include "text/cp874.h"

namespace torva::display {

using namespace text::literals;

std::string_view ColorSetupModel::EntryName(int entry) {
  if (entry == 0) return "BackGround Color";
  if (entry <= kCategoryCount) return CategoryAt(entry).display_name;
  return AttributeAt(entry - kCategoryCount).name;
}

const std::array<TColor, ColorSetupModel::kGridSize>& ColorSetupModel::GridColors() {
  static const std::array<TColor, kGridSize> grid = {
      MakeColor(0, 0, 0),       MakeColor(128, 0, 0),   MakeColor(0, 128, 0),   MakeColor(128, 128, 0),
      MakeColor(0, 0, 128),     MakeColor(128, 0, 128), MakeColor(0, 128, 128), MakeColor(192, 192, 192),
      MakeColor(128, 128, 128), MakeColor(255, 0, 0),   MakeColor(0, 255, 0),   MakeColor(255, 255, 0),
      MakeColor(0, 0, 255),     MakeColor(255, 0, 255), MakeColor(0, 255, 255), MakeColor(255, 255, 255),
  };
  return grid;
}

std::string_view ColorSetupModel::ColorModeCaption(int mode) {
  switch (mode) {
    case kShowColorCodes: return "ไม่ใช้โหมดนี้"_cp874;
    case kIgnoreColorNumbers: return "รหัสสีข้อความ"_cp874;
    case kIgnoreBackground: return "พื้นหลังข้อความสี"_cp874;
    case kEqualColorsToDefault: return "พื้นหลังเหมือนสี"_cp874;
    default: return {};
  }
}

std::string_view ColorSetupModel::ColorModeGroupCaption() { return "ไม่แสดง"_cp874; }

std::vector<std::string> ColorSetupModel::PreviewLines() {
  std::vector<std::string> lines;
  for (int n = 1; n <= kCategoryCount; ++n)
    lines.push_back(std::string(1, static_cast<char>(n)) + "This is " + std::string(CategoryAt(n).display_name) +
                    " text.");
  // This covers attributes 1 to 5. HTML Link is shown instead by the line below, which holds an
  // address and no attribute code byte.
  for (int a = 1; a < kAttrHtmlLink; ++a) {
    // The code is left open on purpose: the whole line shows the attribute.
    lines.push_back(std::string{static_cast<char>(kNormalText), AttributeAt(a).code} + "This is " +
                    std::string(AttributeAt(a).name) + " text.");
  }
  lines.push_back(std::string(1, static_cast<char>(kNormalText)) + "http://www.example.com/ is an " +
                  std::string(AttributeAt(kAttrHtmlLink).name) + ".");
  return lines;
}

TColor ColorSetupModel::EntryColor(int entry) const {
  if (entry == 0) return scheme_.background;
  if (entry <= kCategoryCount) return scheme_.category[entry];
  // entry is not range-checked; 26 reads attribute[6], HTML Link.
  return scheme_.attribute[entry - kCategoryCount];
}

void ColorSetupModel::SelectEntry(int entry) {
  // An out-of-range entry is ignored and the previous selection stays.
  if (entry >= 0 && entry < kEntryCount) selected_ = entry;
}

int ColorSetupModel::GridMark() const {
  const TColor c = EntryColor(selected_);
  for (int i = 0; i < kGridSize; ++i)
    if (GridColors()[i] == c) return i;
  return -1;
}

void ColorSetupModel::PickGridColor(int index) {
  if (index < 0 || index >= kGridSize) return;
  const TColor c = GridColors()[index];
  if (selected_ == 0) {
    scheme_.background = c;
  } else if (selected_ <= kCategoryCount) {
    scheme_.category[selected_] = c;
    // Example: index 9 (red) gives style 9 % 8 = 1, the same family as index 1 (maroon). Normal
    // Text (20) has no tag style, so its style is left alone.
    if (selected_ <= kTaggedCategoryCount) scheme_.tag_style[selected_] = index % kTagStyleCount;
  } else {
    scheme_.attribute[selected_ - kCategoryCount] = c;
  }
}

void ColorSetupModel::SetColorMode(int mode) {
  if (mode >= 0 && mode < kColorModeCount) scheme_.color_mode = mode;
}

}  // namespace torva::display
