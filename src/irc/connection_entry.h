#pragma once
// The text a connection is made from: "network:host:ports" as the connection dialog puts
// it together (ports separated by ","), or "WEB:host:port" for a link from a web page.

#include <string>
#include <string_view>

namespace torva::irc {

inline constexpr std::size_t kMaxNetworkName = 25;
inline constexpr std::string_view kDefaultIrcPort = "6667";

struct ConnectionTarget {
  std::string network;  // at most 25 characters
  std::string host;
  std::string port_list;  // ports still to try, "," separated
};

// Splits an entry: leading NUL and blanks dropped; the network, then the host, each ended
// by a blank, ":" or ";"; then the port list, ended by a blank, "(", ":", ";" or "[".
ConnectionTarget ParseConnectionEntry(std::string_view entry);

// Removes and returns the first port of a list (up to ",").
std::string TakeFirstPort(std::string& port_list);

// Whether a host text is a dotted address (only digits and dots), used as an address
// rather than looked up.
bool IsDigitsAndDots(std::string_view host);

}  // namespace torva::irc
