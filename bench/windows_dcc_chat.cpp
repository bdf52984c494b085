// Framing a DCC chat stream: 4 MB of chat lines (CR LF ends, every 200th line longer than
// the framer's buffer) fed in 2048-byte reads, as the chat reads its socket. Reported as
// bytes of stream per second.
#include <benchmark/benchmark.h>

#include <string>

#include "windows/dcc_chat_framer.h"

namespace {

std::string ChatStream() {
  std::string s;
  const std::string text = "a line of an ordinary chat between two people, number ";
  const std::string long_line(5000, 'z');
  for (int i = 0; s.size() < (4u << 20); ++i) {
    s += i % 200 == 199 ? long_line : text + std::to_string(i);
    s += "\r\n";
  }
  return s;
}

void BM_ChatLineFramer(benchmark::State& state) {
  const std::string stream = ChatStream();
  const std::string_view all = stream;
  torva::windows::ChatLineFramer framer;
  std::size_t lines = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < all.size(); at += 2048)
      framer.Feed(all.substr(at, 2048), [&](std::string_view line) {
        lines += line.size() > 0;
        return true;
      });
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ChatLineFramer)->Unit(benchmark::kMillisecond);

}  // namespace
