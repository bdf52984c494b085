// Remote text is data: what a server or peer sends reaches handlers as parameter values,
// and the values stay text through every later pass of the command language: nothing in
// them is read, looked up, turned into characters, joined or split into commands, and no
// value ends a protocol line or a line of a file early. Command text that runs command
// text stops at one nesting limit per connection.
#include <gtest/gtest.h>

#include <fstream>

#include "config/ini_file.h"
#include "script/events_fixture.h"

using namespace torva;
using namespace torva::script;
using namespace torva::script::testing;

namespace {

constexpr std::size_t kLine = 512;      // an executed command line
constexpr std::size_t kProtocol = 510;  // a protocol line without CR LF

// What a value becomes once filled in: CR, LF and NUL are blanks.
std::string AsFilledIn(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::string bytes;
  config::ReadWholeFile(path, bytes, nullptr);
  return bytes;
}

class RemoteText : public EventsFixture {
 protected:
  RemoteText() {
    // A file that a "$read" in a message would read, and a variable it would look up.
    std::ofstream(dir.path() / "x") << "SECRET\r\n";
    language->user_variables().Set("secret", "VARIABLE");
    Level("all", {"*!*@*"}, {});
    chan = Window("#c", TestWindow::kChannel);
  }
  std::shared_ptr<TestWindow> chan;
};

TEST_F(RemoteText, HostileTextsReachTheWireAndFilesAsText) {
  const std::vector<std::string> texts = {
      "$read x",
      "$READ -L0 x",
      "$me",
      "%1",
      "\\13\\10QUIT :x",
      "a|/quit",
      "$+ glued $+",
      "$secret",
      "$1 *1",
      "#",
      "bye\r#=#evil\nQUIT :x",
      std::string(2500, 'Z') + "|/quit " + std::string(2500, 'Y'),  // 5,000 bytes and more
  };
  struct Body {
    std::string line;
    // The protocol line the body sends for a filled-in text, or nothing.
    std::function<std::optional<std::string>(const std::string&)> wire;
    bool writes_file = false;
  };
  const auto privmsg_after = [](std::string_view finished_prefix) {
    return [finished_prefix](const std::string& t) -> std::optional<std::string> {
      const std::string finished = (std::string(finished_prefix) + t).substr(0, kLine);
      return ("PRIVMSG #c :" + finished.substr(finished_prefix.size())).substr(0, kProtocol);
    };
  };
  const std::vector<Body> bodies = {
      {"/msg # $0", privmsg_after("/msg #c ")},
      {"// /msg # $0", privmsg_after("// /msg #c ")},
      {"/notice $nick $1-", [](const std::string&) { return std::optional<std::string>("NOTICE bob :1-"); }},
      {"/notice $nick *1",
       [](const std::string& t) -> std::optional<std::string> {
         const std::string finished = ("/notice bob " + t).substr(0, kLine);
         return ("NOTICE bob :" + finished.substr(12)).substr(0, kProtocol);
       }},
      {"/write log.txt $0", [](const std::string&) { return std::nullopt; }, true},
  };
  for (const auto& body : bodies) {
    events().EditLevel(0).SetEventLines({"ON TEXT:*:#:" + body.line});
    for (const auto& text : texts) {
      std::filesystem::remove(dir.path() / "log.txt");
      Raise(irc::kOnText, chan.get(), "bob", "b@h", text);
      const std::string filled = AsFilledIn(text);
      const auto expected = body.wire(filled);
      EXPECT_EQ(Sent(), expected ? std::vector<std::string>{*expected} : std::vector<std::string>{})
          << body.line << " with " << text;
      if (body.writes_file) {
        const std::string prefix = "/write log.txt ";
        const std::string written = (prefix + filled).substr(0, kLine).substr(prefix.size());
        EXPECT_EQ(ReadFile(dir.path() / "log.txt"), written + "\r\n") << body.line << " with " << text;
      }
    }
  }
  EXPECT_TRUE(view.lines.empty()) << view.lines.front();  // nothing failed, nothing was read
}

TEST_F(RemoteText, AnEventsValuesCannotRedirectItsTarget) {
  // A kick reason holding CR and "#=" is one value of one parameter.
  events().EditLevel(0).SetEventLines({"ON KICK:*:#:/msg # $kickmsg", "ON SNOTICE:*:/quote to # $0"});
  Raise(irc::kOnKick, chan.get(), "bob", "b@h", {}, {{"victim", "carol"}, {"kickmsg", "bye\r#=#evil"}});
  EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG #c :bye #=#evil"});
  // A server event's "#" comes from its own parameter, never from its text.
  Raise(irc::kOnSNotice, nullptr, "irc.test", "", "x\r#=#evil");
  EXPECT_EQ(Sent(), std::vector<std::string>{"to " + server->LocalHost() + " x #=#evil"});
}

TEST_F(RemoteText, ANickFromTheServerStaysTextInAnInlineScript) {
  // The server renames us; "$me" in a typed // line is the nick as text.
  for (const std::string nick : {"%1", "\\10", "$+", "$secret", "a|/quit"}) {
    server->SetNewNick(nick);
    processor->ExecuteLine(nullptr, "// /msg #c me= $me =end");
    EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG #c :me= " + nick + " =end"}) << nick;
  }
  // A callback's server line is data as well.
  aliases().Set("seen", {"/quote SEEN $0"});
  server->RegisterCallback("PRIVMSG", "seen");
  net.Deliver(":bob!b@h PRIVMSG me :$read x | /quit %1\r\n");
  EXPECT_EQ(Sent(), std::vector<std::string>{"SEEN bob!b@h PRIVMSG me :$read x | /quit %1"});
}

TEST_F(RemoteText, CommandTextThatRunsItselfStopsWithAnErrorLine) {
  std::ofstream(dir.path() / "loop.txt") << "// /execread loop.txt\r\n";
  aliases().Set("again", {"// /again"});
  events().EditLevel(0).SetEventLines(
      {"ON TEXT:*:#:/trigger text #c $nick $address n=1 $0", "ON JOIN:#:// /trigger join #c $nick $address n=1"});
  struct Case {
    std::string name;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"alias through //", [&] { processor->ExecuteLine(nullptr, "/again"); }},
      {"/execread of itself", [&] { processor->ExecuteLine(nullptr, "/execread loop.txt"); }},
      {"/trigger from a handler", [&] { Raise(irc::kOnText, chan.get(), "bob", "b@h", "hi"); }},
      {"// /trigger from a handler", [&] { Raise(irc::kOnJoin, chan.get(), "bob", "b@h"); }},
  };
  for (const auto& c : cases) {
    view.lines.clear();
    c.run();
    const auto stopped = std::count_if(view.lines.begin(), view.lines.end(), [](const std::string& l) {
      return l.find("Commands nested too deeply") != std::string::npos;
    });
    EXPECT_EQ(stopped, 1) << c.name;
    EXPECT_TRUE(Sent().empty()) << c.name;
  }
}

}  // namespace
