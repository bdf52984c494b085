// The control service's topics answered from whole connections, one of them joined to a
// real server with a real user beside it: window ids, the replies of each topic, the
// error texts, and commands poked into server and channel windows.

#include "windows/control_service.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "platform/data_dir.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"
#include "windows/connection.h"
#include "windows/window_fixture.h"

namespace torva::windows {
namespace {

using RecordingViews = testing::RecordingConnectionViews;

// The selected tab: a window of one connection, or the connection's server window.
struct TabFrame final : FrameView {
  // The connection whose tab is selected; while it is null, or points at another connection,
  // ActiveWindow finds nothing, which is how the test shows "active" naming no window.
  Connection* connection = nullptr;
  std::string window;  // empty: the server window
  // The out flag is set to false first, so every early return leaves it defined. A null result
  // with the flag true means the server window; a null result with the flag false means no window
  // at all.
  irc::SessionWindow* ActiveWindow(Connection& c, bool* is_server) override {
    *is_server = false;
    // Compared by address: a closed connection, or any connection other than the selected one, has
    // no active window.
    if (&c != connection) return nullptr;
    if (window.empty()) {
      *is_server = true;
      return nullptr;
    }
    return c.server().FindWindow(window, false);
  }
};

// One connection is logged in to a real server and has joined #torva with mode +t, a topic and bob
// as the second member, plus a query window from bob. A second connection, "idle", never connects,
// so it answers as number 2 with no channels.
class ControlTopicsTest : public ::testing::Test {
 protected:
  // resolver and layer take the loop by reference; members are built in declaration order, and
  // loop is declared before both.
  ControlTopicsTest() : resolver(loop), layer(loop, resolver) {}

  void SetUp() override {
    // An ASSERT in SetUp ends the test when the test server could not be started.
    ASSERT_TRUE(server.running()) << server.error();
    list = std::make_unique<ConnectionList>(ProgramServices{.loop = loop,
                                                            .transports = irc::NetTransportFactory(layer),
                                                            .data_dir = platform::DataDir(home.path()),
                                                            .frame = &frame});
    irc::SessionSettings s;
    s.connection_entry = "Test:127.0.0.1:" + std::to_string(server.port());
    s.nick = "alice";
    // IRC_PROFILE is expected to answer this path for window id 1.
    s.profile = home.path() / "alice.ini";
    me = &list->Open(std::move(s), views);
    irc::SessionSettings idle;
    idle.nick = "idle";
    // Opened second, so its number is 2; the tests rely on that order.
    other = &list->Open(std::move(idle), other_views);  // never connects
    me->server().ConnectOrCancel();
    ASSERT_TRUE(loop.RunUntil([&] { return me->server().logged_in(); }, 10000));
    me->TypeServerInput("/join #torva");
    ASSERT_TRUE(loop.RunUntil([&] { return me->server().FindWindow("#torva", false) != nullptr; }, 10000));
    me->TypeServerInput("/mode #torva +t");
    // The mode text is read later to build the expected IRC_TAGINFO reply, so the wait for it
    // comes first.
    ASSERT_TRUE(loop.RunUntil([&] { return !channel().modes().ModeText().empty(); }, 10000));
    // The comma in the topic shows that IRC_TAGINFO joins fields with commas without escaping
    // them. The topic is waited for at the next check.
    me->TypeServerInput("/topic #torva the topic, with a comma");
    bob = std::make_unique<torva::testing::RawIrcClient>(loop, server.port(), "127.0.0.3");
    ASSERT_TRUE(bob->ok());
    ASSERT_TRUE(bob->Register("bob"));
    bob->Send("JOIN #torva");
    // This wait also covers the topic sent above, so both members and the topic are known before
    // any test runs.
    ASSERT_TRUE(loop.RunUntil([&] { return channel().members().size() == 2 && !channel().topic().empty(); }, 10000));
    bob->Send("PRIVMSG alice :hello there");
    // The private message opens a query window named bob, which the IRC_MEMBERS and IRC_TAGINFO
    // cases look up.
    ASSERT_TRUE(loop.RunUntil([&] { return me->server().FindWindow("bob", false) != nullptr; }, 10000));
  }

  // Dereferences without a check, so it is only valid once SetUp's join has made the #torva
  // window.
  MessageWindow& channel() { return *dynamic_cast<MessageWindow*>(me->server().FindWindow("#torva", false)); }
  // A null reply becomes "(no data)", so the table can tell a missing reply from an empty one such
  // as IRC_CHANNELS for connection 2.
  std::string Ask(std::string_view topic, std::string_view item) {
    auto reply = topics->Request(topic, item);
    return reply ? *reply : "(no data)";
  }

  torva::testing::NgircdServer server;
  torva::testing::TempDir home;
  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  TabFrame frame;
  RecordingViews views, other_views;
  std::unique_ptr<ConnectionList> list;
  Connection* me = nullptr;
  Connection* other = nullptr;
  std::unique_ptr<torva::testing::RawIrcClient> bob;
  std::unique_ptr<ControlTopics> topics = nullptr;
};

TEST_F(ControlTopicsTest, EveryTopicAnswersFromTheConnections) {
  // Made after SetUp, so it sees both connections.
  topics = std::make_unique<ControlTopics>(*list);
  frame.connection = me;
  frame.window = "#torva";  // a channel window is selected
  ASSERT_EQ(me->number(), 1);
  ASSERT_EQ(other->number(), 2);
  const irc::ServerWindow& s = me->server();
  const std::string modes = channel().modes().ModeText();
  ASSERT_FALSE(modes.empty());
  struct Case {
    std::string topic, item, reply;
  };
  // Window ids may carry spaces or be "active" or a quoted empty string. IRC_TAGINFO begins with
  // the window's class: 0 for a server, 1 for a channel, 2 for a query.
  const std::vector<Case> cases = {
      {"IRC_VERSION", "", "TorvaDDE 1.0"},
      {"irc_nickname", "1", "alice"},  // topic names in any case
      {"IRC_NICKNAME", " 2 ", "idle"},
      {"IRC_NICKNAME", "active", "alice"},  // the selected channel's server window
      {"IRC_NICKNAME", "\"\"", "alice"},
      {"IRC_NICKNAME", "3", "DDEERR: Invalid Window Id"},
      {"IRC_NICKNAME", "", "DDEERR: Invalid Window Id"},
      {"IRC_NICKNAME", "one", "DDEERR: Invalid Window Id"},
      {"IRC_CONNECTED", "1", "1"},
      {"IRC_CONNECTED", "2", "0"},
      {"IRC_LISTTAGS", "", "2,1"},  // newest first
      {"IRC_CHANNELS", "1", "#torva"},
      {"IRC_CHANNELS", "2", ""},
      {"IRC_MEMBERS", "1,#torva", "@alice bob"},
      {"IRC_MEMBERS", "1, bob", "bob"},  // a query answers with its name
      {"IRC_MEMBERS", "1", "DDEERR: Invalid function for window class"},
      {"IRC_MEMBERS", "active", "DDEERR: Invalid function for window class"},
      {"IRC_MEMBERS", "1,#elsewhere", "DDEERR: No such nick/channel"},
      {"IRC_MEMBERS", "9,#torva", "DDEERR: Invalid Window Id"},
      {"IRC_PROFILE", "1", (home.path() / "alice.ini").string()},
      {"IRC_TAGINFO", "1", "0,127.0.0.1,alice," + s.EncodeUserMode() + "," + s.NetworkName()},
      {"IRC_TAGINFO", "1,#torva", "1,#torva,alice," + modes + ",the topic, with a comma"},
      {"IRC_TAGINFO", "1,BOB", "2,alice,bob,,"},
      {"IRC_TAGINFO", "1,nobody", "DDEERR: No such nick/channel"},
      {"IRC_VARIABLE", "1,ME", "alice"},
      {"IRC_VARIABLE", "2,me", "idle"},
      {"IRC_VARIABLE", "1,TOPIC", ""},  // the server window has no topic
      {"IRC_VARIABLE", "1,nosuch", "DDEERR: Undefined variable (nosuch)"},
      {"IRC_CHANVARIABLE", "1,#torva,TOPIC", "the topic, with a comma"},
      {"IRC_CHANVARIABLE", "1,#torva,MEMBERS", "2"},
      {"IRC_CHANVARIABLE", "1,#torva,nosuch", "DDEERR: Undefined variable (nosuch)"},
      {"IRC_CHANVARIABLE", "1,#gone,ME", "DDEERR: No such nick/channel"},
      {"IRC_LOCALPORT", "1", "(no data)"},
      {"IRC_SERVERPORT", "1", "(no data)"},
      {"IRC_COMMAND", "1", "(no data)"},
  };
  // On failure, the topic and item are streamed so the failing case can be found.
  for (const Case& c : cases) EXPECT_EQ(Ask(c.topic, c.item), c.reply) << c.topic << " " << c.item;
  EXPECT_EQ(Ask("IRC_EXENAME", ""), platform::OwnExecutablePath().string());
  EXPECT_FALSE(topics->Serves("IRC_NOTHING"));
  EXPECT_TRUE(topics->Serves("irc_version"));
  EXPECT_EQ(topics->Topics().size(), 14u);
  EXPECT_EQ(topics->Topics().front(), "IRC_CHANNELS");
  EXPECT_EQ(topics->Topics().back(), "IRC_VERSION");

  // No tab selected, or the selected connection closed: "active" names no window.
  frame.connection = nullptr;
  EXPECT_EQ(Ask("IRC_NICKNAME", "active"), "DDEERR: Invalid Window Id");
  frame.connection = other;
  frame.window.clear();
  EXPECT_EQ(Ask("IRC_NICKNAME", "active"), "idle");
  // After the close, id 2 is invalid and IRC_LISTTAGS lists only 1.
  list->Close(*other);
  EXPECT_EQ(Ask("IRC_NICKNAME", "active"), "DDEERR: Invalid Window Id");
  EXPECT_EQ(Ask("IRC_NICKNAME", "2"), "DDEERR: Invalid Window Id");
  EXPECT_EQ(Ask("IRC_LISTTAGS", ""), "1");
}

TEST_F(ControlTopicsTest, PokedCommandsRunAsTypedInTheirWindow) {
  topics = std::make_unique<ControlTopics>(*list);
  // Into the server window: its command processor runs each line.
  EXPECT_TRUE(topics->Poke("IRC_COMMAND", "1", std::string("/join #second\r\n/msg bob two words") + '\0' + "junk"));
  ASSERT_TRUE(loop.RunUntil([&] { return me->server().FindWindow("#second", false) != nullptr; }, 10000));
  EXPECT_TRUE(bob->WaitFor(":alice!~torva@127.0.0.1 PRIVMSG bob :two words\r\n")) << bob->received();

  // Into the selected channel window: plain text is said there. A value the line fills in
  // from the server (the topic, set by another user) stays one message, whatever it holds.
  me->TypeServerInput("/mode #torva +o bob");
  ASSERT_TRUE(bob->WaitFor("MODE #torva +o bob")) << bob->received();
  // The topic holds text that looks like a command separator and a part command.
  bob->Send("TOPIC #torva :a | /part #torva");
  ASSERT_TRUE(loop.RunUntil([&] { return channel().topic() == "a | /part #torva"; }, 10000));
  frame.connection = me;
  frame.window = "#torva";
  // The topic name is lower case here. The second line's $topic is filled in from the server's
  // topic.
  EXPECT_TRUE(topics->Poke("irc_command", "active", "hello from outside\n//msg #torva $topic"));
  EXPECT_TRUE(bob->WaitFor(":alice!~torva@127.0.0.1 PRIVMSG #torva :hello from outside\r\n")) << bob->received();
  // The whole topic arrives as one message body; the next two checks show no part took place.
  EXPECT_TRUE(bob->WaitFor("#torva a | /part #torva\r\n")) << bob->received();
  EXPECT_FALSE(channel().closed());
  EXPECT_EQ(bob->received().find("PART #torva"), std::string::npos);

  // Pokes nobody takes.
  EXPECT_FALSE(topics->Poke("IRC_COMMAND", "7", "/join #never"));
  EXPECT_FALSE(topics->Poke("IRC_NICKNAME", "1", "/join #never"));
  frame.connection = nullptr;
  EXPECT_FALSE(topics->Poke("IRC_COMMAND", "active", "/join #never"));
  // Execute refuses IRC_COMMAND.
  EXPECT_FALSE(topics->Execute("IRC_COMMAND", "/join #never"));
  // The result is ignored: this only gives a wrongly run join up to 300 ms to show up before the
  // check below.
  loop.RunUntil([&] { return me->server().FindWindow("#never", false) != nullptr; }, 300);
  EXPECT_EQ(me->server().FindWindow("#never", false), nullptr);
}

}  // namespace
}  // namespace torva::windows
