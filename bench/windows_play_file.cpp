// Reading a file to be played: 16 MB of text lines (every tenth one empty, every 500th
// longer than a command line) taken line by line through the play reader's fixed buffer.
// Reported as bytes of file per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "windows/play_file.h"

namespace {

using torva::windows::PlayFileReader;

struct PlayFile {
  std::filesystem::path path;
  std::size_t size = 0;

  PlayFile() {
    path = std::filesystem::temp_directory_path() / ("torva-bench-play-" + std::to_string(::getpid()) + ".txt");
    std::ofstream out(path, std::ios::binary);
    const std::string text = "The quick brown fox jumps over the lazy dog, line ";
    const std::string long_line(1500, 'w');
    for (int i = 0; size < (16u << 20); ++i) {
      std::string line;
      if (i % 10 == 9)
        line = "\r\n";
      else if (i % 500 == 499)
        line = long_line + "\n";
      else
        line = text + std::to_string(i) + "\r\n";
      out << line;
      size += line.size();
    }
  }
  ~PlayFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

void BM_PlayFileReadLines(benchmark::State& state) {
  static const PlayFile file;
  std::string line;
  std::size_t lines = 0;
  for (auto _ : state) {
    PlayFileReader reader;
    if (!reader.Open(file.path.string())) {
      state.SkipWithError("cannot open the file");
      return;
    }
    while (reader.NextLine(line)) ++lines;
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayFileReadLines)->Unit(benchmark::kMillisecond);

}  // namespace
