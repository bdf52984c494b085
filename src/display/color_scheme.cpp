/*
 * Builds the default scheme from the category and attribute tables. Slot 0 of each array stays
 * zero, and the background keeps the system window colour.
 */
#include "display/color_scheme.h"

namespace torva::display {

ColorScheme ColorScheme::Default() {
  ColorScheme s;
  for (int n = 1; n <= kCategoryCount; ++n) s.category[n] = CategoryAt(n).default_color;
  for (int n = 1; n <= kTaggedCategoryCount; ++n) s.tag_style[n] = CategoryAt(n).default_tag_style;
  for (int n = 1; n <= kAttributeCount; ++n) s.attribute[n] = AttributeAt(n).default_color;
  return s;
}

}  // namespace torva::display
