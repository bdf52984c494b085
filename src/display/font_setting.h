#pragma once
// The font settings of the options ("name,size,flags") as the base font of a text view.

#include "config/options.h"
#include "display/canvas.h"

namespace torva::display {

// "system" (any case) or an empty name means the canvas's default face; strike-out has
// no place in the text view and is dropped.
BaseFont BaseFontOf(const config::FontSpec& spec);

}  // namespace torva::display
