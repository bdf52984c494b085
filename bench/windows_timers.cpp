// The user's named timers in bulk, on a virtual clock: making n timers with /TIMER and one
// round of n ticks should both grow linearly with n (up to 10,000 timers).

#include <benchmark/benchmark.h>

#include <string>

#include "../tests/support/manual_loop.h"
#include "windows/user_timers.h"

namespace {

using torva::windows::UserTimers;

struct QuietHost final : UserTimers::Host {
  std::size_t runs = 0;
  void ShowTimerLine(torva::display::Category, std::string_view) override {}
  void ShowTimerSeparator() override {}
  bool RunTimerCommand(torva::irc::SessionWindow*, std::string_view) override {
    ++runs;
    return true;
  }
};

void BM_CreateTimers(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    torva::testing::ManualLoop loop;
    QuietHost host;
    UserTimers timers(loop, host);
    for (int i = 0; i < n; ++i) timers.Command(nullptr, "t" + std::to_string(i) + " -1 1 /msg #c tick");
    benchmark::DoNotOptimize(timers.size());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CreateTimers)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

void BM_FireTimers(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  torva::testing::ManualLoop loop;
  QuietHost host;
  UserTimers timers(loop, host);
  for (int i = 0; i < n; ++i) timers.Command(nullptr, "t" + std::to_string(i) + " -1 1 /msg #c tick");
  for (auto _ : state) loop.Advance(1000);  // every timer ticks once
  state.counters["ticks"] = static_cast<double>(host.runs);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FireTimers)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

}  // namespace
