// Measuring and wrapping through the desktop's canvas: one million mixed chat lines into a
// full text view whose rows are measured with the Qt canvas (the table of byte advances),
// against the same view measuring every run with the shaper, as the canvas did before.
// Lines per second is the figure; the goal is a million.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetrics>

#include <cstdlib>
#include <string>

#include "../mixed_lines.h"
#include "display/text_scroller.h"
#include "qt/qt_canvas.h"
#include "qt/qt_text.h"

namespace {

using torva::display::FontSpec;

// The canvas measuring each run with the shaper.
class ShapingCanvas final : public torva::display::Canvas {
 public:
  void SetBaseFont(const torva::display::BaseFont& font) override { inner_.SetBaseFont(font); }
  torva::display::FontMetrics Metrics(FontSpec font) override { return inner_.Metrics(font); }
  int TextWidth(FontSpec font, std::string_view text) override {
    return QFontMetrics(inner_.Font(font)).horizontalAdvance(torva::qt::FromCp874(text));
  }
  void DrawText(int, int, FontSpec, torva::display::Rgb, torva::display::Rgb, std::string_view) override {}
  void FillRect(const torva::display::Rect&, torva::display::Rgb) override {}
  void DrawVLine(int, int, int, torva::display::Rgb) override {}
  void InvertRect(const torva::display::Rect&) override {}
  void DrawTag(int, int, int, int) override {}

 private:
  torva::qt::QtCanvas inner_;
};

template <class Canvas>
void WrapLines(benchmark::State& state) {
  Canvas canvas;
  torva::display::TextScroller view(canvas);
  view.SetStampSource([] {
    return std::string(
        "\x16"
        "12:34");
  });
  view.SetTextFont({"", 9, 0});
  view.SetBounds(600, 400);
  view.SetMaxLines(1024);
  const auto lines = torva::bench::MixedLines();
  std::size_t next = 0;
  for (int i = 0; i < 4000; ++i) view.AddLine(lines[next++ % lines.size()]);
  for (auto _ : state) benchmark::DoNotOptimize(view.AddLine(lines[next++ % lines.size()]));
  state.SetItemsProcessed(state.iterations());
}

void BM_QtCanvasWrapLine(benchmark::State& state) { WrapLines<torva::qt::QtCanvas>(state); }
void BM_ShaperWrapLine(benchmark::State& state) { WrapLines<ShapingCanvas>(state); }
BENCHMARK(BM_QtCanvasWrapLine)->Iterations(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShaperWrapLine)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Measuring needs fonts, not a display.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
