#include "display/color.h"

namespace torva::display {
namespace {

// Classic light desktop colours by system colour index (scroll bar, desktop, active
// caption, inactive caption, menu, window, window frame, menu text, window text, ...).
std::array<Rgb, kSystemColorCount> MakeDefaultSystemColors() {
  std::array<Rgb, kSystemColorCount> t{};
  t.fill(Rgb{192, 192, 192});
  t[1] = {0, 128, 128};     // desktop
  t[2] = {0, 0, 128};       // active caption
  t[3] = {128, 128, 128};   // inactive caption
  t[5] = {255, 255, 255};   // window
  t[6] = {0, 0, 0};         // window frame
  t[7] = {0, 0, 0};         // menu text
  t[8] = {0, 0, 0};         // window text
  t[9] = {255, 255, 255};   // caption text
  t[13] = {0, 0, 128};      // highlight
  t[14] = {255, 255, 255};  // highlight text
  t[16] = {128, 128, 128};  // button shadow
  t[17] = {128, 128, 128};  // grey text
  t[18] = {0, 0, 0};        // button text
  t[20] = {255, 255, 255};  // button highlight
  t[23] = {0, 0, 0};        // info text
  t[24] = {255, 255, 225};  // info background
  return t;
}

std::array<Rgb, kSystemColorCount>& SystemColors() {
  static std::array<Rgb, kSystemColorCount> table = MakeDefaultSystemColors();
  return table;
}

constexpr std::array<Rgb, 16> kPalette = {{
    {255, 255, 255},
    {0, 0, 0},
    {0, 0, 128},
    {0, 128, 0},
    {255, 0, 0},
    {128, 0, 0},
    {128, 0, 128},
    {128, 128, 0},
    {255, 255, 0},
    {0, 255, 0},
    {0, 128, 128},
    {0, 255, 255},
    {0, 0, 255},
    {255, 0, 255},
    {128, 128, 128},
    {192, 192, 192},
}};

}  // namespace

Rgb ResolveColor(TColor c) {
  const auto v = static_cast<std::uint32_t>(c);
  if (IsSystemColor(c)) return SystemColors()[(v & 0xFF) % kSystemColorCount];
  return Rgb{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
             static_cast<std::uint8_t>((v >> 16) & 0xFF)};
}

void SetSystemColors(const std::array<Rgb, kSystemColorCount>& table) { SystemColors() = table; }

Rgb PaletteColor(int n) { return kPalette[static_cast<unsigned>(n) % 16u]; }

}  // namespace torva::display
