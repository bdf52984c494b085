/*
 * Links the file server to the connections. The host looks up the connection of a network by name
 * and passes on events, sign-on expansion, commands and file sends, doing nothing or returning
 * false when no connection has that network. RunFileServerCommand delivers FSERVMSG and FSERVKILL
 * text to a file-server user. For FACCESS it opens the server if needed, invites the user and
 * sends them a DCC CHAT offer for the server's port.
 */
#include "windows/file_server_link.h"

#include "irc/command_table.h"
#include "irc/conversions.h"
#include "irc/tokenizer.h"
#include "script/variables.h"
#include "text/byte_string.h"
#include "windows/connection.h"

namespace torva::windows {

bool ConnectionsFileServerHost::HasServer(std::string_view network) { return list_.FindNetwork(network) != nullptr; }

bool ConnectionsFileServerHost::RaiseEvent(std::string_view network, int event_id, std::string_view nick,
                                           std::string_view address, std::string_view text) {
  Connection* c = list_.FindNetwork(network);
  irc::EventSink* events = c ? c->server().events() : nullptr;
  // With no connection or no event sink nothing is raised, and the result is true.
  if (!events) return true;
  irc::EventArgs args;
  args.nick = nick;
  args.address = address;
  args.text = text;
  return events->RaiseEvent(c->server(), event_id, args);
}

bool ConnectionsFileServerHost::ExpandSignon(std::string_view network, std::vector<std::string>& lines,
                                             std::string_view nick) {
  Connection* c = list_.FindNetwork(network);
  if (!c) return false;
  // The lines are replaced only after a successful expansion, so on failure the caller keeps its
  // unexpanded lines.
  script::ScriptLines script = script::ToScriptLines(lines);
  const script::VariableList params = script::AliasCallParameters(nick);
  if (!c->script().ExpandLines(nullptr, script, c->script().AliasHashValue(nullptr), params)) return false;
  lines = script::TextsOf(script);
  return true;
}

void ConnectionsFileServerHost::RunCommand(std::string_view network, std::string_view line) {
  if (Connection* c = list_.FindNetwork(network)) c->processor().ExecuteLine(nullptr, line);
}

bool ConnectionsFileServerHost::SendFile(std::string_view network, std::string_view nick,
                                         const std::filesystem::path& path, bool tsend) {
  Connection* c = list_.FindNetwork(network);
  // False when no connection has the network, the connection has no DCC service, or the send
  // itself fails.
  return c && c->dcc() && c->dcc()->Send(nick, path, tsend);
}

namespace {

void ShowError(Connection& c, std::string_view text) {
  c.server().Show(display::kErrorMessage, text);
  c.server().ShowSeparator();
}

// FSERVMSG and FSERVKILL: "nick text".
void Deliver(Connection& c, std::string_view rest, bool disconnect) {
  // The first token is the nick and the spaces after it are dropped, so "ann  hello there" gives
  // nick "ann" and text "hello there".
  std::string_view cursor = rest;
  const std::string nick(irc::NextToken(cursor, irc::kSpace));
  irc::DropLeading(cursor, irc::kSpace);
  const std::string_view text = cursor;
  fserve::FileServer* server = c.list().file_server_if_open();
  const auto delivery = server ? server->Message(nick, text, disconnect) : fserve::FileServer::Delivery::kNotOpen;
  // With no open file server this counts as kNotOpen; any delivery result other than the two below
  // shows nothing.
  if (delivery == fserve::FileServer::Delivery::kNotOpen)
    ShowError(c, text::Cat({"FSERVMSG: File server is not open. Message to ", nick, " not sent."}));
  else if (delivery == fserve::FileServer::Delivery::kNotConnected)
    ShowError(c, text::Cat({"FSERVMSG: ", nick, " is not connected to the file server."}));
}

}  // namespace

bool RunFileServerCommand(Connection& c, irc::SessionWindow* source, int id, std::string_view rest) {
  switch (id) {
    case irc::kCmdFservMsg: Deliver(c, rest, false); return true;
    case irc::kCmdFservKill: Deliver(c, rest, true); return true;
    case irc::kCmdFAccess: break;
    default: return false;
  }
  std::string_view cursor = rest;
  const std::string who(irc::NextToken(cursor, irc::kSpace));
  const std::string homedir(irc::NextToken(cursor, irc::kSpace));
  const std::string max_text(irc::NextToken(cursor, irc::kSpace));
  fserve::FileServer* server = c.list().file_server();
  // The command still counts as handled when no user is named or there is no file server.
  if (who.empty() || !server) return true;
  if (!server->open()) {
    if (const auto& opening = c.services().file_server_opening) opening(*server);
    if (!server->Open()) return true;  // the window shows why
  }
  // A missing or non-numeric max count becomes -1; "x" gives -1.
  const int max_gets = max_text.empty() ? -1 : irc::TryIntValue(max_text).value_or(-1);
  if (!server->Invite({.nick = who, .network = c.server().NetworkName(), .homedir = homedir, .max_gets = max_gets}))
    return true;
  // The nick is taken from "nick!user@host" up to the '!', so "ann!a@h" gives "ann"; without a '!'
  // the whole word is kept.
  const std::string nick = who.substr(0, who.find('!'));
  // The offer carries the server connection's local address as long text and runs as a command
  // typed in `source`.
  c.processor().ExecuteLine(
      source, text::Cat({"/CTCP ", nick, " DCC CHAT file ", irc::AddressToLongText(c.server().LocalAddressText()), " ",
                         text::IntToStr(server->port())}));
  return true;
}

}  // namespace torva::windows
