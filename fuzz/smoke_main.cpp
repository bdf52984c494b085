// Runs a fuzz target on a fixed number of seeded random inputs, so the targets build and
// run in every test run even where libFuzzer is not available.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::mt19937 rng(20261212);
  // Inputs lean on the bytes that matter to the parsers.
  const std::uint8_t alphabet[] = {'a', 'b', '*', '?', '!', '@', ':', ' ', '\r', '\n', 0, 1, '#', '[', ']', 0xE0, 'A'};
  std::vector<std::uint8_t> input;
  for (int i = 0; i < runs; ++i) {
    input.resize(rng() % (i % 10 == 0 ? 70000 : 300));
    for (auto& b : input) b = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng()) : alphabet[rng() % sizeof alphabet];
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("%d inputs\n", runs);
  return 0;
}
