/*
 * Passes DCC events to the server window's event sink, with the path in the text field and the
 * variables in the target field, and parses the window's dotted local address text.
 */
#include "dcc/server_host.h"

#include "net/address.h"

namespace torva::dcc {

bool ServerWindowHost::RaiseEvent(int event_id, std::string_view nick, std::string_view address, std::string_view path,
                                  std::string_view variables) {
  irc::EventSink* events = server_.events();
  // With no sink there is no handler to object, so the summary line stays shown.
  if (!events) return true;
  irc::EventArgs args;
  args.nick = nick;
  args.address = address;
  args.text = path;
  args.target = variables;
  return events->RaiseEvent(server_, event_id, args);
}

std::uint32_t ServerWindowHost::LocalAddress() {
  std::uint32_t address = 0;
  net::ParseDotted(server_.LocalAddressText(), address);
  return address;
}

}  // namespace torva::dcc
