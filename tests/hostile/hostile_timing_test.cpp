// Servers that go quiet, on the virtual clock: a registration that never gets its welcome,
// a registered link that stops answering, and a server that keeps closing before login.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "irc/event_ids.h"
#include "irc/fake_transport.h"
#include "irc/server_window.h"
#include "support/manual_loop.h"

using namespace torva;
using namespace torva::irc;

namespace {

struct Lines : ServerWindowView {
  std::vector<std::string> lines;
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
  bool Has(std::string_view needle) const {
    for (const auto& l : lines)
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
};

struct Channel : SessionWindow {
  std::string name;
  bool closed = false;
  explicit Channel(std::string n) : name(std::move(n)) {}
  std::string Name() const override { return name; }
  bool IsChannel() const override { return true; }
  void AddLine(std::string_view) override {}
  void Close() override { closed = true; }
};

// The ON CONNECT event's answer: false suppresses the registration lines.
struct ConnectVeto : EventSink {
  bool allow = true;
  bool RaiseEvent(ServerWindow&, int id, const EventArgs&) override { return id != kOnConnect || allow; }
};

class QuietServer : public ::testing::Test {
 protected:
  SessionSettings Settings() {
    SessionSettings s;
    s.connection_entry = "Net:irc.test:6667";
    s.nick = "tv";
    s.ident = "tv";
    return s;
  }
  void Make(SessionSettings s) {
    ServerWindow::Hooks hooks;
    hooks.view = &view;
    hooks.events = &veto;
    window = std::make_unique<ServerWindow>(
        loop, [this] { return std::make_unique<torva::testing::FakeTransport>(net); }, std::move(s), hooks);
  }
  // Connects and registers; the server has not answered yet.
  void Register() {
    window->ConnectOrCancel();
    net.AcceptConnect();
    net.TakeSentLines();
  }
  void LogIn() {
    Register();
    net.Deliver(":irc.test 001 tv :Welcome\r\n:irc.test 376 tv :End\r\n");
    ASSERT_TRUE(window->logged_in());
    net.TakeSentLines();
  }
  // Advances the clock in one-second steps; the lines sent on the way, with their times.
  std::vector<std::pair<std::int64_t, std::string>> Run(std::int64_t ms) {
    std::vector<std::pair<std::int64_t, std::string>> sent;
    for (std::int64_t t = 0; t < ms; t += 1000) {
      loop.Advance(1000);
      for (auto& l : net.TakeSentLines()) sent.emplace_back(loop.NowMs(), std::move(l));
    }
    return sent;
  }

  torva::testing::ManualLoop loop;
  torva::testing::FakeNet net;
  Lines view;
  ConnectVeto veto;
  std::unique_ptr<ServerWindow> window;
};

TEST_F(QuietServer, RegistrationWithoutAWelcomeTimesOut) {
  const struct {
    int connect_timeout;  // seconds; 0: not set
    std::int64_t deadline_ms;
  } cases[] = {{30, 30000}, {5, 5000}, {0, 60000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connect_timeout);
    view.lines.clear();
    auto s = Settings();
    s.options.connect_timeout = c.connect_timeout;
    Make(s);
    Register();
    net.Deliver("NOTICE AUTH :*** Looking up your hostname\r\n");  // talk is no welcome
    loop.Advance(c.deadline_ms - 1);
    EXPECT_TRUE(window->active());
    loop.Advance(1);
    EXPECT_FALSE(window->active());
    EXPECT_FALSE(net.alive);
    EXPECT_TRUE(view.Has("No welcome from the server within " + std::to_string(c.deadline_ms / 1000) +
                         " seconds: registration timed out"));
    EXPECT_FALSE(window->reconnect_pending());  // reconnecting is off
  }
}

TEST_F(QuietServer, TheWelcomeEndsTheWaitWithoutAMessageOfTheDay) {
  Make(Settings());
  Register();
  loop.Advance(29000);
  net.Deliver(":irc.test 001 tv :Welcome\r\n");  // and never a 376 or 422
  loop.Advance(60000);
  EXPECT_TRUE(window->active());
  EXPECT_FALSE(window->logged_in());
  EXPECT_FALSE(window->awaiting_welcome());
}

TEST_F(QuietServer, ANewNickStartsTheWaitAgain) {
  auto s = Settings();
  s.alternate_nick = "tv2";
  Make(s);
  Register();
  loop.Advance(20000);
  net.Deliver(":irc.test 433 * tv :Nickname is already in use\r\n");
  EXPECT_EQ(net.TakeSentLines(), std::vector<std::string>{"NICK :tv2"});
  loop.Advance(29000);
  EXPECT_TRUE(window->active());
  loop.Advance(1000);
  EXPECT_FALSE(window->active());
}

TEST_F(QuietServer, NoTimeOutWhenRegistrationWasLeftToTheUser) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "VERBOSE" : "ON CONNECT veto");
    auto s = Settings();
    s.verbose = variant == 0;
    veto.allow = variant == 0;
    Make(s);
    Register();
    EXPECT_FALSE(window->awaiting_welcome());
    loop.Advance(600000);
    EXPECT_TRUE(window->active());
    EXPECT_TRUE(net.TakeSentLines().empty());  // nor is a quiet unregistered link probed
  }
}

TEST_F(QuietServer, ASilentRegisteredServerIsProbedThenDropped) {
  auto s = Settings();
  s.options.auto_reconnect = true;
  Make(s);
  LogIn();
  window->AddWindow(std::make_shared<Channel>("#room"));
  // Traffic now and then: never probed.
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(Run(100000).empty());
    net.Deliver(":bob!b@h PRIVMSG #room :still here\r\n");
  }
  // Quiet for the probe period: one PING. An answer keeps the link.
  auto sent = Run(120000);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second, "PING :irc.test");
  const std::int64_t first_probe = sent[0].first;
  Run(10000);
  net.Deliver(":irc.test PONG irc.test :irc.test\r\n");
  EXPECT_TRUE(Run(110000).empty());
  // The next probe is a quiet period after the answer; left unanswered, the link is
  // dropped an answer period later, with a line, and the reconnect policy applies.
  sent = Run(10000);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first - first_probe, 10000 + 120000);
  Run(59000);
  EXPECT_TRUE(window->active());
  Run(1000);
  EXPECT_FALSE(window->active());
  EXPECT_TRUE(view.Has("The server did not answer PING within 60 seconds: the connection is dropped"));
  EXPECT_TRUE(window->reconnect_pending());
  loop.Advance(ServerWindow::ReconnectDelayMs(1));
  ASSERT_EQ(net.opens.size(), 2u);
  net.AcceptConnect();
  net.Deliver(":irc.test 001 tv :Welcome\r\n:irc.test 376 tv :End\r\n");
  const auto rejoined = net.TakeSentLines();
  ASSERT_FALSE(rejoined.empty());
  EXPECT_EQ(rejoined.back(), "JOIN #room");
}

TEST_F(QuietServer, ClosesBeforeLoginAreRetriedThreeTimesWithGrowingWaits) {
  const struct {
    const char* name;
    const char* ports;
    void (*end)(torva::testing::FakeNet&, torva::testing::ManualLoop&);  // how the server ends each attempt
  } cases[] = {
      {"closed", "6667", [](auto& net, auto&) { net.HangUp(); }},
      {"ERROR, left open", "6667", [](auto& net, auto&) { net.Deliver("ERROR :Closing link: throttled\r\n"); }},
      {"no welcome", "6667", [](auto&, auto& loop) { loop.Advance(30000); }},
      {"closed, two ports", "6667,6668", [](auto& net, auto&) { net.HangUp(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.lines.clear();
    net.opens.clear();
    auto s = Settings();
    s.connection_entry = std::string("Net:irc.test:") + c.ports;
    s.options.auto_reconnect = true;
    Make(s);
    window->ConnectOrCancel();
    const std::size_t ports = std::string_view(c.ports).find(',') == std::string_view::npos ? 1 : 2;
    // Each round tries every port; after the first round, three more.
    std::vector<std::int64_t> waits;
    for (std::size_t attempt = 0; attempt < 4 * ports; ++attempt) {
      ASSERT_EQ(net.opens.size(), attempt + 1);
      net.AcceptConnect();
      c.end(net, loop);
      if (attempt + 1 == 4 * ports) break;
      ASSERT_TRUE(window->reconnect_pending()) << attempt;
      const std::int64_t start = loop.NowMs();
      ASSERT_TRUE(loop.RunUntil([&] { return net.opens.size() == attempt + 2; }, 120000));
      waits.push_back(loop.NowMs() - start);
    }
    EXPECT_FALSE(window->reconnect_pending());
    EXPECT_TRUE(view.Has("Reconnecting stopped: the connection ended before registration 4 times in a row"));
    loop.Advance(600000);
    EXPECT_EQ(net.opens.size(), 4 * ports);
    // Backing off: the waits grow (up to their ceiling).
    for (std::size_t i = 1; i < waits.size(); ++i) EXPECT_GE(waits[i], waits[i - 1]);
    EXPECT_GT(waits.back(), waits.front());
  }
}

TEST_F(QuietServer, ALoginStartsTheCountAgain) {
  auto s = Settings();
  s.options.auto_reconnect = true;
  Make(s);
  window->ConnectOrCancel();
  auto fail_attempts = [&](int n) {
    for (int i = 0; i < n; ++i) {
      net.AcceptConnect();
      net.HangUp();
      ASSERT_TRUE(loop.RunUntil([&] { return net.alive; }, 120000));
    }
  };
  fail_attempts(3);
  net.AcceptConnect();
  net.Deliver(":irc.test 001 tv :Welcome\r\n:irc.test 376 tv :End\r\n");
  net.HangUp();  // logged in: reconnects without a count
  ASSERT_TRUE(loop.RunUntil([&] { return net.alive; }, 120000));
  fail_attempts(3);  // three more are allowed again
  net.AcceptConnect();
  net.HangUp();
  EXPECT_FALSE(window->reconnect_pending());
  EXPECT_TRUE(view.Has("Reconnecting stopped"));
}

}  // namespace
