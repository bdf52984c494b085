// Receive path of a server connection: line assembly and the shallow parse of a recorded
// 10 MB server stream, fed in full-size reads and in single bytes. Reports lines per
// second and heap allocations per line (which should stay near zero).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "irc/line_assembler.h"
#include "irc/server_message.h"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// Counts every heap allocation of the benchmark program. The replacement pair is
// malloc/free underneath, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using torva::irc::LineAssembler;

// A server stream shaped like a busy session: channel text (some Thai), joins, parts,
// quits, modes, numerics of a NAMES/WHO burst, pings.
const std::string& RecordedStream() {
  static const std::string stream = [] {
    std::mt19937 rng(1234);
    std::string s;
    s.reserve(10 * 1024 * 1024 + 1024);
    const char* nicks[] = {"alice", "bob", "somchai", "nok", "w1zard", "zed_", "mai", "Guest4721"};
    const char* texts[] = {"hello there, how is everyone today?",
                           "\xCA\xC7\xD1\xCA\xB4\xD5\xA4\xC3\xD1\xBA \xB7\xD8\xA1\xA4\xB9",
                           "check http://www.example.com/page?id=42 for the notes",
                           "\0034,1colour\003 and \002bold\002 text", "\001ACTION waves\001"};
    while (s.size() < 10 * 1024 * 1024) {
      const char* n = nicks[rng() % 8];
      switch (rng() % 10) {
        case 0: s += ":irc.example.net 353 me = #thai :@alice +bob somchai nok w1zard zed_ mai\r\n"; break;
        case 1:
          s += std::string(":") + n + "!~" + n + "@host-" + std::to_string(rng() % 1000) +
               ".example.org JOIN :#thai\r\n";
          break;
        case 2: s += std::string(":") + n + "!~" + n + "@host.example.org QUIT :Quit: leaving\r\n"; break;
        case 3: s += "PING :irc.example.net\r\n"; break;
        case 4: s += ":irc.example.net 352 me #thai ~u host.example.org irc.example.net alice H@ :0 Alice\r\n"; break;
        default: s += std::string(":") + n + "!~" + n + "@host.example.org PRIVMSG #thai :" + texts[rng() % 5] + "\r\n";
      }
    }
    return s;
  }();
  return stream;
}

void RunStream(benchmark::State& state, std::size_t read_size) {
  const std::string& stream = RecordedStream();
  std::uint64_t lines = 0, allocations = 0;
  for (auto _ : state) {
    LineAssembler assembler;
    torva::irc::ServerMessage msg;
    std::uint64_t codes = 0;
    const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
    for (std::size_t pos = 0; pos < stream.size(); pos += read_size) {
      assembler.Append(std::string_view(stream).substr(pos, read_size));
      assembler.ProcessLines([&](std::string& line) {
        torva::irc::ParsePrefixAndCommand(line, msg);
        torva::irc::ClassifyMessage(msg);
        codes += static_cast<std::uint64_t>(msg.code);
        ++lines;
        return true;
      });
    }
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(codes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(stream.size() * state.iterations()));
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.counters["allocs/line"] = static_cast<double>(allocations) / static_cast<double>(lines ? lines : 1);
}

void BM_ReceiveFullReads(benchmark::State& state) { RunStream(state, LineAssembler::kMaxRead); }
void BM_ReceiveOneByteReads(benchmark::State& state) { RunStream(state, 1); }

BENCHMARK(BM_ReceiveFullReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveOneByteReads)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
