/*
 * Copies the text byte by byte, replacing each byte below 32 with '^' and the byte plus 64, and
 * byte 127 with "^?".
 */
#include "services/control_bytes.h"

namespace torva::services {

std::string ControlBytesAsText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      out += '^';
      out += c == 127 ? '?' : static_cast<char>(c + 64);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace torva::services
