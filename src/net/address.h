#pragma once
// IPv4 dotted text and socket addresses. Addresses are host order in the layer.

#include <cstdint>
#include <string>
#include <string_view>

#include <netinet/in.h>

namespace torva::net {

// Strict dotted quad ("a.b.c.d", each 0-255, digits only); false otherwise.
bool ParseDotted(std::string_view text, std::uint32_t& address);
std::string DottedText(std::uint32_t address);

sockaddr_in MakeSockAddr(std::uint32_t address, std::uint16_t port);

}  // namespace torva::net
