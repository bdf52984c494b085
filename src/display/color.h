#pragma once
// Colours travel through the program as 32-bit colour values, 0x00BBGGRR, exactly as the
// connection profiles store them; a value with the high bit set names a system colour
// (its low byte is the system colour index). The canvas only ever sees plain RGB.

#include <array>
#include <cstdint>

namespace torva::display {

using TColor = std::int32_t;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

constexpr TColor MakeColor(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr bool IsSystemColor(TColor c) { return c < 0; }

// The system window colour in the high-bit form profiles carry.
inline constexpr TColor kSystemWindowColor = static_cast<TColor>(0xFF000005u);
inline constexpr int kSystemColorCount = 32;

// Plain colour of a value; system colours come from the current system colour table.
Rgb ResolveColor(TColor c);

// The front end replaces the classic light defaults with the desktop's palette.
void SetSystemColors(const std::array<Rgb, kSystemColorCount>& table);

// The 16-colour palette of the colour code; entry n mod 16.
Rgb PaletteColor(int n);

}  // namespace torva::display
