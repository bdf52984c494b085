/*
 * Stands in for a print canvas and a scroller's window in display tests. RecordingCanvas answers
 * every measurement from the fixed constants below and appends one Call per drawing request in
 * order. Of and TextsAt then filter the calls for assertions. RecordingHost keeps every
 * invalidation, scroll, cursor change and clipboard text, plus the last scroll bar values. Neither
 * class draws anything.
 */
#pragma once
// A canvas with fixed metrics that records what is drawn, and a host that records what a
// text view asks of its window. Header-only so benchmarks can use it too.
//
// Metrics: every character is 6 pixels wide (bold 7, fixed pitch 8), Thai combining marks
// 0; char height 10, internal leading 2, external leading 1 (line height 12 once a font is
// set). Cells are 12 pixels high.

#include <string>
#include <string_view>
#include <vector>

#include "display/canvas.h"
#include "display/text_scroller.h"
#include "text/cp874.h"

namespace torva::testing {

class RecordingCanvas : public display::PrintCanvas {
 public:
  enum class Kind { kText, kFill, kVLine, kInvert, kTag, kNewPage };
  // One record serves all kinds: only the fields a kind uses are set, and the rest keep their
  // defaults.
  struct Call {
    Kind kind;
    int x = 0, y = 0;
    display::Rect rect;
    display::FontSpec font;
    display::Rgb fg, bg;
    std::string text;
    int label = 0, style = 0;
  };

  static constexpr int kCharWidth = 6;
  static constexpr int kBoldCharWidth = 7;
  static constexpr int kFixedCharWidth = 8;
  static constexpr int kCharHeight = 10;
  static constexpr int kInternalLeading = 2;
  static constexpr int kExternalLeading = 1;
  // 10 + 2 = 12. External leading is not part of the line height.
  static constexpr int kLineHeight = kCharHeight + kInternalLeading;

  bool record = true;  // off: measure only (benchmarks)
  std::vector<Call> calls;
  display::BaseFont base;
  std::string title;

  // Fixed pitch wins over bold, so a bold fixed-pitch font is still 8 pixels.
  static int CharWidth(display::FontSpec f) {
    if (f.role == display::FontRole::kFixedPitch) return kFixedCharWidth;
    return (f.style & display::kStyleBold) ? kBoldCharWidth : kCharWidth;
  }

  void SetBaseFont(const display::BaseFont& font) override { base = font; }
  display::FontMetrics Metrics(display::FontSpec) override { return {kCharHeight, kInternalLeading, kExternalLeading}; }
  // Thai combining bytes count as zero width. Three bytes with one combining mark in a regular
  // font measure 2 × 6 = 12.
  int TextWidth(display::FontSpec f, std::string_view s) override {
    int n = 0;
    for (char c : s)
      if (!text::IsThaiCombiningByte(static_cast<unsigned char>(c))) ++n;
    return n * CharWidth(f);
  }
  void DrawText(int x, int y, display::FontSpec f, display::Rgb fg, display::Rgb bg, std::string_view s) override {
    if (record) calls.push_back({Kind::kText, x, y, {}, f, fg, bg, std::string(s)});
  }
  void FillRect(const display::Rect& r, display::Rgb c) override {
    if (record) calls.push_back({Kind::kFill, 0, 0, r, {}, c, {}, {}});
  }
  void DrawVLine(int x, int top, int bottom, display::Rgb c) override {
    // A vertical line is stored as a rect one pixel wide, from x to x + 1.
    if (record) calls.push_back({Kind::kVLine, x, 0, {x, top, x + 1, bottom}, {}, c, {}, {}});
  }
  void InvertRect(const display::Rect& r) override {
    if (record) calls.push_back({Kind::kInvert, 0, 0, r, {}, {}, {}, {}});
  }
  void DrawTag(int x, int y, int label, int style) override {
    if (record) calls.push_back({Kind::kTag, x, y, {}, {}, {}, {}, {}, label, style});
  }
  void BeginDocument(std::string_view t) override { title = std::string(t); }
  // A new page is recorded even when record is off.
  void NewPage() override { calls.push_back({Kind::kNewPage, 0, 0, {}, {}, {}, {}, {}}); }
  void EndDocument() override {}
  // 800 × 400 pixels at 40 per inch is a 20 by 10 inch page.
  int PageWidth() override { return 800; }
  int PageHeight() override { return 400; }
  int PixelsPerInch() override { return 40; }

  std::vector<Call> Of(Kind k) const {
    std::vector<Call> out;
    for (const auto& c : calls)
      if (c.kind == k) out.push_back(c);
    return out;
  }
  // Text calls on the row whose top is y.
  std::vector<Call> TextsAt(int y) const {
    std::vector<Call> out;
    for (const auto& c : calls)
      if (c.kind == Kind::kText && c.y == y) out.push_back(c);
    return out;
  }
};

// Records what a scroller asks of its window, in the order it asks.
class RecordingHost : public display::ScrollerHost {
 public:
  std::vector<display::Rect> invalidated;
  int invalidate_all = 0;
  std::vector<int> scrolls;
  // cursor holds the latest shape, and cursors keeps every change in order.
  display::CursorShape cursor = display::CursorShape::kArrow;
  std::vector<display::CursorShape> cursors;
  std::vector<std::string> clipboard;
  int range = 0, position = 0, page = 0;

  void Invalidate(const display::Rect& r) override { invalidated.push_back(r); }
  void InvalidateAll() override { ++invalidate_all; }
  void ScrollContents(int dy) override { scrolls.push_back(dy); }
  // Only the latest range, position and page are kept.
  void ScrollBarChanged(int r, int p, int pg) override {
    range = r;
    position = p;
    page = pg;
  }
  void SetCursor(display::CursorShape c) override {
    cursor = c;
    cursors.push_back(c);
  }
  void SetClipboardText(std::string_view s) override { clipboard.emplace_back(s); }
};

}  // namespace torva::testing
