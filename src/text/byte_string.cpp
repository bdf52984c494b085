#include "text/byte_string.h"

#include <charconv>

namespace torva::text {

std::string IntToStr(long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace torva::text
