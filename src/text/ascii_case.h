#pragma once
// Case rules of the program: nicks, channels, command words, option names, ini sections
// and keys compare without regard to case for A-Z only. Thai and other high bytes are
// never folded, and the locale is never consulted.

#include <cstddef>
#include <string>
#include <string_view>

namespace torva::text {

constexpr char ToUpperAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr char ToLowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline void UpperAZInPlace(std::string& s) {
  for (char& c : s) c = ToUpperAZ(c);
}
inline void LowerAZInPlace(std::string& s) {
  for (char& c : s) c = ToLowerAZ(c);
}
inline std::string UpperAZ(std::string_view s) {
  std::string r(s);
  UpperAZInPlace(r);
  return r;
}
inline std::string LowerAZ(std::string_view s) {
  std::string r(s);
  LowerAZInPlace(r);
  return r;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ToUpperAZ(a[i]) != ToUpperAZ(b[i])) return false;
  return true;
}

// <0, 0, >0 like strcmp, comparing bytes as unsigned after folding a-z to A-Z.
constexpr int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(ToUpperAZ(a[i]));
    const auto y = static_cast<unsigned char>(ToUpperAZ(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Position of `needle` in `hay` ignoring A-Z case, or npos.
constexpr std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0) {
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
    if (EqualsNoCase(hay.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// Ordering and hashing for containers keyed without regard to A-Z case.
struct LessNoCase {
  using is_transparent = void;
  constexpr bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};
struct EqualNoCase {
  using is_transparent = void;
  constexpr bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};
struct HashNoCase {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    std::size_t h = 1469598103934665603ull;  // FNV-1a over folded bytes
    for (char c : s) h = (h ^ static_cast<unsigned char>(ToUpperAZ(c))) * 1099511628211ull;
    return h;
  }
};

}  // namespace torva::text
