#pragma once
// Reproducible pseudo-random file contents for transfer tests.

#include <cstddef>
#include <random>
#include <string>

namespace torva::testing {

inline std::string RandomBytes(std::size_t size, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

}  // namespace torva::testing
