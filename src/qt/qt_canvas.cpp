/*
 * Implements the display canvas with Qt: FaceOf builds, on first use, a QFont, its metrics and a
 * 256-entry table of byte advances for each role and style, and keeps them in faces_ until
 * SetBaseFont clears them. TextWidth only sums table entries, so measuring needs no painter. The
 * drawing methods do nothing while painter_ is null, so SetPainter must come before a paint.
 * DrawText fills its background to the measured width, so the fill matches what layout computed.
 */
#include "qt/qt_canvas.h"

#include <QFontInfo>
#include <QPainter>

#include <algorithm>
#include <iterator>

#include "display/categories.h"
#include "qt/qt_text.h"
#include "text/cp874.h"

namespace torva::qt {

namespace {
QColor ToQColor(display::Rgb c) { return QColor(c.r, c.g, c.b); }
QRect ToQRect(const display::Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Thai letters come from a Thai face when the chosen one has none.
const QStringList kThaiFallback = {"Loma", "Garuda", "Tlwg Typo", "Waree"};
// Monospaced Thai faces whose marks above and below take no cell of their own.
const QStringList kThaiMonoFallback = {"Tlwg Typist", "Tlwg Typewriter"};
}  // namespace

QtCanvas::QtCanvas() { SetBaseFont(base_); }

void QtCanvas::SetBaseFont(const display::BaseFont& font) {
  base_ = font;
  // Clearing every slot makes each face rebuild from the new name and size on its next use.
  for (auto& f : faces_) f.reset();
}

QtCanvas::Face& QtCanvas::FaceOf(display::FontSpec spec) {
  // The slot is role times eight plus the low three style bits, so role 2 with style 5 uses slot
  // 21; the 24 slots hold role values 0 to 2.
  const int index = static_cast<int>(spec.role) * 8 + (spec.style & 7);
  auto& slot = faces_[static_cast<std::size_t>(index)];
  if (!slot) {
    QStringList families;
    switch (spec.role) {
      case display::FontRole::kNormal:
        // An empty base name falls back to DejaVu Sans; Qt tries the listed families in order for
        // each character.
        families << (base_.name.empty() ? QString("DejaVu Sans") : FromCp874(base_.name)) << kThaiFallback;
        break;
      case display::FontRole::kFixedPitch: families << "DejaVu Sans Mono" << kThaiMonoFallback; break;
      case display::FontRole::kSymbol:
        families << "Symbol"
                 << "DejaVu Sans";
        break;
    }
    QFont f;
    f.setFamilies(families);
    if (spec.role == display::FontRole::kFixedPitch) f.setStyleHint(QFont::Monospace);
    // The size is clamped to at least 1 point, so a zero or negative base size still makes a
    // usable font.
    f.setPointSize(std::max(1, base_.size));
    f.setBold(spec.style & display::kStyleBold);
    f.setItalic(spec.style & display::kStyleItalic);
    f.setUnderline(spec.style & display::kStyleUnderline);
    // What is measured is what is painted: no pair adjustments, no ligatures, and whole-
    // pixel advances (full hinting), so a run is as wide as the sum of its characters.
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setHintingPreference(QFont::PreferFullHinting);
    slot.emplace(Face{f, QFontMetrics(f), {}});
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      // Each byte is decoded and measured on its own, and combining bytes get 0 so Thai marks add
      // no width.
      slot->advance[byte] =
          text::IsThaiCombiningByte(byte)
              ? 0
              : slot->metrics.horizontalAdvance(FromCp874(std::string_view(reinterpret_cast<const char*>(&byte), 1)));
    }
  }
  return *slot;
}

const QFont& QtCanvas::Font(display::FontSpec spec) { return FaceOf(spec).font; }

display::FontMetrics QtCanvas::Metrics(display::FontSpec spec) {
  Face& face = FaceOf(spec);
  const int height = face.metrics.height();
  const int em = QFontInfo(face.font).pixelSize();
  // With height 15 and an em of 12 pixels, internal is 3 and the result is {12, 3, leading}; a
  // negative leading is returned as 0.
  const int internal = std::clamp(height - em, 0, height);
  return {height - internal, internal, std::max(0, face.metrics.leading())};
}

int QtCanvas::TextWidth(display::FontSpec spec, std::string_view text) {
  if (text.empty()) return 0;
  const auto& advance = FaceOf(spec).advance;
  int w = 0;
  // Reading the bytes as unsigned char makes bytes from 0x80 up index entries 128 to 255, not
  // negative ones.
  for (unsigned char b : text) w += advance[b];
  return w;
}

void QtCanvas::DrawText(int x, int y, display::FontSpec spec, display::Rgb fg, display::Rgb bg, std::string_view text) {
  if (!painter_ || text.empty()) return;
  Face& face = FaceOf(spec);
  const QString s = FromCp874(text);
  // The fill uses the table width, not Qt's, so it covers exactly what layout measured.
  painter_->fillRect(QRect(x, y, TextWidth(spec, text), face.metrics.height()), ToQColor(bg));
  painter_->setFont(face.font);
  painter_->setPen(ToQColor(fg));
  // drawText takes a baseline, so the top y is moved down by the ascent.
  painter_->drawText(QPoint(x, y + face.metrics.ascent()), s);
}

void QtCanvas::FillRect(const display::Rect& r, display::Rgb color) {
  if (painter_ && !r.Empty()) painter_->fillRect(ToQRect(r), ToQColor(color));
}

void QtCanvas::DrawVLine(int x, int top, int bottom, display::Rgb color) {
  // A one-pixel-wide fill covers top up to but not including bottom; nothing is drawn when bottom
  // <= top.
  if (painter_ && bottom > top) painter_->fillRect(QRect(x, top, 1, bottom - top), ToQColor(color));
}

void QtCanvas::InvertRect(const display::Rect& r) {
  if (!painter_ || r.Empty()) return;
  painter_->save();
  // XOR with white inverts each pixel, so a second call on the same rectangle restores it;
  // save/restore keeps the mode from reaching later drawing.
  painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter_->fillRect(ToQRect(r), Qt::white);
  painter_->restore();
}

void QtCanvas::DrawTag(int x, int y, int label, int style) {
  if (!painter_) return;
  // The eight colour families of the grid, dark and light member alike: black/grey,
  // maroon/red, green/lime, olive/yellow, navy/blue, purple/fuchsia, teal/aqua,
  // silver/white.
  static const QColor kFamilies[] = {QColor(64, 64, 64),  QColor(176, 0, 0),    QColor(0, 128, 0),
                                     QColor(150, 140, 0), QColor(0, 0, 176),    QColor(150, 0, 150),
                                     QColor(0, 128, 128), QColor(150, 150, 150)};
  static constexpr const char* kLabels[] = {"NOTE", "JOIN", "PART", "INFO", "KICK", "OPS", "\u266A",
                                            "CTCP", "ACT",  "ERR",  "AWAY", "OPER", "PRIV"};
  // The cast to unsigned keeps the modulo in 0 to 7 even for a negative style.
  const QColor family = kFamilies[static_cast<unsigned>(style) % 8];
  const QRect cell(x, y, display::kTagCellWidth, display::kTagCellHeight);
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing);
  painter_->setPen(Qt::NoPen);
  painter_->setBrush(family);
  // The one-pixel shrink keeps the rounded edge inside the cell.
  painter_->drawRoundedRect(cell.adjusted(0, 0, -1, -1), 2, 2);
  // A label outside the table draws a blank tile.
  if (label >= 0 && label < static_cast<int>(std::size(kLabels))) {
    QFont small = painter_->font();
    small.setPixelSize(8);
    small.setBold(true);
    painter_->setFont(small);
    // Silver (150,150,150) has lightness 150 and gets black text; olive (150,140,0) has lightness
    // 75 and gets white text.
    painter_->setPen(family.lightness() > 140 ? Qt::black : Qt::white);
    painter_->drawText(cell, Qt::AlignCenter, QString::fromUtf8(kLabels[label]));
  }
  painter_->restore();
}

}  // namespace torva::qt
