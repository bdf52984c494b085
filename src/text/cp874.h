#pragma once
// Code page 874 (Thai, TIS-620 with the Windows additions) is the core's text encoding:
// every string the program stores, sends and compares is a byte string in it. Unicode
// appears only at the user-interface edge and for file names.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace torva::text {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// The Unicode code point of each byte; bytes the code page leaves undefined map to U+FFFD.
inline constexpr std::array<char32_t, 256> kCp874ToUnicode = [] {
  std::array<char32_t, 256> t{};
  for (int i = 0; i < 0x80; ++i) t[i] = static_cast<char32_t>(i);
  for (int i = 0x80; i < 0x100; ++i) t[i] = kReplacementChar;
  t[0x80] = 0x20AC;  // euro sign
  t[0x85] = 0x2026;  // ellipsis
  t[0x91] = 0x2018;
  t[0x92] = 0x2019;
  t[0x93] = 0x201C;
  t[0x94] = 0x201D;
  t[0x95] = 0x2022;
  t[0x96] = 0x2013;
  t[0x97] = 0x2014;
  t[0xA0] = 0x00A0;
  for (int i = 0xA1; i <= 0xDA; ++i) t[i] = static_cast<char32_t>(0x0E01 + (i - 0xA1));
  for (int i = 0xDF; i <= 0xFB; ++i) t[i] = static_cast<char32_t>(0x0E3F + (i - 0xDF));
  return t;
}();

constexpr bool IsDefinedCp874(unsigned char b) { return kCp874ToUnicode[b] != kReplacementChar; }

// The byte for a code point, or -1 when the code page has none.
constexpr int UnicodeToCp874(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp == kReplacementChar) return -1;
  if (cp >= 0x0E01 && cp <= 0x0E3A) return static_cast<int>(0xA1 + (cp - 0x0E01));
  if (cp >= 0x0E3F && cp <= 0x0E5B) return static_cast<int>(0xDF + (cp - 0x0E3F));
  for (int b = 0x80; b < 0xA1; ++b)
    if (kCp874ToUnicode[b] == cp) return b;
  return -1;
}

// Thai combining marks (above/below vowels, tone marks) take no width of their own and
// always stay with the letter before them.
constexpr bool IsThaiCombiningByte(unsigned char b) {
  return b == 0xD1 || (b >= 0xD4 && b <= 0xDA) || (b >= 0xE7 && b <= 0xEE);
}

// Decodes one UTF-8 sequence starting at s[i]; advances i. Malformed input yields U+FFFD
// and consumes one byte, so decoding always progresses.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return kReplacementChar;
  }
  char32_t cp = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacementChar;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp);

// Code page 874 bytes to UTF-8; undefined bytes become U+FFFD.
std::string Cp874ToUtf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view bytes);

// UTF-8 to code page 874; characters the code page lacks become `fallback`.
std::string Utf8ToCp874(std::string_view utf8, char fallback = '?');

// ---- Compile-time Thai literals -------------------------------------------------------
// "ข้อความ"_cp874 is a std::string_view over code page 874 bytes made by the compiler;
// a character the code page cannot hold fails the build.
//
// The literal takes its bytes as a character pack, not as one object of class type: clang 14
// crashes whenever it prints an expression that uses a literal operator with a single class
// template parameter, which it does while trying initialisers as constant expressions.

template <std::size_t N>
struct Cp874Bytes {
  char chars[N + 1]{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {chars, size}; }
};

namespace detail {
template <char... Utf8>
constexpr auto EncodeLiteral() {
  constexpr char utf8[] = {Utf8..., '\0'};
  Cp874Bytes<sizeof...(Utf8)> out;
  const std::string_view s(utf8, sizeof...(Utf8));
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t cp = DecodeUtf8(s, i);
    const int b = UnicodeToCp874(cp);
    if (b < 0) throw "character not in code page 874";  // compile-time error
    out.chars[out.size++] = static_cast<char>(b);
  }
  return out;
}
template <char... Utf8>
inline constexpr auto kEncoded = EncodeLiteral<Utf8...>();
}  // namespace detail

namespace literals {
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-string-literal-operator-template"
#endif
template <typename Char, Char... Utf8>
constexpr std::string_view operator""_cp874() {
  static_assert(std::is_same_v<Char, char>, "only narrow UTF-8 literals hold Thai text");
  return detail::kEncoded<Utf8...>.view();
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}  // namespace literals

}  // namespace torva::text
