#pragma once
// The drawing surface of the text views. The core decides every position and colour;
// an implementation only measures and paints (QPainter on the desktop, a recorder in
// tests). Text handed to it is code page 874 bytes without formatting codes; Thai
// combining marks have no width of their own.

#include <cstdint>
#include <string>
#include <string_view>

#include "display/color.h"

namespace torva::display {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool Empty() const { return right <= left || bottom <= top; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Which face: the view's own font, the fixed-pitch face or the symbol face, all at the
// view font's size.
enum class FontRole : std::uint8_t { kNormal, kFixedPitch, kSymbol };
enum FontStyle : std::uint8_t { kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4 };

struct FontSpec {
  FontRole role = FontRole::kNormal;
  std::uint8_t style = 0;  // FontStyle bits
  friend constexpr bool operator==(FontSpec, FontSpec) = default;
};

// The font of a view as the user picked it.
struct BaseFont {
  std::string name;  // empty: the canvas's default face
  int size = 9;      // points
  std::uint8_t style = 0;
  friend bool operator==(const BaseFont&, const BaseFont&) = default;
};

struct FontMetrics {
  int char_height = 0;  // em height without internal leading
  int internal_leading = 0;
  int external_leading = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // The font that role kNormal (and the size of every role) refers to from now on.
  virtual void SetBaseFont(const BaseFont& font) = 0;
  virtual FontMetrics Metrics(FontSpec font) = 0;
  virtual int TextWidth(FontSpec font, std::string_view text) = 0;

  // Opaque text: the cell behind the text is filled with `bg`.
  virtual void DrawText(int x, int y, FontSpec font, Rgb fg, Rgb bg, std::string_view text) = 0;
  virtual void FillRect(const Rect& r, Rgb color) = 0;
  virtual void DrawVLine(int x, int top, int bottom, Rgb color) = 0;
  virtual void InvertRect(const Rect& r) = 0;
  // One 32 by 10 cell of the tag image: label column, colour-family row.
  virtual void DrawTag(int x, int y, int label, int style) = 0;
};

// A canvas that prints pages.
class PrintCanvas : public Canvas {
 public:
  virtual void BeginDocument(std::string_view title) = 0;
  virtual void NewPage() = 0;
  virtual void EndDocument() = 0;
  virtual int PageWidth() = 0;   // pixels
  virtual int PageHeight() = 0;  // pixels
  virtual int PixelsPerInch() = 0;
};

}  // namespace torva::display
