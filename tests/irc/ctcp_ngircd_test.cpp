// CTCP against a real server (ngircd on a free loopback port): other users on plain
// sockets ask and get the answers byte for byte, our PING comes back as a round trip, and
// two flooding hosts are answered once each while a third is answered as usual.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "irc/command_processor.h"
#include "irc/ctcp.h"
#include "irc/dispatch_fixture.h"
#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "irc/version.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/ngircd_server.h"

using namespace torva;
using namespace torva::irc;
using torva::testing::NgircdServer;
using torva::testing::RawIrcClient;

namespace {

constexpr std::string_view kTimeText = "Sat Jun 01 12:00:00 2024";

class CtcpNgircd : public ::testing::Test {
 protected:
  CtcpNgircd() : resolver(loop), layer(loop, resolver) { resolver.SetLocalHostName("client.torva.test"); }

  // `flood_guard`: the profile's CTCPControl, with a flood rate of one second.
  void Start(bool flood_guard, std::size_t answer_limit = 3) {
    ASSERT_TRUE(ngircd.running()) << ngircd.error();
    SessionSettings s;
    s.connection_entry = "Test:127.0.0.1:" + std::to_string(ngircd.port());
    s.nick = "torva";
    s.ident = "tv";
    s.real_name = "Torva Tester";
    s.options.ctcp_finger = "Reading the logs";
    s.options.enable_ctcp_control = flood_guard;
    s.options.ctcp_flood_rate = 1000;
    CtcpSetup cs;
    cs.local_time_text = [] { return std::string(kTimeText); };
    cs.answer_limit = answer_limit;
    ctcp = std::make_unique<CtcpHandler>(std::move(cs));
    DispatchSetup setup;
    setup.host = &host;
    setup.ctcp = ctcp.get();
    dispatcher = std::make_unique<ServerDispatcher>(std::move(setup));
    hooks.view = &view;
    hooks.dispatcher = dispatcher.get();
    window = std::make_unique<ServerWindow>(loop, NetTransportFactory(layer), std::move(s), hooks);
    host.server = window.get();
    processor = std::make_unique<CommandProcessor>(*window);
    processor->Install();
    ctcp->Attach(*window);
    window->ConnectOrCancel();
    ASSERT_TRUE(loop.RunUntil([&] { return window->logged_in(); }, 10000));
  }
  bool WaitShown(const std::regex& pattern) {
    return loop.RunUntil(
        [&] {
          return std::any_of(view.lines.begin(), view.lines.end(),
                             [&](const std::string& l) { return std::regex_search(l, pattern); });
        },
        10000);
  }
  long Shown(std::string_view needle) const {
    return std::count_if(view.lines.begin(), view.lines.end(),
                         [&](const std::string& l) { return l.find(needle) != std::string::npos; });
  }
  bool WaitCall(std::string_view call) {
    return loop.RunUntil([&] { return std::find(host.calls.begin(), host.calls.end(), call) != host.calls.end(); },
                         10000);
  }
  std::unique_ptr<RawIrcClient> User(const std::string& nick, const char* source = nullptr) {
    auto u = std::make_unique<RawIrcClient>(loop, ngircd.port(), source);
    EXPECT_TRUE(u->ok());
    EXPECT_TRUE(u->Register(nick));
    return u;
  }
  static long Count(const std::string& hay, const std::string& needle) {
    long n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }

  NgircdServer ngircd;
  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  torva::testing::DispatchLines view;
  torva::testing::RecordingHost host;
  ServerWindow::Hooks hooks;
  std::unique_ptr<CtcpHandler> ctcp;
  std::unique_ptr<ServerDispatcher> dispatcher;
  std::unique_ptr<ServerWindow> window;
  std::unique_ptr<CommandProcessor> processor;
};

TEST_F(CtcpNgircd, AnotherUserGetsTheAnswersByteForByte) {
  // The answer budget is the virtual-clock tests' subject: here every answer may leave.
  Start(false, 100);
  processor->ServerInput("/join #ctcp");
  ASSERT_TRUE(WaitCall("members #ctcp"));
  auto asker = User("asker");
  asker->Send("JOIN #ctcp");
  ASSERT_TRUE(asker->WaitFor(" 366 asker #ctcp "));

  const std::string from = ":torva!~tv@127.0.0.1 NOTICE asker :\x01";
  struct Case {
    std::string query, answer;
  } cases[] = {
      {"VERSION", "VERSION TORVAXP:WIN 9x/ME/NT/XP/:1.1 (build " + std::string(BuildVersion()) + ") "},
      {"PING 1717243200 42", "PING 1717243200 42"},
      {"TIME", "TIME " + std::string(kTimeText)},
      {"CLIENTINFO", "CLIENTINFO TORVAXP Desktop Edition Powered By the Torva developers"},
      {"USERINFO", "USERINFO Torva Tester"},
      {"FINGER", "FINGER Reading the logs"},
  };
  int n = 0;
  for (const char* target : {"torva", "#ctcp"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.query + " to " + target);
      // A word nobody knows first: it gets no answer, so the next answer is the only one.
      asker->Send(std::string("PRIVMSG ") + target + " :\x01XYZZY " + std::to_string(++n) + "\x01");
      asker->Send(std::string("PRIVMSG ") + target + " :\x01" + c.query + "\x01");
      // The same answer comes for the query to the channel as for the private one.
      const std::string expected = from + c.answer + "\x01\r\n";
      const long times = target == std::string("torva") ? 1 : 2;
      ASSERT_TRUE(loop.RunUntil([&] { return Count(asker->received(), expected) == times; }, 10000))
          << asker->received();
    }
  }
  EXPECT_EQ(asker->received().find("XYZZY", asker->received().find(" 366 ")), std::string::npos);
  EXPECT_EQ(Shown("[asker VERSION]"), 2);
}

TEST_F(CtcpNgircd, OurPingComesBackAsARoundTripInSeconds) {
  Start(false);
  auto peer = User("peer");
  processor->ServerInput("/CTCP peer PING");
  ASSERT_TRUE(peer->WaitFor("PRIVMSG peer :\x01PING "));
  const std::string& got = peer->received();
  const std::size_t at = got.find("PRIVMSG peer :\x01PING ");
  const std::string payload = got.substr(at + 20, got.find('\x01', at + 20) - (at + 20));
  ASSERT_FALSE(payload.empty());
  peer->Send("NOTICE torva :\x01PING " + payload + "\x01");
  EXPECT_TRUE(WaitShown(std::regex("\\[peer PING Response\\]: [0-5] seconds$")))
      << ::testing::PrintToString(view.lines);
}

// Two hosts alternate queries every 300 ms; with a flood rate of a second each is
// answered once and the flood of each is told once. A third host is answered as usual.
TEST_F(CtcpNgircd, AlternatingFloodingHostsAreAnsweredOnce) {
  Start(true);
  auto a = User("floodera", "127.0.0.2");
  auto b = User("flooderb", "127.0.0.3");
  int sent = 0;
  const auto timer = loop.AddTimer(300, true, [&] {
    if (sent >= 10) return;
    (sent % 2 ? b : a)->Send("PRIVMSG torva :\x01VERSION\x01");
    ++sent;
  });
  ASSERT_TRUE(loop.RunUntil([&] { return sent >= 10; }, 10000));
  loop.CancelTimer(timer);
  // A plain message from each after its queries: once Torva shows it, every query of that
  // sender was read.
  a->Send("PRIVMSG torva :done");
  b->Send("PRIVMSG torva :done");
  ASSERT_TRUE(WaitCall("line floodera 1 floodera done ~floodera@127.0.0.2"));
  ASSERT_TRUE(WaitCall("line flooderb 1 flooderb done ~flooderb@127.0.0.3"));
  EXPECT_EQ(Shown("Ignoring CTCP flood from 127.0.0.2"), 1);
  EXPECT_EQ(Shown("Ignoring CTCP flood from 127.0.0.3"), 1);

  auto c = User("calm", "127.0.0.4");
  c->Send("PRIVMSG torva :\x01PING 99\x01");
  EXPECT_TRUE(c->WaitFor(":torva!~tv@127.0.0.1 NOTICE calm :\x01PING 99\x01\r\n"));
  EXPECT_EQ(Count(a->received(), "NOTICE floodera :\x01VERSION "), 1);
  EXPECT_EQ(Count(b->received(), "NOTICE flooderb :\x01VERSION "), 1);
}

}  // namespace
