#pragma once
// The program's algorithms are described with positions that count from 1 and with
// copy/delete/insert over a position and a length that clamp instead of failing. These
// helpers carry that arithmetic in one place, so callers never convert positions by hand.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace torva::text {

// 1-based position of the first `needle` in `hay`, 0 when absent (or needle empty).
constexpr std::size_t Pos(std::string_view needle, std::string_view hay) {
  if (needle.empty()) return 0;
  const auto p = hay.find(needle);
  return p == std::string_view::npos ? 0 : p + 1;
}
constexpr std::size_t Pos(char needle, std::string_view hay) {
  const auto p = hay.find(needle);
  return p == std::string_view::npos ? 0 : p + 1;
}

// `count` characters from 1-based `index`; an index below 1 counts as 1, and the result
// never reaches past the end.
constexpr std::string_view Copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count) {
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return {};
  return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

// Everything from 1-based `index` to the end.
constexpr std::string_view CopyFrom(std::string_view s, std::ptrdiff_t index) {
  if (index < 1) index = 1;
  if (static_cast<std::size_t>(index) > s.size()) return {};
  return s.substr(static_cast<std::size_t>(index - 1));
}

// Removes `count` characters at 1-based `index`; out-of-range requests remove nothing.
inline void Delete(std::string& s, std::ptrdiff_t index, std::ptrdiff_t count) {
  if (index < 1 || count <= 0 || static_cast<std::size_t>(index) > s.size()) return;
  s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

// Inserts at 1-based `index`; beyond the end appends.
inline void Insert(std::string& s, std::string_view what, std::ptrdiff_t index) {
  if (index < 1) index = 1;
  const auto at = static_cast<std::size_t>(index - 1);
  s.insert(at > s.size() ? s.size() : at, what);
}

// A string cut to at most `max` bytes (the fixed-size fields of records).
constexpr std::string_view Limit(std::string_view s, std::size_t max) { return s.substr(0, max); }

// The text before the first CR, LF or NUL: as much of a value from the network as may go
// into a command or a protocol line without ending it or starting another one.
constexpr std::string_view UpToLineBreak(std::string_view s) {
  return s.substr(0, s.find_first_of(std::string_view("\r\n\0", 3)));
}

// The pieces joined, with one allocation.
std::string Cat(std::initializer_list<std::string_view> parts);

// The decimal text of an integer, without locale.
std::string IntToStr(long long v);

// The lines of a text file's bytes: CR LF, LF and CR end a line; a last line without an
// ending counts.
std::vector<std::string> SplitLines(std::string_view bytes);

}  // namespace torva::text
