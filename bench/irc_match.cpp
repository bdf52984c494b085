// Matching as the ignore test and the user levels do it, and the general matcher on
// patterns with many stars, against the retrying matcher it replaced.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/irc/match_reference.h"
#include "irc/match.h"

namespace {

using namespace torva::irc;

const std::vector<std::string> kAddresses = {
    "Somchai!~somchai@ppp-58-8-12-34.revip2.asianet.co.th",
    "bob!bob@host-10-1-2-3.dial.example.net",
    "Alice!alice@10.1.2.3",
    "guest123!~guest@cpe-98-76-54-32.nyc.res.example.com",
    "x!y@z",
};

const std::vector<std::string> kMasks = {
    "*!*@*.example.net", "*!*somchai@*.asianet.co.th",         "bob!*@*", "*!*@10.1.2.*",
    "guest*!*@*",        "*!*guest@cpe-*.nyc.res.example.com",
};

void BM_WildcardMatchTypicalMasks(benchmark::State& state) {
  std::size_t hits = 0;
  for (auto _ : state)
    for (const auto& m : kMasks)
      for (const auto& a : kAddresses) hits += WildcardMatch(m, a);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kMasks.size() * kAddresses.size());
}
BENCHMARK(BM_WildcardMatchTypicalMasks);

void BM_AddressMatchesTypicalMasks(benchmark::State& state) {
  std::size_t hits = 0;
  for (auto _ : state)
    for (const auto& m : kMasks)
      for (const auto& a : kAddresses) hits += AddressMatches(a, m, false);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kMasks.size() * kAddresses.size());
}
BENCHMARK(BM_AddressMatchesTypicalMasks);

// One incoming message against an ignore list of `range(0)` entries, none matching.
void BM_IgnoreTestPerMessage(benchmark::State& state) {
  std::vector<std::string> list;
  for (int i = 0; i < state.range(0); ++i)
    list.push_back("*!*user" + std::to_string(i) + "@*.isp" + std::to_string(i) + ".example.org");
  const std::string full = FullAddress("Somchai", "~somchai@ppp-58-8-12-34.revip2.asianet.co.th");
  for (auto _ : state) benchmark::DoNotOptimize(IsIgnored(full, list, true));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IgnoreTestPerMessage)->Arg(10)->Arg(100);

void BM_MakeAddressMask(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& a : kAddresses)
      for (int type = 0; type < 6; ++type) benchmark::DoNotOptimize(MakeAddressMask(type, a));
  state.SetItemsProcessed(state.iterations() * kAddresses.size() * 6);
}
BENCHMARK(BM_MakeAddressMask);

// "*a" n times then "b", against 2n letters "a": no match, and the retrying matcher tries
// every way of spreading the stars over the text.
std::string ManyStars(int n) {
  std::string p;
  for (int i = 0; i < n; ++i) p += "*a";
  return p + "b";
}

void BM_ManyStars(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string p = ManyStars(n), t(2 * n, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(WildcardMatchCode(p, t));
  state.SetComplexityN(n);
}
BENCHMARK(BM_ManyStars)->DenseRange(4, 12, 2)->Arg(64)->Arg(256)->Arg(1024)->Complexity();

void BM_ManyStarsRetrying(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string p = ManyStars(n), t(2 * n, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(torva::irc::reference::WildcardMatchCode(p, t));
  state.SetComplexityN(n);
}
BENCHMARK(BM_ManyStarsRetrying)->DenseRange(4, 12, 2);

}  // namespace
