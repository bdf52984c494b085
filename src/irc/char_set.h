#pragma once
// A set of byte values, built at compile time, for the delimiter-driven tokenizers.

#include <cstdint>
#include <string_view>

namespace torva::irc {

class CharSet {
 public:
  constexpr CharSet() = default;
  // Every byte of `chars` is a member; write NUL with a sized literal ("\0 "sv).
  constexpr explicit CharSet(std::string_view chars) {
    for (char c : chars) Add(c);
  }

  constexpr bool Contains(char c) const {
    const auto b = static_cast<unsigned char>(c);
    return (bits_[b >> 6] >> (b & 63)) & 1u;
  }
  constexpr CharSet With(char c) const {
    CharSet r = *this;
    r.Add(c);
    return r;
  }
  friend constexpr CharSet operator|(CharSet a, CharSet b) {
    for (int i = 0; i < 4; ++i) a.bits_[i] |= b.bits_[i];
    return a;
  }

 private:
  constexpr void Add(char c) {
    const auto b = static_cast<unsigned char>(c);
    bits_[b >> 6] |= std::uint64_t{1} << (b & 63);
  }
  std::uint64_t bits_[4] = {0, 0, 0, 0};
};

inline constexpr CharSet kSpace{" "};

}  // namespace torva::irc
