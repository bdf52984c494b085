// Replies to the lookups that commands start (WHOIS, WHO, USERHOST), carrying a lone CR,
// a LF, a NUL byte, a bar or a "$" word in each field in turn. What reaches a command is
// the value up to its first line break, taken literally; nothing else ever runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile/hostile_session.h"

using namespace torva;
using torva::testing::HostileSession;

namespace {

using Reply = std::string (*)(const std::string& nick, const std::string& ident, const std::string& host);
using List = std::vector<std::string> config::OptionsRecord::*;

struct LookupPath {
  const char* name;
  const char* typed;    // the command that starts the lookup
  const char* request;  // the line it sends
  Reply reply;
  bool keyed_by_nick;         // a reply for another nick completes nothing
  List list;                  // where a stored entry goes (nullptr: the script sends a line)
  const char* line_prefix;    // the line the filled-in script sends
  const char* baseline;       // the entry or line for the plain reply
  bool literal_dollar_words;  // see the table
};

std::string WhoisReply(const std::string& nick, const std::string& ident, const std::string& host) {
  return ":srv 311 tv " + nick + " " + ident + " " + host + " * :Real\r\n:srv 318 tv bob :End of WHOIS\r\n";
}
std::string UserhostReply(const std::string& nick, const std::string& ident, const std::string& host) {
  return ":srv 302 tv :" + nick + "=+" + ident + "@" + host + "\r\n";
}
std::string WhoReply(const std::string& nick, const std::string& ident, const std::string& host) {
  return ":srv 352 tv #c " + ident + " " + host + " srv " + nick + " H :0 Real\r\n:srv 315 tv bob :End of WHO\r\n";
}

const LookupPath kPaths[] = {
    {"ignore", "/ignore bob 0", "WHOIS bob", WhoisReply, true, &config::OptionsRecord::ignore_list, "",
     "bob!*u@h.example", true},
    {"protect", "/protect bob 0", "WHOIS bob", WhoisReply, true, &config::OptionsRecord::protect_list, "",
     "bob!*u@h.example", true},
    {"autoop", "/autoop bob 0", "WHOIS bob", WhoisReply, true, &config::OptionsRecord::auto_op_list, "",
     "bob!*u@h.example", true},
    {"ban", "/ban #c bob 0", "WHOIS bob", WhoisReply, true, nullptr, "MODE #c +b ", "MODE #c +b bob!*u@h.example ",
     true},
    {"userhost", "/userhost bob > /msg #c $nick $ident $address", "USERHOST bob", UserhostReply, true, nullptr,
     "PRIVMSG #c :", "PRIVMSG #c :bob ~u h.example", true},
    {"who", "/who bob > /msg #c $nick $ident $address", "WHO bob", WhoReply, false, nullptr,
     "PRIVMSG #c :", "PRIVMSG #c :bob ~u h.example", true},
    // Inline script lines run through the command language with the values as parameters.
    // Keeping a parameter's own "$" words literal is the expansion's part, not the lookup's.
    {"userhost, inline script", "/userhost bob > // /msg #c $nick $ident $address", "USERHOST bob", UserhostReply, true,
     nullptr, "PRIVMSG #c :", "PRIVMSG #c :bob ~u h.example", false},
    {"who, inline script", "/who bob > // /msg #c $nick $ident $address | /msg #c done", "WHO bob", WhoReply, false,
     nullptr, "PRIVMSG #c :", "PRIVMSG #c :bob ~u h.example", false},
};

struct Payload {
  const char* name;
  std::string text;
  bool whole_value;  // the field is the payload alone (else appended to the usual value)
  bool cut;          // a line break: nothing from it on may arrive
};

const Payload kPayloads[] = {
    {"lone CR", "\r/INJ", false, true}, {"LF", "\n/INJ", false, true},   {"NUL", std::string("\0/INJ", 5), false, true},
    {"bar", "|/INJ", false, false},     {"$read", "$read", true, false},
};

enum Field { kNick, kIdent, kHost };
constexpr const char* kFieldNames[] = {"nick", "ident", "host"};

class HostileLookups : public HostileSession {
 protected:
  void SetUp() override {
    LogIn();
    Join("#c");
  }

  // Runs one lookup against `reply`: the lines the client sent after its request, and the
  // entries the lookup added to the path's list.
  struct Outcome {
    std::vector<std::string> lines;
    std::vector<std::string> entries;
  };
  Outcome Run(const LookupPath& path, const std::string& reply) {
    auto& o = window->settings().options;
    o.ignore_list.clear();
    o.protect_list.clear();
    o.auto_op_list.clear();
    server.ClearAnswers();
    server.Answer(path.request, reply);
    SyncWithServer();  // what the client sent before is in
    const std::size_t before = server.ReceivedLines().size();
    Type(path.typed);
    EXPECT_TRUE(WaitFor([&] { return window->lookups().empty() && ServerLineCount(path.request) > 0; })) << Dump();
    SyncWithServer();
    Outcome out;
    const auto lines = server.ReceivedLines();
    for (std::size_t i = before; i < lines.size(); ++i)
      if (lines[i] != path.request && !lines[i].starts_with("SYNC ")) out.lines.push_back(lines[i]);
    if (path.list) out.entries = o.*path.list;
    return out;
  }
};

TEST_F(HostileLookups, PlainRepliesFillInTheScript) {
  for (const auto& path : kPaths) {
    const Outcome out = Run(path, path.reply("bob", "~u", "h.example"));
    if (path.list) {
      EXPECT_TRUE(out.lines.empty()) << path.name;
      EXPECT_EQ(out.entries, std::vector<std::string>{path.baseline}) << path.name;
    } else {
      ASSERT_FALSE(out.lines.empty()) << path.name;
      EXPECT_EQ(out.lines[0], path.baseline) << path.name;
    }
  }
}

TEST_F(HostileLookups, ServerValuesNeverRunAsCommands) {
  for (const auto& path : kPaths) {
    for (const auto& payload : kPayloads) {
      if (payload.text == "$read" && !path.literal_dollar_words) continue;
      for (Field field : {kNick, kIdent, kHost}) {
        SCOPED_TRACE(std::string(path.name) + ", " + payload.name + " in the " + kFieldNames[field]);
        std::string values[] = {"bob", "~u", "h.example"};
        values[field] = payload.whole_value ? payload.text : values[field] + payload.text;
        const Outcome out = Run(path, path.reply(values[0], values[1], values[2]));

        // Nothing but what the script itself sends: one line of its own kind at most.
        const std::size_t own_lines = std::string_view(path.typed).find(" | ") != std::string_view::npos ? 2 : 1;
        if (path.list) {
          EXPECT_TRUE(out.lines.empty()) << Dump();
        } else {
          EXPECT_LE(out.lines.size(), own_lines) << Dump();
          for (const auto& l : out.lines) EXPECT_TRUE(l.starts_with(path.line_prefix)) << l;
        }
        EXPECT_TRUE(frame.frame_commands.empty());
        EXPECT_TRUE(window->logged_in());

        // A reply for another nick completes nothing; a value cut by a line break still
        // leaves the start of the reply, which completes the lookup.
        const bool completes =
            !(field == kNick && path.keyed_by_nick) || payload.text[0] == '\n' || payload.text[0] == '\0';
        const std::string effect =
            path.list ? (out.entries.empty() ? "" : out.entries[0]) : (out.lines.empty() ? "" : out.lines[0]);
        if (completes) {
          EXPECT_FALSE(effect.empty()) << Dump();
        }
        EXPECT_EQ(effect.find_first_of(std::string_view("\r\n\0", 3)), std::string::npos);
        if (payload.cut) {
          EXPECT_EQ(effect.find("INJ"), std::string::npos) << effect;
        } else if (!effect.empty()) {
          EXPECT_NE(effect.find(payload.text), std::string::npos) << effect;  // kept, as written
        }
      }
    }
  }
}

}  // namespace
