/*
 * Joins strings, writes integers in decimal and splits text into lines.
 */
#include "text/byte_string.h"

#include <charconv>

namespace torva::text {

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (auto p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (auto p : parts) out.append(p);
  return out;
}

std::string IntToStr(long long v) {
  // 24 bytes hold any long long in decimal, 19 digits plus a sign, so to_chars has room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(i));
      break;
    }
    lines.emplace_back(bytes.substr(i, end - i));
    // A CR directly followed by LF is one ending: "a\r\n\nb" gives "a", "" and "b". A trailing
    // ending adds no empty line.
    i = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

}  // namespace torva::text
