// The session against a real IRC server (ngircd on a free loopback port), a second user on
// a plain socket, and a SOCKS 4 proxy. Names are never looked up: addresses are numeric
// and the resolver is a table.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/categories.h"
#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "irc/server_window.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/ngircd_server.h"
#include "support/socks4_proxy.h"
#include "support/temp_dir.h"
#include "text/byte_string.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::irc;
using namespace torva::text::literals;
using torva::testing::NgircdOptions;
using torva::testing::NgircdServer;
using torva::testing::RawIrcClient;

namespace {

// Keeps every line the window shows, in order, so a test can check what the user would have seen;
// Contains is a substring search over each kept line, so a needle may sit anywhere inside one
// line.
struct Lines : ServerWindowView {
  std::vector<std::string> lines;
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
  bool Contains(std::string_view needle) const {
    for (const auto& l : lines)
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
};

// Hands out the queued answers front first and counts every question, including those asked after
// the queue runs dry, which get std::nullopt, the answer the nick test treats as a cancelled
// prompt.
struct AnswerPrompts : Prompts {
  std::deque<std::optional<std::string>> answers;
  int asked = 0;
  std::optional<std::string> AskLine(std::string_view, std::string_view, std::string_view) override {
    ++asked;
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

class SessionIntegration : public ::testing::Test {
 protected:
  // The initializers follow the member order (loop, then resolver, then layer), so both get a live
  // loop; the local host name is set so the session never needs a real lookup for its own name.
  SessionIntegration() : resolver(loop), layer(loop, resolver) { resolver.SetLocalHostName("client.torva.test"); }

  // The short reconnect base keeps the reconnect test inside its wait, and the fixed alternate
  // nick is the one the nick-in-use tests occupy.
  SessionSettings Settings(std::string entry, std::string nick = "torvauser") {
    SessionSettings s;
    s.connection_entry = std::move(entry);
    s.nick = std::move(nick);
    s.alternate_nick = "torvaalt";
    s.ident = "tv";
    s.real_name = "Torva Tester";
    s.reconnect_base_ms = 100;
    return s;
  }
  // Must run before ConnectOrCancel. The hooks point at the view and prompts members; window is
  // declared after them, so it is destroyed first and never outlives what it points at.
  void Make(SessionSettings s) {
    hooks.view = &view;
    hooks.prompts = &prompts;
    window = std::make_unique<ServerWindow>(loop, NetTransportFactory(layer), std::move(s), hooks);
  }
  // Drives the poll loop until cond holds or ms pass, and returns whether cond held; the default
  // wait is ten seconds.
  bool WaitFor(const std::function<bool()>& cond, int ms = 10000) { return loop.RunUntil(cond, ms); }
  bool WaitLine(std::string_view needle, int ms = 10000) {
    return WaitFor([&] { return view.Contains(needle); }, ms);
  }
  // Other users holding these nicks, registered before the session starts.
  std::vector<std::unique_ptr<RawIrcClient>> OccupyNicks(std::uint16_t port, std::vector<std::string> nicks) {
    // Each holder registers on its own connection. The returned vector keeps them connected, so
    // the nicks stay taken for as long as the test holds it.
    std::vector<std::unique_ptr<RawIrcClient>> holders;
    for (const auto& nick : nicks) {
      holders.push_back(std::make_unique<RawIrcClient>(loop, port));
      EXPECT_TRUE(holders.back()->Register(nick));
    }
    return holders;
  }
  // Builds a "network:host:port" entry on the loopback address, so no name lookup is ever needed.
  static std::string Entry(std::uint16_t port) { return "Test:127.0.0.1:" + std::to_string(port); }

  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  Lines view;
  AnswerPrompts prompts;
  ServerWindow::Hooks hooks;
  std::unique_ptr<ServerWindow> window;
};

// The other user joins first so that it hears both the session's JOIN and its message.
TEST_F(SessionIntegration, RegistersJoinsAndTalksBothWaysInThai) {
  NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  RawIrcClient other(loop, server.port());
  ASSERT_TRUE(other.Register("otheruser"));
  other.Send("JOIN #torva");

  Make(Settings(Entry(server.port())));
  window->ConnectOrCancel();
  ASSERT_TRUE(WaitFor([&] { return window->logged_in(); })) << view.lines.size();
  EXPECT_EQ(window->ServerName(), "irc.torva.test");
  EXPECT_EQ(window->CurrentNick(), "torvauser");

  window->QueueLine("JOIN #torva");
  ASSERT_TRUE(other.WaitFor(":torvauser!~tv@127.0.0.1 JOIN :#torva"));
  // The text mixes cp874 bytes with two raw high bytes; the echo below must match byte for byte,
  // so the session sends them unchanged.
  const std::string thai = text::Cat({"PRIVMSG #torva :", "สวัสดีครับ"_cp874, " \xDB\xFF"});
  window->QueueLine(thai);
  // Matching up to the "\r\n" proves the whole line arrived and not just a prefix of it.
  ASSERT_TRUE(other.WaitFor(":torvauser!~tv@127.0.0.1 " + thai + "\r\n"));

  const std::string reply = text::Cat({"PRIVMSG #torva :", "ขอบคุณ"_cp874});
  other.Send(reply);
  ASSERT_TRUE(WaitLine(":otheruser!~otheruser@127.0.0.1 " + reply));
}

TEST_F(SessionIntegration, QuitCarriesTheLogOffMessageToOthers) {
  NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  RawIrcClient other(loop, server.port());
  ASSERT_TRUE(other.Register("otheruser"));
  other.Send("JOIN #torva");
  auto s = Settings(Entry(server.port()));
  s.options.log_off_message = "Torva says bye";
  Make(s);
  window->ConnectOrCancel();
  ASSERT_TRUE(WaitFor([&] { return window->logged_in(); }));
  window->QueueLine("JOIN #torva");
  ASSERT_TRUE(other.WaitFor(" JOIN :#torva"));
  window->UserDisconnect();
  // The socket is gone as soon as UserDisconnect returns, before the loop runs again.
  EXPECT_FALSE(window->has_socket());
  // The server quotes the reason it passes on.
  ASSERT_TRUE(other.WaitFor(" QUIT :")) << other.received();
  EXPECT_NE(other.received().find("Torva says bye"), std::string::npos);
}

TEST_F(SessionIntegration, ServerPingIsAnswered) {
  NgircdOptions o;
  // A short server ping time-out, so a client that failed to answer would be dropped within the
  // test's waits.
  o.ping_timeout = 3;
  NgircdServer server(o);
  ASSERT_TRUE(server.running()) << server.error();
  Make(Settings(Entry(server.port())));
  window->ConnectOrCancel();
  ASSERT_TRUE(WaitFor([&] { return window->logged_in(); }));
  ASSERT_TRUE(WaitLine("*** PING, PONG ***", 20000));
  // Still connected well after the server's ping time-out would have closed a silent client.
  loop.RunFor(2000);
  EXPECT_TRUE(window->connected());
}

TEST_F(SessionIntegration, NoMessageOfTheDayStillLogsIn) {
  NgircdOptions o;
  // With no message of the day the server replies 422 instead, and the session must still count
  // itself as logged in.
  o.motd.clear();
  NgircdServer server(o);
  ASSERT_TRUE(server.running()) << server.error();
  Make(Settings(Entry(server.port())));
  window->ConnectOrCancel();
  ASSERT_TRUE(WaitFor([&] { return window->logged_in(); }));
  EXPECT_TRUE(view.Contains(" 422 torvauser "));
  EXPECT_TRUE(view.Contains("คุณได้เชื่อมต่อเรียบร้อยแล้ว"_cp874));
}

TEST_F(SessionIntegration, NickInUseTriesTheAlternateThenAsksAndCancelDisconnects) {
  NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  // Both the main and the alternate nick are taken, so the session has to fall through to the
  // prompt.
  auto holders = OccupyNicks(server.port(), {"torvauser", "torvaalt"});
  Make(Settings(Entry(server.port())));
  window->ConnectOrCancel();
  // The prompt queue is empty, so AskLine returns std::nullopt; the wait ends once that answer has
  // also closed the socket.
  ASSERT_TRUE(WaitFor([&] { return prompts.asked > 0 && !window->has_socket(); }));
  EXPECT_TRUE(view.Contains("ชื่อหลักมีคนใช้แล้วชื่อจะเปลี่ยนไปใช้ชื่อสำรอง:"_cp874));
  EXPECT_EQ(prompts.asked, 1);
  EXPECT_FALSE(window->has_socket());  // the prompt was cancelled
  EXPECT_FALSE(window->logged_in());
}

TEST_F(SessionIntegration, NickInUseWithANewNickFromThePrompt) {
  NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  auto holders = OccupyNicks(server.port(), {"torvauser", "torvaalt"});
  // A single answer queued; the nick it gives is the one the session ends up with.
  prompts.answers.push_back(std::string("torvathird"));
  Make(Settings(Entry(server.port())));
  window->ConnectOrCancel();
  ASSERT_TRUE(WaitFor([&] { return window->logged_in(); }));
  EXPECT_EQ(window->CurrentNick(), "torvathird");
}

TEST_F(SessionIntegration, RefusedFirstPortRotatesToTheSecond) {
  NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  // A port that is free has nothing listening on it, so connecting there is refused; it comes
  // first in the comma list, ahead of the real server port.
  const std::uint16_t closed = torva::testing::PickFreeLoopbackPort();
  Make(Settings("Test:127.0.0.1:" + std::to_string(closed) + "," + std::to_string(server.port())));
  window->ConnectOrCancel();
  ASSERT_TRUE(WaitFor([&] { return window->logged_in(); }));
  EXPECT_TRUE(view.Contains("Error 10061 (Connection refused) connecting")) << ::testing::PrintToString(view.lines);
  // CurrentPort reports the port from the list that actually connected.
  EXPECT_EQ(window->CurrentPort(), std::to_string(server.port()));
}

TEST_F(SessionIntegration, KilledServerIsReconnectedAndChannelsRejoined) {
  NgircdOptions o;
  // Held in a unique_ptr so the server can be destroyed mid-test and started again on the same
  // port.
  auto server = std::make_unique<NgircdServer>(o);
  ASSERT_TRUE(server->running()) << server->error();
  const std::uint16_t port = server->port();
  auto s = Settings(Entry(port));
  s.options.auto_reconnect = true;
  Make(s);
  // The least a window needs for the session to treat it as channel #torva; once it is registered
  // with AddWindow, the session joins it again after reconnecting.
  struct Channel : SessionWindow {
    std::string Name() const override { return "#torva"; }
    bool IsChannel() const override { return true; }
    void AddLine(std::string_view) override {}
    void Close() override {}
  };
  window->ConnectOrCancel();
  ASSERT_TRUE(WaitFor([&] { return window->logged_in(); }));
  window->QueueLine("JOIN #torva");
  window->AddWindow(std::make_shared<Channel>());

  server.reset();  // the server dies
  ASSERT_TRUE(WaitFor([&] { return !window->logged_in(); })) << ::testing::PrintToString(view.lines);
  // Pins the new server to the old port so the session's unchanged entry reaches it.
  o.port = port;
  server = std::make_unique<NgircdServer>(o);
  ASSERT_TRUE(server->running()) << server->error();
  // The watcher is in the channel before the session gets back, so it hears the JOIN the session
  // repeats.
  RawIrcClient watcher(loop, port);
  ASSERT_TRUE(watcher.Register("watcher"));
  watcher.Send("JOIN #torva");
  // Twenty seconds leaves room for the reconnect delay on top of registering.
  ASSERT_TRUE(WaitFor([&] { return window->logged_in(); }, 20000));
  ASSERT_TRUE(watcher.WaitFor(":torvauser!~tv@127.0.0.1 JOIN :#torva"));
}

TEST_F(SessionIntegration, ThroughSocks4ProxyGrantedAndRefused) {
  NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  {
    // The proxy answers every request with code 90, the code whose reply text is "SOCKS request
    // granted".
    torva::testing::Socks4Proxy proxy(90);
    auto s = Settings(Entry(server.port()));
    s.socks.enabled = true;
    s.socks.socks_host = "127.0.0.1";
    s.socks.socks_port = std::to_string(proxy.port());
    s.socks.userid = "tvuser";
    Make(s);
    window->ConnectOrCancel();
    ASSERT_TRUE(WaitFor([&] { return window->logged_in(); }));
    EXPECT_TRUE(view.Contains("Requesting SOCKS connection to 127.0.0.1"));
    EXPECT_TRUE(view.Contains("SOCKS request granted"));
    const auto req = proxy.last_request();
    EXPECT_EQ(req.version, 4);
    EXPECT_EQ(req.command, 1);
    EXPECT_EQ(req.port, server.port());
    EXPECT_EQ(req.address, 0x7F000001u);
    EXPECT_EQ(req.user_id, "tvuser");
    window->UserDisconnect();
  }
  {
    // A TLS port ("+port") asks the proxy for the port itself, not for the fall-back.
    torva::testing::Socks4Proxy proxy(90);
    // The '+' before the port marks it as a TLS port.
    auto s = Settings("Test:127.0.0.1:+" + std::to_string(server.port()));
    s.socks.enabled = true;
    s.socks.socks_host = "127.0.0.1";
    s.socks.socks_port = std::to_string(proxy.port());
    view.lines.clear();
    Make(s);
    window->ConnectOrCancel();
    // Only the request the proxy received is checked here; the test does not wait for the login.
    ASSERT_TRUE(WaitFor([&] { return proxy.requests() == 1; }));
    EXPECT_EQ(proxy.last_request().port, server.port());
    window->UserDisconnect();
  }
  {
    // Code 91, the reply whose text is "SOCKS request rejected or failed".
    torva::testing::Socks4Proxy proxy(91);
    auto s = Settings(Entry(server.port()));
    s.socks.enabled = true;
    s.socks.socks_host = "127.0.0.1";
    s.socks.socks_port = std::to_string(proxy.port());
    view.lines.clear();
    Make(s);
    window->ConnectOrCancel();
    ASSERT_TRUE(WaitLine("SOCKS request rejected or failed"));
    EXPECT_FALSE(window->has_socket());
    // After the refusal the session is neither connected nor trying again.
    EXPECT_FALSE(window->active());
  }
}

}  // namespace

namespace {

TEST_F(SessionIntegration, AfterConnectCommandsRunUpToTheFirstGap) {
  NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::testing::TempDir dir;
  // Lines auto1, auto2 and auto4 exist, but auto3 does not, while autoCount says 4.
  dir.Write("p.ini", "[AutoExec]\r\nauto1=/JOIN #one\r\nauto2=/JOIN #two\r\nauto4=/JOIN #four\r\nautoCount=4\r\n");
  RawIrcClient watcher(loop, server.port());
  ASSERT_TRUE(watcher.Register("watcher"));
  // The watcher joins all three channels first and waits for the last echo, so it can see any JOIN
  // the session makes.
  watcher.Send("JOIN #one,#two,#four");
  ASSERT_TRUE(watcher.WaitFor(" JOIN :#four"));
  auto s = Settings(Entry(server.port()));
  s.profile = dir.path() / "p.ini";
  Make(s);
  window->ConnectOrCancel();
  // Once the JOIN for #two arrives, the JOIN for #one is looked for in what the watcher has
  // already received.
  ASSERT_TRUE(watcher.WaitFor(":torvauser!~tv@127.0.0.1 JOIN :#two"));
  EXPECT_NE(watcher.received().find(":torvauser!~tv@127.0.0.1 JOIN :#one"), std::string::npos);
  // The gap at auto3 ends the list: #four is never joined. A later line shows the session
  // is past the after-connect commands.
  window->QueueLine("PRIVMSG #two :done");
  // Lines leave in the order they are queued, so a JOIN for #four would have reached the watcher
  // before this message.
  ASSERT_TRUE(watcher.WaitFor("PRIVMSG #two :done"));
  EXPECT_EQ(watcher.received().find(":torvauser!~tv@127.0.0.1 JOIN :#four"), std::string::npos);
}

}  // namespace
