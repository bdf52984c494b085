/*
 * Turns a configured font spec into a text view's base font. A "system" name leaves the face
 * empty, sizes of zero or less become 9, and three style flags become bits.
 */
#include "display/font_setting.h"

#include "text/ascii_case.h"

namespace torva::display {

BaseFont BaseFontOf(const config::FontSpec& spec) {
  BaseFont f;
  if (!text::EqualsNoCase(spec.name, "system")) f.name = spec.name;
  f.size = spec.size > 0 ? spec.size : 9;
  f.style = static_cast<std::uint8_t>((spec.bold ? kStyleBold : 0) | (spec.italic ? kStyleItalic : 0) |
                                      (spec.underline ? kStyleUnderline : 0));
  return f;
}

}  // namespace torva::display
