// Adding lines to a full text view: one million mixed lines (plain, coloured, Thai, with
// links) into a view that already holds its bound of rows, so every line also trims.
// Reports lines per second and the bytes the row store holds per stored row; the growth
// counter shows the store's memory staying flat over the run.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/support/display_recording_canvas.h"
#include "display/text_scroller.h"
#include "mixed_lines.h"

namespace {

void AddLinesToFullView(benchmark::State& state, bool paint) {
  torva::testing::RecordingCanvas canvas;
  canvas.record = false;
  torva::display::TextScroller view(canvas);
  view.SetStampSource([] {
    return std::string(
        "\x16"
        "12:34");
  });
  view.SetTextFont({"Bench", 9, 0});
  view.SetBounds(600, 400);
  view.SetMaxLines(static_cast<int>(state.range(0)));
  const auto lines = torva::bench::MixedLines();
  std::size_t next = 0;
  while (view.TextCount() < view.MaxLines() - 1) view.AddLine(lines[next++ % lines.size()]);
  for (int i = 0; i < 2000; ++i) view.AddLine(lines[next++ % lines.size()]);  // settle the ring
  const double bytes_before = static_cast<double>(view.StoreBytes());
  const torva::display::Rect last_rows{0, view.ClientHeight() - 3 * view.LineHeight(), view.ClientWidth(),
                                       view.ClientHeight()};
  std::int64_t bytes_added = 0;
  for (auto _ : state) {
    const std::string& line = lines[next++ % lines.size()];
    benchmark::DoNotOptimize(view.AddLine(line));
    if (paint) view.Paint(canvas, last_rows);
    bytes_added += static_cast<std::int64_t>(line.size());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes_added);
  state.counters["rows"] = view.TextCount();
  state.counters["store_bytes_per_row"] = static_cast<double>(view.StoreBytes()) / view.TextCount();
  state.counters["store_growth_bytes"] = static_cast<double>(view.StoreBytes()) - bytes_before;
}

void BM_TextScrollerAddLine(benchmark::State& state) { AddLinesToFullView(state, false); }
void BM_TextScrollerAddAndPaint(benchmark::State& state) { AddLinesToFullView(state, true); }

// The same per-line cost with a small and a large bound shows trimming is constant time.
BENCHMARK(BM_TextScrollerAddLine)->Arg(1024)->Arg(64)->Iterations(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextScrollerAddAndPaint)->Arg(1024)->Iterations(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
