/*
 * Checks the server-line parser against tables of cases. `Parse` runs `ParsePrefixAndCommand` and
 * then `ClassifyMessage` on a mutable copy of each line, and each case compares route, code, the
 * prefix parts, the command and the remainder. Further tests cover the length limits on a prefix
 * and when a prefix counts as a server, the text passed to callbacks, and CTCP recognition. CTCP
 * recognition narrows its `string_view` argument to what follows the keyword.
 */
#include "irc/server_message.h"

#include <gtest/gtest.h>

#include <string>

using namespace torva::irc;

namespace {

// Classification runs second so it sees the fields that parsing filled in; the line goes in by
// reference because the parser takes it that way.
ServerMessage Parse(std::string& line) {
  ServerMessage m;
  ParsePrefixAndCommand(line, m);
  ClassifyMessage(m);
  return m;
}

// The table shows the command upper-cased, runs of spaces after it collapsed, and a trailing CR
// dropped while an inner CR is kept. A server prefix fills nick and address with the same name,
// and a line with no prefix leaves both empty.
TEST(ParseMessage, RoutesAndCodes) {
  struct Case {
    std::string line;
    MessageRoute route;
    int code;
    const char* nick;
    const char* address;
    const char* command;
    const char* rest;
  } cases[] = {
      {"PING :x\r", MessageRoute::kPing, 10, "", "", "PING", ":x"},
      {":irc.srv PING :x", MessageRoute::kCommand, 10, "irc.srv", "irc.srv", "PING", ":x"},
      {":n!u@h PRIVMSG #c :hi there\r", MessageRoute::kCommand, 1, "n", "u@h", "PRIVMSG", "#c :hi there"},
      {":irc.srv 001 me :Welcome", MessageRoute::kNumeric, 1, "irc.srv", "irc.srv", "001", "me :Welcome"},
      {":irc.srv 0001 me :x", MessageRoute::kUnknown, -32767, "irc.srv", "irc.srv", "0001", "me :x"},
      {":irc.srv 42 me", MessageRoute::kUnknown, -32767, "irc.srv", "irc.srv", "42", "me"},
      {":n!u@h FOO bar", MessageRoute::kUnknown, -32767, "n", "u@h", "FOO", "bar"},
      {":n!u@h privmsg   #c :x", MessageRoute::kCommand, 1, "n", "u@h", "PRIVMSG", "#c :x"},
      {"ERROR :Closing Link", MessageRoute::kErrorReply, -1, "", "", "ERROR", ":Closing Link"},
      {"error :x", MessageRoute::kErrorReply, -1, "", "", "ERROR", ":x"},
      {"NOTICE AUTH :*** Looking up", MessageRoute::kServerText, 2, "", "", "NOTICE", "AUTH :*** Looking up"},
      {"JOIN #x", MessageRoute::kUnknown, 4, "", "", "JOIN", "#x"},
      {"", MessageRoute::kUnknown, -32767, "", "", "", ""},
      {"x\ry", MessageRoute::kUnknown, -32767, "", "", "X\rY", ""},  // an inner CR stays
  };
  for (auto& c : cases) {
    std::string line = c.line;
    const ServerMessage m = Parse(line);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(m.route, c.route);
    EXPECT_EQ(m.code, c.code);
    EXPECT_EQ(m.nick, c.nick);
    EXPECT_EQ(m.address, c.address);
    EXPECT_EQ(m.command, c.command);
    EXPECT_EQ(m.rest, c.rest);
  }
}

TEST(ParseMessage, PrefixLimitsAndServerRecognition) {
  // The prefix is 111 characters. The expected address length of 80 - 51 = 29 counts the full
  // 50-character nick and the `!` against the limit, not the nick after it is cut to 45.
  std::string line = ":" + std::string(50, 'n') + "!" + std::string(60, 'a') + " PRIVMSG me :x";
  ServerMessage m = Parse(line);
  EXPECT_EQ(m.nick, std::string(45, 'n'));          // nick cut to 45
  EXPECT_EQ(m.address, std::string(80 - 51, 'a'));  // prefix as a whole cut to 80
  EXPECT_FALSE(m.FromServer());
  // A 100-character server name has no `!`, so it fills both nick and address, cut to 45 and to
  // 80.
  std::string server = ":" + std::string(100, 's') + " NOTICE me :x";
  m = Parse(server);
  EXPECT_EQ(m.nick, std::string(45, 's'));
  EXPECT_EQ(m.address, std::string(80, 's'));
  EXPECT_FALSE(m.FromServer());  // both cut differently: only a short server name compares equal
  std::string plain = ":irc.example.net NOTICE me :x";
  EXPECT_TRUE(Parse(plain).FromServer());
}

TEST(ParseMessage, CallbackTextOmitsTheNickOfAServer) {
  std::string a = ":n!u@h PRIVMSG #c :hi";
  EXPECT_EQ(CallbackLineText(Parse(a)), "n!u@h PRIVMSG #c :hi");
  std::string b = ":irc.srv 372 me :motd";
  EXPECT_EQ(CallbackLineText(Parse(b)), "irc.srv 372 me :motd");
  // With no prefix, the callback text starts straight at the command.
  std::string c = "PING :irc.srv";
  EXPECT_EQ(CallbackLineText(Parse(c)), "PING :irc.srv");
}

// A missing closing byte 1 still counts as CTCP, and an empty body gives an empty keyword. Plain
// text is left whole, with `type` at the 0 it was given.
TEST(Ctcp, Recognition) {
  struct Case {
    std::string text;
    bool ctcp;
    const char* keyword;
    int type;
    const char* rest;
  } cases[] = {
      {"\x01VERSION\x01", true, "VERSION", 3, ""},
      {"\x01"
       "ACTION waves\x01",
       true, "ACTION", 0, "waves"},
      {"\x01ping 12345\x01", true, "ping", 1, "12345"},
      {"\x01XYZZY a b", true, "XYZZY", -1, "a b"},  // no closing byte 1
      {"\x01\x01", true, "", -1, ""},
      {"plain text", false, "", 0, "plain text"},
  };
  for (const auto& c : cases) {
    std::string_view text = c.text;
    std::string keyword;
    int type = 0;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RecognizeCtcp(text, keyword, type), c.ctcp);
    EXPECT_EQ(keyword, c.keyword);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(text, c.rest);
  }
}

}  // namespace
