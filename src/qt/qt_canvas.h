#pragma once
// The text views' canvas over QPainter. Without a painter it only measures (the views
// wrap and hit-test through it); a paint event hands it the painter for its duration.
// Faces fall back to an installed Thai font for Thai letters.
//
// Measuring never shapes: in code page 874 one byte is one character, so each face keeps
// the advance of all 256 bytes (Thai marks above and below the line advance nothing) and
// a width is their sum. Faces are made with kerning and ligatures off, so text painted
// through the shaper takes exactly the measured width.

#include <QFont>
#include <QFontMetrics>

#include <array>
#include <optional>

#include "display/canvas.h"

class QPainter;

namespace torva::qt {

class QtCanvas final : public display::Canvas {
 public:
  QtCanvas();

  void SetPainter(QPainter* painter) { painter_ = painter; }

  void SetBaseFont(const display::BaseFont& font) override;
  display::FontMetrics Metrics(display::FontSpec font) override;
  int TextWidth(display::FontSpec font, std::string_view text) override;
  void DrawText(int x, int y, display::FontSpec font, display::Rgb fg, display::Rgb bg, std::string_view text) override;
  void FillRect(const display::Rect& r, display::Rgb color) override;
  void DrawVLine(int x, int top, int bottom, display::Rgb color) override;
  void InvertRect(const display::Rect& r) override;
  void DrawTag(int x, int y, int label, int style) override;

  const QFont& Font(display::FontSpec spec);

 private:
  struct Face {
    QFont font;
    QFontMetrics metrics{QFont()};
    std::array<int, 256> advance{};
  };
  Face& FaceOf(display::FontSpec spec);

  display::BaseFont base_;
  // Three roles by eight style combinations, made on first use.
  std::array<std::optional<Face>, 24> faces_;
  QPainter* painter_ = nullptr;
};

}  // namespace torva::qt
