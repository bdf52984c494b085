#pragma once
// SOCKS version 4 connect requests and replies, as used to reach an IRC server through a
// proxy.

#include <cstdint>
#include <string>
#include <string_view>

namespace torva::irc {

inline constexpr std::size_t kSocks4ReplySize = 8;

// The request bytes: version 4, command 1, port and IPv4 address in network order, the
// user id and a zero byte. `ipv4` is in host order (first octet most significant).
std::string BuildSocks4Request(std::uint32_t ipv4, std::uint16_t port, std::string_view user_id);

// The reply code (second byte) of an 8-byte reply; -1 when the reply is short.
int Socks4ReplyCode(std::string_view reply);

// The text shown for a reply code: 90 granted, 91-93 the refusals, anything else unknown.
std::string Socks4ReplyText(int code);

}  // namespace torva::irc
