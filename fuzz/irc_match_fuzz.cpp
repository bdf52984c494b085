// libFuzzer target for the matchers. Build and run (from the repository root):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTORVA_BUILD_FUZZ=ON
//   cmake --build build-fuzz --target irc_match_fuzz
//   build-fuzz/fuzz/irc_match_fuzz -max_total_time=60
// The input is pattern, NUL, text. Checks: the general matcher gives the retrying
// matcher's code whenever that one can finish quickly; AddressMatches does not depend on
// the order of its arguments; masks of every type can be built from any text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "irc/match.h"
#include "irc/match_reference.h"

using namespace torva::irc;

namespace {

int Count(std::string_view s, char c) {
  int n = 0;
  for (char x : s) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto cut = input.find('\0');
  const std::string_view pattern = input.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? std::string_view{} : input.substr(cut + 1);

  const int code = WildcardMatchCode(pattern, text);
  if (code < kWildMatch || code > kWildMalformed) std::abort();
  // The retrying matcher is exponential in the stars; compare only where it is cheap.
  if (Count(pattern, '*') <= 5 && text.size() <= 24 && code != reference::WildcardMatchCode(pattern, text))
    std::abort();

  for (bool nickOnly : {false, true})
    if (AddressMatches(pattern, text, nickOnly) != AddressMatches(text, pattern, nickOnly)) std::abort();
  (void)MatchText(pattern, text, kMatchStar);
  for (int type = 0; type < kMaskTypeCount; ++type) (void)MakeAddressMask(type, text);
  (void)IsFullAddress(text);
  return 0;
}
