// The user's events and aliases as a connection uses them: its profile's files are loaded
// when it opens and shared with the other connections naming them, and against a real
// server (ngircd), other users' channel messages run the lines of their levels.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/manual_loop.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"
#include "windows/connection.h"
#include "windows/window_fixture.h"

namespace torva::windows {
namespace {

using testing::RecordingServerView;
using testing::RecordingView;

struct Views final : ConnectionViews {
  RecordingServerView server;
  std::map<std::string, RecordingView> windows;
  irc::ServerWindowView* ServerTextView() override { return &server; }
  MessageWindowView* CreateWindowView(WindowKind, std::string_view name) override {
    return &windows[std::string(name)];
  }
};

void Write(const std::filesystem::path& path, std::string_view bytes) { std::ofstream(path) << bytes; }

TEST(ConnectionFilesTest, ConnectionsLoadTheirProfilesFilesAndShareThem) {
  torva::testing::TempDir home;
  Write(home.path() / "aliases.taf", "HI:/define said= $+ $1\r\n");
  Write(home.path() / "Shared.TAF", "HI:/define said=shared $1\r\n");
  Write(home.path() / "p1.ini", "[Main]\r\nAliases=shared.taf\r\n");
  Write(home.path() / "p2.ini", "[Main]\r\nAliases=SHARED.taf\r\nEvents=own.ini\r\n");
  torva::testing::ManualLoop loop;
  std::vector<std::string> messages;
  Views v1, v2, v3;  // they outlive the connections that show in them
  ConnectionList list({.loop = loop,
                       .transports = [] { return nullptr; },
                       .data_dir = platform::DataDir(home.path()),
                       .file_messages = [&](std::string_view m) { messages.emplace_back(m); }});
  const auto open = [&](const char* profile, Views& views) -> Connection& {
    irc::SessionSettings s;
    s.nick = "me";
    if (profile) s.profile = home.path() / profile;
    return list.Open(std::move(s), views);
  };
  Connection& one = open("p1.ini", v1);
  Connection& two = open("p2.ini", v2);
  Connection& plain = open(nullptr, v3);  // no profile: the default files
  EXPECT_EQ(one.files().aliases(), two.files().aliases());
  EXPECT_NE(one.files().events(), two.files().events());
  EXPECT_EQ(one.files().events(), plain.files().events());
  EXPECT_EQ(one.server().events(), &one.script().events());

  // The aliases of the profile's file run, and saving from an editor reaches them.
  one.TypeServerInput("/hi there");
  EXPECT_EQ(*one.script().user_variables().Find("said"), "shared there");
  plain.TypeServerInput("/hi you");
  EXPECT_EQ(*plain.script().user_variables().Find("said"), "you");
  Write(home.path() / "Shared.TAF", "HI:/define said=saved $1\r\n");
  list.script_files().RebindAfterSave(script::ScriptFileKind::kAliases, home.path() / "p1.ini",
                                      one.files().alias_path(), one.files().alias_path());
  two.TypeServerInput("/hi again");
  EXPECT_EQ(*two.script().user_variables().Find("said"), "saved again");
  EXPECT_TRUE(messages.empty());
}

// ---- against a real server ----------------------------------------------------------------

class EventsAgainstServer : public ::testing::Test {
 protected:
  EventsAgainstServer() : resolver(loop), layer(loop, resolver) {}

  void SetUp() override {
    ASSERT_TRUE(server.running()) << server.error();
    // alice connects from 127.0.0.2 (level friends), bob from 127.0.0.3 (level ops, higher).
    Write(home.path() / "events.ini",
          "[Levels]\r\nEnabled=1\r\nCount=2\r\nLevel1=friends\r\nLevel2=ops\r\n"
          "[friends]\r\nUserCount=1\r\nUser1=*!*@127.0.0.2\r\nEventCount=6\r\n"
          "Event1=ON TEXT:*hello*:#:/msg # hi $nick:-\r\n"
          "Event2==ON TEXT:own*:#:/msg # own $nick\r\n"
          "Event3=+ON TEXT:listed*:#:/msg # listed $nick\r\n"
          "Event4=@ON TEXT:op*:#:/msg # op $nick\r\n"
          "Event5=VERSION:/notice $nick custom version:-\r\n"
          "Event6=ON CTCPREPLY:PING*:/msg #ev reply $nick $0\r\n"
          "[ops]\r\nUserCount=1\r\nUser1=*!*@127.0.0.3\r\n");
    list = std::make_unique<ConnectionList>(ProgramServices{
        .loop = loop, .transports = irc::NetTransportFactory(layer), .data_dir = platform::DataDir(home.path())});
    irc::SessionSettings s;
    s.connection_entry = "Test:127.0.0.1:" + std::to_string(server.port());
    s.nick = "bot";
    me = &list->Open(std::move(s), views);
    me->server().ConnectOrCancel();
    ASSERT_TRUE(loop.RunUntil([&] { return me->server().logged_in(); }, 10000));
    me->TypeServerInput("/join #ev");
    ASSERT_TRUE(loop.RunUntil([&] { return me->server().FindWindow("#ev", false) != nullptr; }, 10000));
    alice = User("alice", "127.0.0.2");
    bob = User("bob", "127.0.0.3");
    ASSERT_TRUE(loop.RunUntil([&] { return channel().members().size() == 3; }, 10000));
  }

  std::unique_ptr<torva::testing::RawIrcClient> User(const std::string& nick, const char* from) {
    auto u = std::make_unique<torva::testing::RawIrcClient>(loop, server.port(), from);
    EXPECT_TRUE(u->ok());
    EXPECT_TRUE(u->Register(nick));
    u->Send("JOIN #ev");
    EXPECT_TRUE(u->WaitFor(" JOIN :#ev"));
    return u;
  }
  MessageWindow& channel() { return *dynamic_cast<MessageWindow*>(me->server().FindWindow("#ev", false)); }
  // What bot said in the channel, as a user there receives it, from `from` on.
  std::vector<std::string> Replies(std::size_t from = 0) {
    std::vector<std::string> said;
    const std::string& r = bob->received();
    const std::string mark = " PRIVMSG #ev :";
    for (std::size_t at = r.find(":bot!", from); at != std::string::npos; at = r.find(":bot!", at + 1)) {
      const std::size_t m = r.find(mark, at), end = r.find("\r\n", at);
      if (m != std::string::npos && m < end) said.push_back(r.substr(m + mark.size(), end - m - mark.size()));
    }
    return said;
  }
  // Each user says a line in turn; then alice says "own" so that everything before it has
  // been answered once her answer is seen.
  std::vector<std::string> Say(std::vector<std::pair<torva::testing::RawIrcClient*, std::string>> lines) {
    const std::size_t from = bob->received().size();
    for (auto& [who, text] : lines) who->Send("PRIVMSG #ev :" + text);
    alice->Send("PRIVMSG #ev :own sync");
    EXPECT_TRUE(loop.RunUntil(
        [&] { return bob->received().find(":bot!~torva@127.0.0.1 PRIVMSG #ev :own alice", from) != std::string::npos; },
        10000));
    auto said = Replies(from);
    EXPECT_FALSE(said.empty());
    if (!said.empty()) said.pop_back();  // the answer to "own sync"
    return said;
  }

  torva::testing::NgircdServer server;
  torva::testing::TempDir home;
  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  Views views;
  std::unique_ptr<ConnectionList> list;
  Connection* me = nullptr;
  std::unique_ptr<torva::testing::RawIrcClient> alice, bob;
};

TEST_F(EventsAgainstServer, AMatchingChannelMessageIsAnsweredAndItsLineSuppressed) {
  alice->Send("PRIVMSG #ev :well hello bot");
  ASSERT_TRUE(bob->WaitFor(":bot!~torva@127.0.0.1 PRIVMSG #ev :hi alice\r\n", 10000)) << bob->received();
  alice->Send("PRIVMSG #ev :own words");
  ASSERT_TRUE(bob->WaitFor(":bot!~torva@127.0.0.1 PRIVMSG #ev :own alice\r\n", 10000));
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        const auto& lines = views.windows["#ev"].lines;
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("<alice> own words") != std::string::npos; });
      },
      10000));
  // ":-" kept the first message off the screen; the second, without it, is shown.
  for (const auto& l : views.windows["#ev"].lines) EXPECT_EQ(l.find("hello bot"), std::string::npos) << l;
}

TEST_F(EventsAgainstServer, LevelPrefixesDecideWhoFiresALine) {
  // "=": only users whose own level is the line's (bob's level is ops, above friends).
  EXPECT_EQ(Say({{bob.get(), "own bob"}}), std::vector<std::string>{});
  // "+": own level, or listed in the line's level.
  EXPECT_EQ(Say({{bob.get(), "listed"}, {alice.get(), "listed"}}), std::vector<std::string>{"listed alice"});
  me->TypeServerInput("/adduser -q friends bob!~bob@127.0.0.3 3");
  EXPECT_EQ(Say({{bob.get(), "listed"}}), std::vector<std::string>{"listed bob"});
  // "@": only while the user of this program is an operator in the channel.
  EXPECT_EQ(Say({{alice.get(), "op"}}), std::vector<std::string>{"op alice"});
  me->TypeServerInput("/mode #ev -o bot");
  ASSERT_TRUE(alice->WaitFor(" MODE #ev -o bot"));
  ASSERT_TRUE(loop.RunUntil([&] { return !channel().we_are_op(); }, 10000));
  EXPECT_EQ(Say({{alice.get(), "op"}}), std::vector<std::string>{});
  // The added entry reached the events file.
  std::ifstream in(home.path() / "events.ini", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("*!*@127.0.0.3"), saved.rfind("*!*@127.0.0.3"));  // in both levels now
}

TEST_F(EventsAgainstServer, CtcpQueriesAndRepliesRunTheirLines) {
  // A query's word runs its line; ":-" keeps the usual answer back.
  alice->Send("PRIVMSG bot :\x01VERSION\x01");
  alice->Send("PRIVMSG bot :\x01TIME\x01");
  ASSERT_TRUE(alice->WaitFor(":bot!~torva@127.0.0.1 NOTICE alice :\x01TIME ", 10000)) << alice->received();
  EXPECT_NE(alice->received().find(":bot!~torva@127.0.0.1 NOTICE alice :custom version\r\n"), std::string::npos);
  EXPECT_EQ(alice->received().find("\x01VERSION"), std::string::npos);
  // A reply runs ON CTCPREPLY with the reply as its text, which stays text.
  alice->Send("NOTICE bot :\x01PING $me %1 a|/quit \\13\x01");
  EXPECT_EQ(Say({}), std::vector<std::string>{"reply alice PING $me %1 a|/quit \\13"});
}

}  // namespace
}  // namespace torva::windows
