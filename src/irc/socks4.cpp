/*
 * Builds the bytes of a SOCKS 4 connect request, and reads the code of a reply and the text shown
 * for it.
 */
#include "irc/socks4.h"

#include "text/byte_string.h"

namespace torva::irc {

std::string BuildSocks4Request(std::uint32_t ipv4, std::uint16_t port, std::string_view user_id) {
  std::string r;
  // Eight fixed bytes (version, command, port, address) and the closing zero byte, plus the user
  // id.
  r.reserve(9 + user_id.size());
  r += static_cast<char>(4);
  r += static_cast<char>(1);
  r += static_cast<char>(port >> 8);
  r += static_cast<char>(port & 0xFF);
  // The address octets go out most significant first, so 0x7F000001 becomes 127, 0, 0, 1.
  for (int shift = 24; shift >= 0; shift -= 8) r += static_cast<char>((ipv4 >> shift) & 0xFF);
  r += user_id;
  r += '\0';
  return r;
}

int Socks4ReplyCode(std::string_view reply) {
  if (reply.size() < 2) return -1;
  // The byte is read as unsigned, so the code is 0 to 255, and -1 can come only from a short
  // reply.
  return static_cast<unsigned char>(reply[1]);
}

std::string Socks4ReplyText(int code) {
  switch (code) {
    case 90: return "SOCKS request granted";
    case 91: return "SOCKS request rejected or failed";
    case 92: return "SOCKS request rejected because SOCKS server can not connect to identd on the client";
    case 93: return "SOCKS request rejected because client and identd report different user id's";
    default: return "Unknown SOCKS reply code (" + text::IntToStr(code) + ")";
  }
}

}  // namespace torva::irc
