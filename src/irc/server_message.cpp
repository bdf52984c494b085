/*
 * Does the shallow parse of a server line. ParsePrefixAndCommand strips tags, prefix and command
 * word and leaves the rest as a view into the same string. ClassifyMessage then sets the code and
 * route, and the other functions read parameters, tags, server time and CTCP framing from those
 * pieces.
 */
#include "irc/server_message.h"

#include <algorithm>

#include "irc/char_set.h"
#include "irc/command_table.h"
#include "irc/ctcp_table.h"
#include "irc/tokenizer.h"
#include "text/ascii_case.h"

namespace torva::irc {
namespace {

// The explicit length keeps the NUL byte in the set, so a word ends at a NUL or a space.
constexpr CharSet kWordEnd{std::string_view("\0 ", 2)};
constexpr CharSet kCtcpWordEnd{std::string_view("\0\x01 ", 3)};

// The twelve command words routed as commands when the line has a prefix; other table words fall
// through to numeric or unknown.
bool IsHandledCommand(int id) {
  switch (id) {
    case kCmdPrivmsg:
    case kCmdNotice:
    case kCmdJoin:
    case kCmdPart:
    case kCmdQuit:
    case kCmdMode:
    case kCmdNick:
    case kCmdPing:
    case kCmdKick:
    case kCmdWallops:
    case kCmdTopic:
    case kCmdInvite: return true;
    default: return false;
  }
}

}  // namespace

bool IsNumericReply(std::string_view word) {
  return word.size() == 3 && word[0] >= '0' && word[0] <= '9' && word[1] >= '0' && word[1] <= '9' && word[2] >= '0' &&
         word[2] <= '9';
}

void ParsePrefixAndCommand(std::string& line, ServerMessage& msg) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  msg.nick.clear();
  msg.address.clear();
  msg.first_param.clear();
  msg.ctcp_handled = false;
  msg.code = 0;
  msg.tags.clear();
  std::string_view cursor(line);
  if (!line.empty() && line.front() == '@') {
    // Tags (when the server was asked for them) are taken off the line, so everything
    // after reads and shows it as if it had none; they are kept whole for reading.
    const auto space = line.find(' ');
    // For "@a=1;b=2 :n!u@h PRIVMSG x" the first space is at 8, so tags becomes "a=1;b=2"; with no
    // space at all, everything after "@" is tags and the line empties.
    msg.tags.assign(line, 1, space == std::string::npos ? std::string::npos : space - 1);
    const auto text = line.find_first_not_of(' ', space);
    // Erasing from the line itself is why line is non-const and must outlive msg.rest.
    line.erase(0, text == std::string::npos ? line.size() : text);
    cursor = line;
  }
  msg.has_prefix = !cursor.empty() && cursor.front() == ':';
  if (msg.has_prefix) {
    cursor.remove_prefix(1);
    // The prefix is capped at kMaxPrefix (80) before the split, so a long address loses its tail;
    // the nick is capped at kMaxNick (45) separately.
    const std::string_view prefix = NextToken(cursor, kWordEnd).substr(0, kMaxPrefix);
    const auto bang = prefix.find('!');
    if (bang == std::string_view::npos) {
      msg.nick.assign(prefix.substr(0, kMaxNick));
      msg.address.assign(prefix);
    } else {
      msg.nick.assign(prefix.substr(0, bang).substr(0, kMaxNick));
      msg.address.assign(prefix.substr(bang + 1));
    }
  }
  msg.command.assign(NextToken(cursor, kWordEnd));
  msg.rest = cursor;
}

std::vector<std::string> MessageParameters(std::string_view rest) {
  std::vector<std::string> params;
  while (!rest.empty()) {
    if (rest.front() == ' ') {
      rest.remove_prefix(1);
      continue;
    }
    // A ":" counts only where a word starts: "#c :hi there" gives "#c" and "hi there", while "a:b"
    // stays one word.
    if (rest.front() == ':') {
      params.emplace_back(rest.substr(1));
      break;
    }
    const auto space = std::min(rest.find(' '), rest.size());
    params.emplace_back(rest.substr(0, space));
    rest.remove_prefix(space);
  }
  return params;
}

std::optional<std::string> TagValue(std::string_view tags, std::string_view key) {
  // A tag given twice counts by its last occurrence.
  std::optional<std::string_view> raw;
  while (!tags.empty()) {
    const auto end = std::min(tags.find(';'), tags.size());
    const std::string_view tag = tags.substr(0, end);
    tags.remove_prefix(std::min(end + 1, tags.size()));
    const auto eq = std::min(tag.find('='), tag.size());
    // A key without "=" gives an empty value, not nullopt.
    if (tag.substr(0, eq) == key) raw = eq < tag.size() ? tag.substr(eq + 1) : std::string_view();
  }
  if (!raw) return std::nullopt;
  std::string value;
  // For "a\sb\:c" the loop yields "a b;c".
  for (std::size_t i = 0; i < raw->size(); ++i) {
    const char c = (*raw)[i];
    if (c != '\\') {
      value += c;
      continue;
    }
    if (++i == raw->size()) break;  // a lone trailing backslash is dropped
    switch ((*raw)[i]) {
      case ':': value += ';'; break;
      case 's': value += ' '; break;
      case 'r': value += '\r'; break;
      case 'n': value += '\n'; break;
      default: value += (*raw)[i]; break;  // "\\" and unknown escapes: the character itself
    }
  }
  return value;
}

std::optional<std::time_t> ParseServerTime(std::string_view v) {
  // yyyy-mm-ddThh:mm:ss
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  if (v.size() < kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = v[i] >= '0' && v[i] <= '9';
    if (kShape[i] == 'd' ? !digit : v[i] != kShape[i]) return std::nullopt;
  }
  std::string_view tail = v.substr(kShape.size());
  if (tail.starts_with('.')) {
    tail.remove_prefix(1);
    // A fraction must have at least one digit, and its value is dropped, so the seconds stay
    // whole.
    const std::size_t digits = std::min(tail.find_first_not_of("0123456789"), tail.size());
    if (digits == 0) return std::nullopt;
    tail.remove_prefix(digits);
  }
  if (tail != "" && tail != "Z") return std::nullopt;
  auto number = [&](std::size_t at, std::size_t n) {
    long long x = 0;
    for (std::size_t i = at; i < at + n; ++i) x = x * 10 + (v[i] - '0');
    return x;
  };
  const long long year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const long long hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // Second 60 passes, so a leap second counts as the first second of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
  const long long y = month <= 2 ? year - 1 : year;
  const long long era = y / 400;
  const long long year_of_era = y - era * 400;
  // Months count from March so that February's leap day falls last in the year: March gives 0 and
  // January gives 306.
  const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Check with 1970-01-01: y 1969, era 4, year_of_era 369, day_of_year 306, day_of_era 135080, and
  // 4*146097+135080-719468 is 0.
  const long long days = era * 146097 + day_of_era - 719468;
  return static_cast<std::time_t>(days * 86400 + hour * 3600 + minute * 60 + second);
}

void ClassifyMessage(ServerMessage& msg) {
  // Without a prefix only ERROR, NOTICE and PING get their own routes; a handled word such as
  // PRIVMSG still goes to kUnknown.
  if (!msg.has_prefix) {
    if (text::EqualsNoCase(msg.command, "ERROR")) {
      text::UpperAZInPlace(msg.command);
      msg.code = kErrorReplyCode;
      msg.route = MessageRoute::kErrorReply;
      return;
    }
    msg.code = LookupWord(kCommandTable, msg.command);
    msg.route = msg.code == kCmdNotice ? MessageRoute::kServerText
                : msg.code == kCmdPing ? MessageRoute::kPing
                                       : MessageRoute::kUnknown;
    return;
  }
  msg.code = LookupWord(kCommandTable, msg.command);
  if (IsHandledCommand(msg.code)) {
    msg.route = MessageRoute::kCommand;
  } else if (IsNumericReply(msg.command)) {
    // The code is the reply's number: "433" gives 4*100+3*10+3 = 433, replacing the table id.
    msg.code = (msg.command[0] - '0') * 100 + (msg.command[1] - '0') * 10 + (msg.command[2] - '0');
    msg.route = MessageRoute::kNumeric;
  } else {
    msg.route = MessageRoute::kUnknown;
  }
}

std::string CallbackLineText(const ServerMessage& msg) {
  std::string s;
  s.reserve(msg.nick.size() + msg.address.size() + msg.command.size() + msg.rest.size() + 3);
  // A user prefix gives "n!u@h PRIVMSG #c :hi"; a server prefix puts its name once, and a line
  // without a prefix leaves both empty.
  if (msg.nick != msg.address) {
    s += msg.nick;
    s += '!';
  }
  s += msg.address;
  if (!s.empty()) s += ' ';  // a line without a prefix starts with its command
  s += msg.command;
  s += ' ';
  s += msg.rest;
  return s;
}

bool RecognizeCtcp(std::string_view& text, std::string& keyword, int& type) {
  if (text.empty() || text.front() != '\x01') return false;
  text.remove_prefix(1);
  // "\x01PING 123\x01" yields keyword "PING" and text "123" once the trailing byte 1 goes.
  keyword.assign(NextToken(text, kCtcpWordEnd));
  // The lookup goes through a copy, so keyword stays as sent.
  std::string upper = keyword;
  type = LookupWord(kCtcpTable, upper);
  if (!text.empty() && text.back() == '\x01') text.remove_suffix(1);
  return true;
}

}  // namespace torva::irc
