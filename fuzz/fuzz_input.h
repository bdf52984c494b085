#pragma once
// Small helpers for cutting a fuzz input into the pieces a target drives its code with.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace torva::fuzzing {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The pieces of `s` between the separators (an empty input gives one empty piece).
inline std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t at = s.find(separator);
    pieces.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    s.remove_prefix(at + 1);
  }
}

// Piece n of a split, empty when there are fewer.
inline std::string_view Piece(const std::vector<std::string_view>& pieces, std::size_t n) {
  return n < pieces.size() ? pieces[n] : std::string_view();
}

// A number made of the first bytes (up to 8) of `s`, little-endian; 0 for an empty text.
inline std::uint64_t Number(std::string_view s, std::size_t bytes = 2) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < bytes && i < 8 && i < s.size(); ++i)
    n |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
  return n;
}

// Stops the run with a message: libFuzzer (and the smoke runner) report the abort with
// the input that caused it.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

}  // namespace torva::fuzzing
