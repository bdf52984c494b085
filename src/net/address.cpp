/*
 * Converts between host-order IPv4 numbers and dotted-quad text, and builds a zeroed sockaddr_in
 * whose port and address are put into network byte order.
 */
#include "net/address.h"

#include <cstring>

#include "text/byte_string.h"

namespace torva::net {

bool ParseDotted(std::string_view text, std::uint32_t& address) {
  std::uint32_t result = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    unsigned value = 0;
    std::size_t digits = 0;
    // Reading up to four digits lets the next check reject a part that is too long; for example
    // "1234" stops with digits at 4 and fails.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    result = (result << 8) | value;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  address = result;
  return true;
}

std::string DottedText(std::uint32_t a) {
  std::string s;
  s.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    s += text::IntToStr((a >> shift) & 0xff);
    if (shift) s += '.';
  }
  return s;
}

sockaddr_in MakeSockAddr(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

}  // namespace torva::net
