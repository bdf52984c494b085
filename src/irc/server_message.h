#pragma once
// One parsed server line and the shallow parse that makes it.
//
// The line is cut into prefix, command word and an unparsed remainder; each handler takes
// its own parameters from the remainder with the tokenizers.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torva::irc {

inline constexpr std::size_t kMaxPrefix = 80;
inline constexpr std::size_t kMaxNick = 45;
inline constexpr int kUnknownCommandCode = -32767;
inline constexpr int kErrorReplyCode = -1;

// Where a parsed line goes. A numeric reply and a command can share a code (001 and
// PRIVMSG are both 1), so the route, not the code, tells them apart.
enum class MessageRoute {
  kCommand,     // a handled command word (PRIVMSG, JOIN, ...); Code is its table id
  kNumeric,     // a three-digit reply; Code is its number
  kUnknown,     // anything else with a prefix, or an unhandled word without one
  kErrorReply,  // ERROR without prefix; Code -1
  kServerText,  // NOTICE without prefix (the server talking before registration)
  kPing,        // PING without prefix
};

struct ServerMessage {
  std::string tags;     // message tags before the prefix, without the "@"; empty for none
  std::string nick;     // prefix before "!", at most 45; the whole prefix without "!"
  std::string address;  // prefix after "!", the prefix at most 80 in all
  std::string command;  // upper-cased command word
  std::int32_t code = 0;
  std::string_view rest;  // cursor into the line after the command and its spaces
  std::string first_param;
  bool ctcp_handled = false;
  bool has_prefix = false;
  MessageRoute route = MessageRoute::kUnknown;

  // A message from a server: its prefix has no "!", so nick and address are the same.
  bool FromServer() const { return has_prefix && nick == address; }
};

// Splits the prefix and the command word off a line (one trailing CR removed). `line`
// must outlive `msg.rest`. The command is not classified yet: registered callbacks see
// the message between this step and ClassifyMessage.
void ParsePrefixAndCommand(std::string& line, ServerMessage& msg);

// The parameters of a line's remainder: words, the last one after a ":" taking the rest.
std::vector<std::string> MessageParameters(std::string_view rest);

// The value of one message tag ("time" of "time=2026-12-13T01:02:03.000Z;msgid=x"), with
// the escapes undone; nullopt when the tag is absent.
std::optional<std::string> TagValue(std::string_view tags, std::string_view key);

// A "time" tag's value ("2026-12-13T01:02:03.000Z", UTC; the fraction and the "Z" may
// be left out) as Unix seconds; nullopt for anything else.
std::optional<std::time_t> ParseServerTime(std::string_view value);

// Looks the command up and sets Code and Route (the command word becomes upper case).
void ClassifyMessage(ServerMessage& msg);

// The text given to a registered callback as its variable "0": nick!address command rest,
// or address command rest for a server prefix, or command rest for a line without one.
std::string CallbackLineText(const ServerMessage& msg);

// Three ASCII digits exactly: a numeric reply code.
bool IsNumericReply(std::string_view word);

// CTCP framing inside PRIVMSG/NOTICE text (after the target and a leading ":"). When the
// text opens with byte 1, returns true, sets `keyword` (as sent) and `type` (the CTCP type,
// -1 when unknown), and leaves in `text` what follows the keyword and its spaces, with one
// trailing byte 1 removed.
bool RecognizeCtcp(std::string_view& text, std::string& keyword, int& type);

}  // namespace torva::irc
