#include "irc/server_message.h"

#include "irc/char_set.h"
#include "irc/command_table.h"
#include "irc/ctcp_table.h"
#include "irc/tokenizer.h"
#include "text/ascii_case.h"

namespace torva::irc {
namespace {

constexpr CharSet kWordEnd{std::string_view("\0 ", 2)};
constexpr CharSet kCtcpWordEnd{std::string_view("\0\x01 ", 3)};

bool IsHandledCommand(int id) {
  switch (id) {
    case kCmdPrivmsg: case kCmdNotice: case kCmdJoin: case kCmdPart: case kCmdQuit:
    case kCmdMode: case kCmdNick: case kCmdPing: case kCmdKick: case kCmdWallops:
    case kCmdTopic: case kCmdInvite:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsNumericReply(std::string_view word) {
  return word.size() == 3 && word[0] >= '0' && word[0] <= '9' && word[1] >= '0' && word[1] <= '9' &&
         word[2] >= '0' && word[2] <= '9';
}

void ParsePrefixAndCommand(std::string& line, TServerMessage& msg) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  msg.Nick.clear();
  msg.Address.clear();
  msg.FirstParam.clear();
  msg.CtcpHandled = false;
  msg.Code = 0;
  std::string_view cursor(line);
  msg.HasPrefix = !cursor.empty() && cursor.front() == ':';
  if (msg.HasPrefix) {
    cursor.remove_prefix(1);
    const std::string_view prefix = NextToken(cursor, kWordEnd).substr(0, kMaxPrefix);
    const auto bang = prefix.find('!');
    if (bang == std::string_view::npos) {
      msg.Nick.assign(prefix.substr(0, kMaxNick));
      msg.Address.assign(prefix);
    } else {
      msg.Nick.assign(prefix.substr(0, bang).substr(0, kMaxNick));
      msg.Address.assign(prefix.substr(bang + 1));
    }
  }
  msg.Command.assign(NextToken(cursor, kWordEnd));
  msg.Rest = cursor;
}

void ClassifyMessage(TServerMessage& msg) {
  if (!msg.HasPrefix) {
    if (text::EqualsNoCase(msg.Command, "ERROR")) {
      text::UpperAZInPlace(msg.Command);
      msg.Code = kErrorReplyCode;
      msg.Route = MessageRoute::ErrorReply;
      return;
    }
    msg.Code = LookupWord(kCommandTable, msg.Command);
    msg.Route = msg.Code == kCmdNotice ? MessageRoute::ServerText
                : msg.Code == kCmdPing ? MessageRoute::Ping
                                       : MessageRoute::Unknown;
    return;
  }
  msg.Code = LookupWord(kCommandTable, msg.Command);
  if (IsHandledCommand(msg.Code)) {
    msg.Route = MessageRoute::Command;
  } else if (IsNumericReply(msg.Command)) {
    msg.Code = (msg.Command[0] - '0') * 100 + (msg.Command[1] - '0') * 10 + (msg.Command[2] - '0');
    msg.Route = MessageRoute::Numeric;
  } else {
    msg.Route = MessageRoute::Unknown;
  }
}

std::string CallbackLineText(const TServerMessage& msg) {
  std::string s;
  s.reserve(msg.Nick.size() + msg.Address.size() + msg.Command.size() + msg.Rest.size() + 3);
  if (msg.Nick != msg.Address) {
    s += msg.Nick;
    s += '!';
  }
  s += msg.Address;
  s += ' ';
  s += msg.Command;
  s += ' ';
  s += msg.Rest;
  return s;
}

bool RecognizeCtcp(std::string_view& text, std::string& keyword, int& type) {
  if (text.empty() || text.front() != '\x01') return false;
  text.remove_prefix(1);
  keyword.assign(NextToken(text, kCtcpWordEnd));
  std::string upper = keyword;
  type = LookupWord(kCtcpTable, upper);
  if (!text.empty() && text.back() == '\x01') text.remove_suffix(1);
  return true;
}

}  // namespace torva::irc
