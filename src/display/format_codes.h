#pragma once
// The formatting codes of display text: bytes below 32 inside a line. Everything from
// 32 up is printable; a Thai letter and the combining marks after it form one character.

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "text/cp874.h"

namespace torva::display {

namespace code {
inline constexpr char kBold = 2;
inline constexpr char kColor = 3;
inline constexpr char kEndRun = 4;
inline constexpr char kHilite = 5;
inline constexpr char kLink = 6;
inline constexpr char kFixedPitch = 17;
inline constexpr char kSymbol = 18;
inline constexpr char kContinuation = 21;  // first byte of a continuation row
inline constexpr char kItalic = 22;        // also the stamp mark at the start of a first row
inline constexpr char kStamp = 22;
inline constexpr char kBubble = 30;
inline constexpr char kUnderline = 31;
}  // namespace code

// Byte 16 stands in several of the program's own Thai messages, as they have always been
// written; like every unlisted code below 32 it draws as a highlight switch. MessageMarks(n)
// is n of them (n up to 4) as text for Cat.
inline constexpr char kMessageMark = 16;
constexpr std::string_view MessageMarks(std::size_t n) { return std::string_view("\x10\x10\x10\x10").substr(0, n); }

constexpr bool IsCodeByte(char c) { return static_cast<unsigned char>(c) < 32; }

// Length of the colour parameter at `pos` (just after byte 3): up to two digits, then
// optionally a comma and up to two digits.
constexpr std::size_t ColorParamLength(std::string_view s, std::size_t pos) {
  auto digits = [&](std::size_t p) {
    std::size_t n = 0;
    while (n < 2 && p + n < s.size() && s[p + n] >= '0' && s[p + n] <= '9') ++n;
    return n;
  };
  std::size_t n = digits(pos);
  if (pos + n < s.size() && s[pos + n] == ',') n += 1 + digits(pos + n + 1);
  return n;
}

// End of the character starting at printable byte s[i]: the byte and the Thai combining
// marks after it.
constexpr std::size_t CharEnd(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && text::IsThaiCombiningByte(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Text without bytes 2, 5, 6, 17, 18, 22, 30, 31 and without byte 3 and its parameter;
// byte 4 and the other control bytes stay.
std::string StripCodes(std::string_view s);

// The stamp of a first row for the current local time: byte 22 and "HH:MM". While a
// LineTimeScope lives on this thread it is the stamp of that scope's time instead.
std::string CurrentStamp();
inline constexpr std::size_t kStampLength = 6;
// The stamp of a moment, in local time.
std::string StampAt(std::time_t when);

// Lines shown while one lives on this thread happened at `when` (a server's own time of
// a line it relays or plays back), not now. Scopes nest; the innermost counts.
class LineTimeScope {
 public:
  explicit LineTimeScope(std::time_t when);
  ~LineTimeScope();
  LineTimeScope(const LineTimeScope&) = delete;
  LineTimeScope& operator=(const LineTimeScope&) = delete;

 private:
  std::optional<std::time_t> outer_;
};

}  // namespace torva::display
