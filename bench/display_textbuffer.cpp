// Adding lines to a full text view: one million mixed lines (plain, coloured, Thai, with
// links) into a view that already holds its bound of rows, so every line also trims.
// Reports lines per second and the bytes the row store holds per stored row; the growth
// counter shows the store's memory staying flat over the run.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/support/display_recording_canvas.h"
#include "display/text_scroller.h"
#include "text/cp874.h"

using namespace torva::text::literals;

namespace {

std::vector<std::string> MixedLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 16; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back("\x14<nick" + n + "> just a plain line of chat text number " + n + " with a few words");
    lines.push_back(
        "\x14<op> \x03"
        "4,12red on blue\x03 then \x02"
        "bold\x02 and \x1funderlined\x1f text " +
        n);
    lines.push_back("\x14<thai> " + std::string("สวัสดีครับทุกคนวันนี้อากาศดีมากเลยนะครับไปเที่ยวกันไหม"_cp874) + " " + n);
    lines.push_back("\x14see http://www.example.org/page" + n + " and www.example.com or #channel" + n);
    lines.push_back("\x02*** Joins: someone" + n + " (user@host.example.org)");
    lines.push_back(
        "\x0e"
        "waves at everybody in the channel and says something long enough to wrap over "
        "more than one row of the view " +
        n);
  }
  return lines;
}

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
  const auto lines = MixedLines();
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
