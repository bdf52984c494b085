/*
 * Splits a connection entry into network, host and port list, takes ports off that list one by
 * one, and tells whether a host is written as digits and dots.
 */
#include "irc/connection_entry.h"

#include "irc/char_set.h"
#include "irc/tokenizer.h"

namespace torva::irc {
namespace {
constexpr CharSet kLeading{std::string_view("\0 ", 2)};
constexpr CharSet kNameEnd{std::string_view("\0 :;", 4)};
constexpr CharSet kPortsEnd{std::string_view("\0 (:;[", 6)};
constexpr CharSet kComma{","};
}  // namespace

ConnectionTarget ParseConnectionEntry(std::string_view entry) {
  ConnectionTarget t;
  DropLeading(entry, kLeading);
  // The network name is cut to kMaxNetworkName characters; the host is not limited.
  t.network.assign(TakeToken(entry, kNameEnd).substr(0, kMaxNetworkName));
  t.host.assign(TakeToken(entry, kNameEnd));
  t.port_list.assign(TakeToken(entry, kPortsEnd));
  return t;
}

std::string TakeFirstPort(std::string& port_list) { return TakeTokenOnce(port_list, kComma); }

bool IsDigitsAndDots(std::string_view host) {
  // Any text of only dots, such as "...", still returns true.
  if (host.empty()) return false;
  for (char c : host)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

}  // namespace torva::irc
