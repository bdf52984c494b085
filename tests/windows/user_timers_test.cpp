// Named timers on a virtual clock: the /TIMER forms and their texts, repetitions and
// intervals, timers that end themselves or fail under their own tick, and a clock that
// jumps; then whole connections: timers of a window that closes, of a connection that
// ends, and a timer whose messages a second user sees on a real server.

#include "windows/user_timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

using testing::Line;

// Lines as "<category>:<text>" ("-" for a separator); runs as the commands given.
struct RecordingHost final : UserTimers::Host {
  std::vector<std::string> lines;
  std::vector<std::string> runs;
  // Succeeds by default. Tests swap it to fail a command or to act on the timers during a tick.
  std::function<bool(std::string_view)> run = [](std::string_view) { return true; };
  void ShowTimerLine(display::Category category, std::string_view text) override {
    // The category is written as its number, which is why every expected line starts with one.
    lines.push_back(std::to_string(static_cast<int>(category)) + ":" + std::string(text));
  }
  void ShowTimerSeparator() override { lines.push_back("-"); }
  bool RunTimerCommand(irc::SessionWindow*, std::string_view command) override {
    runs.emplace_back(command);
    return run(command);
  }
};

class UserTimersTest : public ::testing::Test {
 protected:
  // Clears the lines first, so each call returns only what that one command showed.
  std::vector<std::string> Timer(std::string_view rest) {
    host.lines.clear();
    timers.Command(nullptr, rest);
    return host.lines;
  }

  torva::testing::ManualLoop loop;
  RecordingHost host;
  // Declared after loop and host, so it is built after both of the objects it is given.
  UserTimers timers{loop, host};
};

TEST_F(UserTimersTest, EveryFormSaysWhatItDid) {
  using Lines = std::vector<std::string>;
  const std::string invalid = "15:Invalid timer parameters";
  struct Case {
    std::string rest;
    Lines shown;
  };
  // Names are upper-cased, and characters such as "-", "." and "," become "0", so "a,b" finds A0B.
  // Intervals are seconds read into ms: 0.25 gives 250 and 1.0009 gives 1000. A repetition count
  // of 0 or -2, an interval under 1 ms, or a new timer with no command is invalid. "forever" means
  // -1. A change may leave out the command. "die" on a missing timer shows nothing.
  const std::vector<Case> cases = {
      {"", {"16:Status of timers:", "-"}},
      {"t1", {"16:Timer T1 is not found", "-"}},
      {"t1 on", {"16:Timer T1 is not found", "-"}},
      {"t1 OFF", {"16:Timer T1 is not found", "-"}},
      {"t1 die", {}},
      {"t1 0 1 /x", {invalid, "-", "16:Timer T1 is not defined", "-"}},
      {"t1 -2 1 /x", {invalid, "-", "16:Timer T1 is not defined", "-"}},
      {"t1 3 0 /x", {invalid, "-", "16:Timer T1 is not defined", "-"}},
      {"t1 3 0.0001 /x", {invalid, "-", "16:Timer T1 is not defined", "-"}},
      {"t1 3 soon /x", {invalid, "-", "16:Timer T1 is not defined", "-"}},
      {"t1 3", {invalid, "-", "16:Timer T1 is not defined", "-"}},
      {"t1 3 0.25 /one", {"16:Timer T1 is created and active", "-"}},
      {"t1", {"16:Timer T1 is on : Interval= 250 : Iterations=3 : Remaining=3"}},
      {"t1 5 1.0009", {"16:Timer T1 is modified", "-"}},
      {"T1 0 1", {invalid, "-", "16:Timer T1 is not modified", "-"}},
      {"t1 off", {"16:Timer T1 is OFF", "-"}},
      {"my-t forever 2 /two", {"16:Timer MY0T is created and active", "-"}},
      {"",
       {"16:Status of timers:", "16:Timer T1 is off : Interval= 1000 : Iterations=5 : Remaining=5",
        "16:Timer MY0T is on : Interval= 2000 : Iterations=-1 : Remaining=indefinite", "-"}},
      {"t1 On", {"16:Timer T1 is ON", "-"}},
      {"a.b 1 1 /three", {"16:Timer A0B is created and active", "-"}},
      {"a,b", {"16:Timer A0B is on : Interval= 1000 : Iterations=1 : Remaining=1"}},
      {"a,b die", {"16:Timer A0B has expired.", "-"}},
      {"a.b", {"16:Timer A0B is not found", "-"}},
  };
  // Each failure is labelled with the /TIMER arguments that caused it.
  for (const Case& c : cases) EXPECT_EQ(Timer(c.rest), c.shown) << "/TIMER " << c.rest;
  // Changing a timer kept its command.
  EXPECT_EQ(timers.Find("t1")->command, "/one");
  EXPECT_EQ(timers.Find("MY-T")->command, "/two");
}

TEST(SecondsToMs, ReadsDecimalSecondsExactly) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"0.25", 250}, {"1.0009", 1000},   {"0.29", 290},       {"2", 2000},          {".5", 500},           {"3.", 3000},
      {"0", 0},      {"", std::nullopt}, {".", std::nullopt}, {"-1", std::nullopt}, {"1e3", std::nullopt},
  };
  // Read as decimal text: digits past the millisecond are dropped. Either side of the point may be
  // empty, but not both. A sign or an exponent is refused.
  for (const auto& [text, ms] : cases) EXPECT_EQ(SecondsToMs(text), ms) << text;
}

TEST_F(UserTimersTest, RunsItsCountOneIntervalApartThenExpires) {
  Timer("t1 3 1 /msg #c tick");
  // The first run waits a full interval.
  loop.Advance(999);
  EXPECT_TRUE(host.runs.empty());
  host.lines.clear();
  std::vector<std::int64_t> at;
  // Records the clock at each run, so the spacing can be checked.
  host.run = [&](std::string_view) {
    at.push_back(loop.NowMs());
    return true;
  };
  loop.Advance(10000);
  // Three runs a second apart, then an expiry line, and the timer is removed.
  EXPECT_EQ(at, (std::vector<std::int64_t>{1000, 2000, 3000}));
  EXPECT_EQ(host.runs, std::vector<std::string>(3, "/msg #c tick"));
  EXPECT_EQ(host.lines, (std::vector<std::string>{"16:Timer T1 has expired.", "-"}));
  EXPECT_EQ(timers.size(), 0u);
}

TEST_F(UserTimersTest, EndlessTimersRunUntilKilledAndOffKeepsWhatIsLeft) {
  Timer("forever -1 0.5 /e");
  Timer("five 5 1 /f");
  loop.Advance(2000);
  // Traced: the 0.5 s timer runs 4 times in 2 s, and "five" runs twice, leaving 3.
  EXPECT_EQ(std::count(host.runs.begin(), host.runs.end(), "/e"), 4);
  EXPECT_EQ(timers.Find("five")->remaining, 3);
  // Off keeps the remaining 3. After "on", three more runs in 3 s use them up and remove the
  // timer.
  Timer("five off");
  loop.Advance(60000);
  EXPECT_EQ(std::count(host.runs.begin(), host.runs.end(), "/f"), 2);
  // An endless timer's remaining count stays at -1 however often it runs.
  EXPECT_EQ(timers.Find("forever")->remaining, -1);
  Timer("five on");
  loop.Advance(3000);
  EXPECT_EQ(std::count(host.runs.begin(), host.runs.end(), "/f"), 5);
  EXPECT_FALSE(timers.Find("five"));
  ASSERT_TRUE(timers.Find("forever"));
  EXPECT_EQ(Timer("forever die"), (std::vector<std::string>{"16:Timer FOREVER has expired.", "-"}));
  host.runs.clear();
  loop.Advance(10000);
  EXPECT_TRUE(host.runs.empty());
}

TEST_F(UserTimersTest, ATimerKilledOrChangedUnderItsOwnTickIsDestroyedAfterIt) {
  // The command acts on its own timer while it runs (the sanitizers see any use after free).
  struct Case {
    std::string during;  // the /TIMER line run by the tick
    std::vector<std::string> after;
    bool remains;
  };
  const std::vector<Case> cases = {
      {"self die", {"16:Timer SELF has expired.", "-"}, false},
      {"self off", {"16:Timer SELF is OFF", "-"}, true},
      {"self 2 3", {"16:Timer SELF is modified", "-"}, true},
      {"other 1 1 /o", {"16:Timer OTHER is created and active", "-"}, true},
  };
  for (const Case& c : cases) {
    // Each case starts "self" afresh with two runs one second apart.
    Timer("self 2 1 /s");
    host.run = [&](std::string_view command) {
      if (command == "/s") timers.Command(nullptr, c.during);
      return true;
    };
    host.lines.clear();
    loop.Advance(1000);
    // Only the first two lines are compared, and they come from the /TIMER line run inside the
    // tick.
    EXPECT_EQ(std::vector<std::string>(host.lines.begin(), host.lines.begin() + 2), c.after) << c.during;
    // "die" removes the timer once the tick is over. Off and a change keep it, and making another
    // timer leaves self with one run left.
    EXPECT_EQ(timers.Find("self").has_value(), c.remains) << c.during;
    host.run = [](std::string_view) { return true; };
    // Clears both names, so the next case starts from nothing.
    Timer("self die");
    Timer("other die");
  }
  // Killed and made again under the same name within its own tick: the new one lives on.
  Timer("again 1 1 /a");
  host.run = [&](std::string_view command) {
    if (command == "/a") {
      timers.Command(nullptr, "again die");
      timers.Command(nullptr, "again 2 1 /b");
    }
    return true;
  };
  loop.Advance(1000);
  // The timer found is the new one, with command /b and both of its runs still left, not the entry
  // the tick began with.
  ASSERT_TRUE(timers.Find("again"));
  EXPECT_EQ(timers.Find("again")->command, "/b");
  EXPECT_EQ(timers.Find("again")->remaining, 2);
}

TEST_F(UserTimersTest, AFailingCommandRemovesItsTimerAndFreesTheName) {
  host.run = [](std::string_view command) { return command != "/broken"; };
  Timer("t 5 1 /broken");
  host.lines.clear();
  loop.Advance(1000);
  // A failure shows only the error line: no expiry line and no separator.
  EXPECT_EQ(host.lines, (std::vector<std::string>{"15:Unable to process timer command: /broken"}));
  EXPECT_EQ(timers.size(), 0u);
  host.runs.clear();
  loop.Advance(10000);
  EXPECT_TRUE(host.runs.empty()) << "no orphan keeps ticking";
  // The removed timer's name can be used again at once.
  EXPECT_EQ(Timer("t 1 1 /fine"), (std::vector<std::string>{"16:Timer T is created and active", "-"}));
}

TEST_F(UserTimersTest, NoBurstOfTicksAfterTheClockJumped) {
  Timer("t -1 1 /t");
  loop.Advance(1000);
  ASSERT_EQ(host.runs.size(), 1u);
  // The clock jumps a minute without ticks running, as a machine would after sleep.
  loop.Suspend(60000);  // a minute asleep
  loop.Advance(0);
  // One late tick runs, not sixty, and the schedule restarts from it: the next run is a full
  // second later.
  EXPECT_EQ(host.runs.size(), 2u) << "one late tick, not sixty";
  loop.Advance(999);
  EXPECT_EQ(host.runs.size(), 2u);
  loop.Advance(1);
  EXPECT_EQ(host.runs.size(), 3u);
}

// ---- whole connections ----------------------------------------------------------------

using RecordingViews = testing::RecordingConnectionViews;

class ConnectionTimersTest : public ::testing::Test {
 protected:
  ConnectionTimersTest() {
    // No frame is given, so these connections have no menus to choose from.
    list = std::make_unique<ConnectionList>(ProgramServices{
        .loop = loop, .transports = [] { return nullptr; }, .data_dir = platform::DataDir(home.path())});
    irc::SessionSettings s;
    s.nick = "me";
    connection = &list->Open(std::move(s), views);
  }

  torva::testing::TempDir home;
  torva::testing::ManualLoop loop;
  RecordingViews views;
  std::unique_ptr<ConnectionList> list;
  Connection* connection = nullptr;
};

TEST_F(ConnectionTimersTest, TimersOfAWindowDieWithItAndTheRestWithTheConnection) {
  auto room = connection->OpenWindow(WindowKind::kChannel, "#room");
  // Run in the channel window, so the channel owns this timer. Each tick opens a window named
  // @out.
  connection->processor().ExecuteLine(room.get(), "/timer chan -1 1 /newwindow @out");
  // Typed in the server window, so it has no owner. Its "/timer" shows the status list there.
  connection->TypeServerInput("/timer serv -1 1 /timer");
  ASSERT_EQ(connection->timers().size(), 2u);
  EXPECT_EQ(connection->timers().Find("chan")->owner, room.get());
  EXPECT_EQ(connection->timers().Find("serv")->owner, nullptr);
  views.server.lines.clear();
  loop.Advance(1000);
  // The server window's timer ran its command there.
  EXPECT_NE(std::find(views.server.lines.begin(), views.server.lines.end(), Line(16, "Status of timers:")),
            views.server.lines.end());
  EXPECT_TRUE(views.windows.count("@out")) << "the channel's timer ran its command";
  views.server.lines.clear();
  room->Close();
  ASSERT_FALSE(views.server.lines.empty());
  // Closing the window kills its timer and reports it in the server window.
  EXPECT_EQ(views.server.lines.back(), Line(1, "Timer CHAN has been killed"));
  EXPECT_FALSE(connection->timers().Find("chan"));
  EXPECT_TRUE(connection->timers().Find("serv"));
  list->Close(*connection);
  // The clock runs on after the connection closes. Any tick into the freed connection would show
  // under the sanitizers.
  loop.Advance(5000);  // nothing is left to tick into the closed connection
}

TEST_F(ConnectionTimersTest, AWindowClosedByItsOwnTimerTakesTheTimerAlongAfterTheTick) {
  std::weak_ptr<MessageWindow> room = connection->OpenWindow(WindowKind::kChannel, "#room");
  // "/close" closes the very window the timer belongs to, while its own tick runs.
  connection->processor().ExecuteLine(room.lock().get(), "/timer bye 5 1 /close");
  views.server.lines.clear();
  loop.Advance(1000);
  // The test keeps only a weak_ptr, so its expiry proves the window was freed.
  EXPECT_TRUE(room.expired()) << "closed and gone";
  EXPECT_FALSE(connection->timers().Find("bye"));
  // The timer's kill line is still shown, even though the window went away during its own tick.
  EXPECT_EQ(views.server.lines.back(), Line(1, "Timer BYE has been killed"));
  loop.Advance(5000);
  EXPECT_EQ(connection->timers().size(), 0u);
}

TEST(ConnectionTimersServer, ASecondUserSeesEachTickOnARealServer) {
  torva::testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::testing::TempDir home;
  net::PollLoop loop;
  // The connection entry names a literal IP address, so the fake resolver is enough.
  net::FakeResolver resolver(loop);
  net::SocketLayer layer(loop, resolver);
  RecordingViews views;
  ConnectionList list(
      {.loop = loop, .transports = irc::NetTransportFactory(layer), .data_dir = platform::DataDir(home.path())});
  torva::testing::RawIrcClient peer(loop, server.port());
  ASSERT_TRUE(peer.ok());
  ASSERT_TRUE(peer.Register("watcher"));
  peer.Send("JOIN #c");
  // 366 ends the channel's names list, by which point the peer is in #c.
  ASSERT_TRUE(peer.WaitFor("366 watcher #c"));

  irc::SessionSettings s;
  s.connection_entry = "Test:127.0.0.1:" + std::to_string(server.port());
  s.nick = "ticker";
  Connection& c = list.Open(std::move(s), views);
  c.server().ConnectOrCancel();
  // Logging in is given 10 seconds of the real loop.
  ASSERT_TRUE(loop.RunUntil([&] { return c.server().logged_in(); }, 10000));
  // Messages to a channel from outside: ngircd's default channel modes allow them. The
  // server holds back a new user's first commands for a moment: one message through first.
  c.TypeServerInput("/msg #c ready");
  ASSERT_TRUE(peer.WaitFor("PRIVMSG #c :ready"));
  c.TypeServerInput("/timer t 3 1 /msg #c tick");
  const std::int64_t start = loop.NowMs();
  std::vector<std::int64_t> seen;
  // Remembers how far the received text was already searched, so each tick is counted once while
  // the text keeps growing.
  std::size_t searched = 0;
  const std::string needle = "PRIVMSG #c :tick\r\n";
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        for (std::size_t at; (at = peer.received().find(needle, searched)) != std::string::npos;) {
          seen.push_back(loop.NowMs() - start);
          searched = at + needle.size();
        }
        return seen.size() >= 3;
      },
      10000))
      << peer.received();
  // The timer removes itself after its third run.
  EXPECT_TRUE(loop.RunUntil([&] { return !c.timers().Find("t"); }, 2000));
  // About a second apart: never closer than the interval allows.
  ASSERT_EQ(seen.size(), 3u);
  ::testing::Message at;
  for (auto t : seen) at << t << " ";
  SCOPED_TRACE(at);
  // 900 ms leaves room for scheduling slack but still catches ticks bunched closer than the
  // one-second interval.
  EXPECT_GE(seen[0], 900);
  EXPECT_GE(seen[1] - seen[0], 900);
  EXPECT_GE(seen[2] - seen[1], 900);
  // A further 1.5 s with no fourth message shows the count of three held.
  loop.RunFor(1500);
  EXPECT_EQ(peer.received().find(needle, searched), std::string::npos) << "a fourth tick";
  // Closed while the loop, layer and server still exist, since the connections use them.
  list.CloseAll();
}

}  // namespace
}  // namespace torva::windows
