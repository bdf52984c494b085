/*
 * Converts between code page 874 bytes and UTF-8, one character at a time, through the header's
 * table and decoder.
 */
#include "text/cp874.h"

namespace torva::text {

void AppendUtf8(std::string& out, char32_t cp) {
  // Writes the 1 to 4 byte UTF-8 form of cp; a Thai letter such as U+0E01 takes three bytes.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp874ToUtf8(std::string_view bytes) {
  std::string out;
  // Three bytes per input byte suffice because every table entry is below U+10000.
  out.reserve(bytes.size() * 3);
  for (char c : bytes) AppendUtf8(out, kCp874ToUnicode[static_cast<unsigned char>(c)]);
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const std::size_t start = i;
    // Malformed bytes also decode to U+FFFD, so a U+FFFD counts as valid only when it came from a
    // full three-byte sequence starting 0xEF.
    if (DecodeUtf8(bytes, i) == kReplacementChar && !(b == 0xEF && i - start == 3)) return false;
  }
  return true;
}

std::string Utf8ToCp874(std::string_view utf8, char fallback) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Malformed bytes and characters the code page lacks both become one fallback byte.
    const int b = UnicodeToCp874(DecodeUtf8(utf8, i));
    out.push_back(b < 0 ? fallback : static_cast<char>(b));
  }
  return out;
}

}  // namespace torva::text
