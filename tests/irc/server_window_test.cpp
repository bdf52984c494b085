// The session lifecycle against a scripted connection on a virtual clock.
#include "irc/server_window.h"
#include "irc/event_ids.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "config/profile.h"
#include "display/categories.h"
#include "irc/fake_transport.h"
#include "support/manual_loop.h"
#include "support/temp_dir.h"
#include "text/byte_string.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::irc;
using namespace torva::text::literals;

namespace {

// Records every line shown. Keep-alive lines go into both lists, so a test can tell them apart
// from news.
struct RecordingView : ServerWindowView {
  std::vector<std::string> lines;
  std::string caption;
  std::vector<std::string> keep_alive;  // the lines shown as no news
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
  void AddKeepAliveLine(std::string_view l) override {
    lines.emplace_back(l);
    keep_alive.emplace_back(l);
  }
  void SetConnectCaption(std::string_view c) override { caption = c; }
  // Each line starts with one category byte and then the text. `Has` matches that byte and the
  // exact rest of the line, not a substring.
  bool Has(int category, std::string_view text) const {
    for (const auto& l : lines)
      if (!l.empty() && l[0] == static_cast<char>(category) && l.substr(1) == text) return true;
    return false;
  }
};

struct RecordingFrame : SessionFrame {
  std::string caption_entry, status;
  int beeps = 0;
  void SetCaptionEntry(ServerWindow&, std::string_view t) override { caption_entry = t; }
  void SetStatusText(std::string_view t) override { status = t; }
  void Beep() override { ++beeps; }
};

// Answers prompts from a queue. A `nullopt` entry or an empty queue stands for the user
// cancelling, which the nick test relies on to end the session.
struct ScriptedPrompts : Prompts {
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> captions;
  // The caption is recorded before answering, so a test can count how often the user was asked and
  // with what caption.
  std::optional<std::string> AskLine(std::string_view caption, std::string_view, std::string_view) override {
    captions.emplace_back(caption);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Counts connect events and checks the placeholder nick and address they carry. Returning `allow`
// lets a test veto the event with false.
struct ConnectEvent : EventSink {
  bool allow = true;
  int raised = 0;
  bool RaiseEvent(ServerWindow&, int id, const EventArgs& a) override {
    if (id == kOnConnect) {
      ++raised;
      EXPECT_EQ(a.nick, "*");
      EXPECT_EQ(a.address, "*!*");
    }
    return allow;
  }
};

struct TestChannel : SessionWindow {
  std::string name;
  bool closed = false;
  std::vector<std::string> lines;
  explicit TestChannel(std::string n) : name(std::move(n)) {}
  std::string Name() const override { return name; }
  bool IsChannel() const override { return true; }
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
  void Close() override { closed = true; }
};

class SessionTest : public ::testing::Test {
 protected:
  // The entry reads network:host:ports; the refused-port test walks 6667 and then 6668 in this
  // order.
  SessionSettings BaseSettings() {
    SessionSettings s;
    s.connection_entry = "TestNet:irc.test:6667,6668";
    s.nick = "torvauser";
    s.alternate_nick = "torvaalt";
    s.ident = "tv";
    s.real_name = "Torva User";
    return s;
  }
  // The hooks point at fixture members, so a second `Make` reuses the same recorders. Each
  // connection attempt gets a new FakeTransport on the shared `net`, so `net.opens` counts
  // attempts across reconnects.
  void Make(SessionSettings s) {
    hooks.view = &view;
    hooks.frame = &frame;
    hooks.prompts = &prompts;
    hooks.events = &events;
    window = std::make_unique<ServerWindow>(
        loop, [this] { return std::make_unique<torva::testing::FakeTransport>(net); }, std::move(s), hooks);
  }
  // Connects, registers and reaches the end of the message of the day.
  void LogIn() {
    window->ConnectOrCancel();
    net.AcceptConnect();
    // 001 and 376 arrive in one read; the session counts as logged in only once the end of the
    // MOTD is seen.
    net.Deliver(":irc.test 001 torvauser :Welcome\r\n:irc.test 376 torvauser :End of MOTD\r\n");
    ASSERT_TRUE(window->logged_in());
  }

  torva::testing::ManualLoop loop;
  torva::testing::FakeNet net;
  RecordingView view;
  RecordingFrame frame;
  ScriptedPrompts prompts;
  ConnectEvent events;
  ServerWindow::Hooks hooks;
  std::unique_ptr<ServerWindow> window;
};

TEST_F(SessionTest, RegistersWithPassNickUserInOrder) {
  auto s = BaseSettings();
  s.server_password = "sekrit";
  // A 300-character real name, so the USER line below can show it cut to 80.
  s.real_name = std::string(300, 'r');
  Make(s);
  window->ConnectOrCancel();
  ASSERT_EQ(net.opens.size(), 1u);
  EXPECT_EQ(net.opens[0].host, "irc.test");
  EXPECT_FALSE(net.opens[0].is_address);
  EXPECT_EQ(net.opens[0].port, 6667);
  EXPECT_EQ(net.opens[0].timeout, 30);
  EXPECT_TRUE(
      view.Has(display::kNote, text::Cat({"ทำการเชื่อมต่อสู่ระบบของ "_cp874, "irc.test", " บนพอร์ท "_cp874, "6667"})));
  EXPECT_EQ(view.caption, "ยกเลิก"_cp874);
  EXPECT_TRUE(window->connecting());

  net.AcceptConnect();
  // `TakeSentLines` drains what was sent, so later checks see only new lines.
  const auto sent = net.TakeSentLines();
  // Capabilities are asked for first; a server without them ignores the line.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], "CAP LS 302");
  EXPECT_EQ(sent[1], "PASS :sekrit");
  EXPECT_EQ(sent[2], "NICK torvauser");
  // USER carries the ident, the local host name reported by the connection and the server's host
  // name.
  EXPECT_EQ(sent[3], "USER tv client.local.test irc.test :" + std::string(80, 'r'));
  EXPECT_EQ(events.raised, 1);
  EXPECT_TRUE(window->active());
  EXPECT_FALSE(window->connecting());
  // Before the welcome, the server name is the peer name from the lookup; the 001 prefix then
  // replaces it.
  EXPECT_EQ(window->ServerName(), "irc.peer.test");
  EXPECT_EQ(frame.caption_entry, "irc.peer.test:torvauser");
  EXPECT_TRUE(view.Has(display::kNote, text::Cat({"เครื่องผู้ใช้ "_cp874, "client.local.test"})));
  EXPECT_TRUE(view.Has(display::kNote, text::Cat({"ไอพี: "_cp874, "127.0.0.1", " พอร์ท "_cp874, "40000"})));
  EXPECT_EQ(view.caption, "ติดต่อ "_cp874);

  net.Deliver(":irc.test 001 torvauser :Welcome\r\n");
  EXPECT_EQ(window->ServerName(), "irc.test");
}

TEST_F(SessionTest, VerboseOrAVetoingConnectEventSendsNoRegistration) {
  // Variant 0 is verbose with the event allowing; variant 1 is not verbose, with the event
  // vetoing. Either way the event is raised once and no registration goes out.
  for (int variant = 0; variant < 2; ++variant) {
    auto s = BaseSettings();
    s.verbose = variant == 0;
    events.allow = variant == 0;  // variant 1: the event vetoes
    events.raised = 0;
    Make(s);
    window->ConnectOrCancel();
    net.AcceptConnect();
    EXPECT_EQ(events.raised, 1);
    EXPECT_TRUE(net.TakeSentLines().empty());
    EXPECT_TRUE(window->active());
  }
}

TEST_F(SessionTest, LinesArrivingDuringTheServerNameLookupAreReadAfterIt) {
  Make(BaseSettings());
  // Holds the peer-name lookup open until `pending_peer_name` completes it.
  net.defer_peer_name = true;
  window->ConnectOrCancel();
  net.AcceptConnect();
  net.Deliver("PING :early\r\n");
  // Nothing is sent, not even a PONG, while the lookup is open; the buffered PING is read
  // afterwards.
  EXPECT_TRUE(net.TakeSentLines().empty());
  net.pending_peer_name("irc.peer.test");
  // The PING that waited is answered right after registering.
  EXPECT_EQ(net.TakeSentLines(),
            (std::vector<std::string>{"CAP LS 302", "NICK torvauser", "USER tv client.local.test irc.test :Torva User",
                                      "PONG :early"}));
  EXPECT_TRUE(view.Has(display::kNotice, "*** PING, PONG ***"));
}

TEST_F(SessionTest, RefusedPortsRotateWithGrowingDelaysAndTheUserCanCancel) {
  Make(BaseSettings());
  window->ConnectOrCancel();
  net.RefuseConnect();
  EXPECT_TRUE(view.Has(display::kErrorMessage, text::Cat({"ไม่สามารถจะติดต่อกับ "_cp874, "irc.test"})));
  EXPECT_TRUE(view.Has(display::kErrorMessage, "Error 10061 (Connection refused) connecting"));
  EXPECT_TRUE(window->reconnect_pending());
  // The first retry waits `ReconnectDelayMs(1)` = 3000 ms, so nothing opens at 2999 ms.
  loop.Advance(2999);
  EXPECT_EQ(net.opens.size(), 1u);  // no busy loop: the retry waits
  loop.Advance(1);
  ASSERT_EQ(net.opens.size(), 2u);
  // Each retry moves on to the entry's next port.
  EXPECT_EQ(net.opens[1].port, 6668);
  net.RefuseConnect();
  loop.Advance(ServerWindow::ReconnectDelayMs(2));
  ASSERT_EQ(net.opens.size(), 3u);
  EXPECT_EQ(net.opens[2].port, 6667);  // after the last port, the whole entry again
  net.RefuseConnect();
  EXPECT_TRUE(window->reconnect_pending());
  // `ConnectOrCancel` while a retry is pending cancels it, and no later attempt follows.
  window->ConnectOrCancel();  // Cancel
  EXPECT_FALSE(window->reconnect_pending());
  loop.Advance(120000);
  EXPECT_EQ(net.opens.size(), 3u);
  EXPECT_EQ(ServerWindow::ReconnectDelayMs(1), 3000);
  // The delay grows with the attempt count but is capped: attempt 20 waits 60000 ms.
  EXPECT_EQ(ServerWindow::ReconnectDelayMs(20), 60000);
}

TEST_F(SessionTest, EntryWithoutPortsUses6667AndEmptyHostIsRefused) {
  auto s = BaseSettings();
  // No port list: 6667 is used. A numeric host is opened as an address, with no name lookup.
  s.connection_entry = "Net:127.0.0.1";
  Make(s);
  window->ConnectOrCancel();
  ASSERT_EQ(net.opens.size(), 1u);
  EXPECT_EQ(net.opens[0].port, 6667);
  EXPECT_TRUE(net.opens[0].is_address);

  // An entry with only a network name fails before any connection is opened.
  s.connection_entry = "Net";
  Make(s);
  window->ConnectOrCancel();
  EXPECT_TRUE(view.Has(display::kErrorMessage, " No server specified"));
  EXPECT_EQ(net.opens.size(), 1u);
}

TEST_F(SessionTest, NickInUseTriesTheAlternateOnceThenAsks) {
  Make(BaseSettings());
  window->ConnectOrCancel();
  net.AcceptConnect();
  net.TakeSentLines();
  // The first 433 switches to the alternate nick at once, with no prompt.
  net.Deliver(":irc.test 433 * torvauser :Nickname already in use\r\n");
  EXPECT_EQ(net.TakeSentLines(), std::vector<std::string>{"NICK :torvaalt"});
  EXPECT_TRUE(view.Has(display::kNote, text::Cat({"ชื่อหลักมีคนใช้แล้วชื่อจะเปลี่ยนไปใช้ชื่อสำรอง:"_cp874, "torvaalt"})));
  prompts.answers.push_back(std::string("third"));
  net.Deliver(":irc.test 433 * torvaalt :Nickname already in use\r\n");
  // The prompt for a new nick runs from a posted task, outside the read handler; `loop.RunFor(0)`
  // runs it.
  EXPECT_TRUE(prompts.captions.empty()) << "not asked while the line is being read";
  loop.RunFor(0);
  ASSERT_EQ(prompts.captions.size(), 1u);
  EXPECT_EQ(prompts.captions[0], "กรุณาเปลี่ยนชื่อ "_cp874);
  EXPECT_EQ(net.TakeSentLines(), std::vector<std::string>{"NICK :third"});
  // The queue is now empty, so the prompt returns `nullopt`. That cancel drops the socket and ends
  // the session.
  net.Deliver(":irc.test 433 * third :Nickname already in use\r\n");  // Cancel this time
  loop.RunFor(0);
  EXPECT_FALSE(window->has_socket());
  EXPECT_FALSE(window->active());
}

TEST_F(SessionTest, EmptyAlternateNickGoesStraightToThePrompt) {
  auto s = BaseSettings();
  s.alternate_nick = "";
  Make(s);
  window->ConnectOrCancel();
  net.AcceptConnect();
  net.TakeSentLines();
  prompts.answers.push_back(std::string("other"));
  net.Deliver(":irc.test 433 * torvauser :in use\r\n");
  loop.RunFor(0);
  EXPECT_EQ(net.TakeSentLines(), std::vector<std::string>{"NICK :other"});
}

TEST_F(SessionTest, EndOfMotdOr422LogsInAndRunsTheAfterConnectCommands) {
  torva::testing::TempDir dir;
  const auto profile = dir.path() / "p.ini";
  // `auto3` is absent. The expected output shows the commands stop at that gap, so `auto4` is
  // never sent even though `autoCount` is 4.
  dir.Write("p.ini",
            "[AutoExec]\r\nauto1=/JOIN #one\r\nauto2=/PRIVMSG #one :hello\r\nauto4=/JOIN #never\r\nautoCount=4\r\n");
  auto s = BaseSettings();
  s.profile = profile;
  s.invisible = true;
  Make(s);
  window->ConnectOrCancel();
  net.AcceptConnect();
  net.TakeSentLines();
  net.Deliver(":irc.test 422 torvauser :MOTD File is missing\r\n");
  EXPECT_TRUE(window->logged_in());
  EXPECT_TRUE(view.Has(display::kNotice, "คุณได้เชื่อมต่อเรียบร้อยแล้ว"_cp874));
  // The invisible setting sends the user-mode line before the auto commands.
  EXPECT_EQ(net.TakeSentLines(),
            (std::vector<std::string>{"MODE torvauser +i-sw", "JOIN #one", "PRIVMSG #one :hello"}));
  // A second end of MOTD after login runs nothing again.
  net.Deliver(":irc.test 376 torvauser :End\r\n");  // once only
  EXPECT_TRUE(net.TakeSentLines().empty());
}

TEST_F(SessionTest, PingIsAnsweredAheadOfAPacedQueue) {
  auto s = BaseSettings();
  s.options.enable_flood_control = true;
  Make(s);
  LogIn();
  net.TakeSentLines();
  // Right after login the pacing still counts the login lines, so none of the 20 leave yet. The
  // PONG skips the queue.
  for (int i = 0; i < 20; ++i) window->QueueLine("PRIVMSG #c :line " + std::to_string(i));
  net.Deliver("PING :irc.test\r\n");
  EXPECT_EQ(net.TakeSentLines(), std::vector<std::string>{"PONG :irc.test"});
}

TEST_F(SessionTest, KeepAliveLinesAreShownAsNoNews) {
  Make(BaseSettings());
  LogIn();
  view.lines.clear();
  net.Deliver("PING :irc.test\r\n");
  EXPECT_EQ(view.keep_alive, std::vector<std::string>{text::Cat({"\x01", "*** PING, PONG ***"})});
  EXPECT_EQ(view.lines, view.keep_alive);  // nothing else was shown as news
  net.Deliver(":irc.test NOTICE torvauser :hello\r\n");
  EXPECT_GT(view.lines.size(), view.keep_alive.size());
  EXPECT_EQ(view.keep_alive.size(), 1u);
}

TEST_F(SessionTest, PacingTimelineOnTheVirtualClock) {
  auto s = BaseSettings();
  s.options.enable_flood_control = true;
  Make(s);
  LogIn();
  // 5000 ms of quiet lets the pacing count from the login lines run out before the timeline
  // starts.
  loop.Advance(5000);  // let the counter settle after the login lines
  net.TakeSentLines();
  std::vector<std::int64_t> times;
  const std::int64_t start = loop.NowMs();
  for (int i = 0; i < 8; ++i) window->QueueLine("PRIVMSG #c :" + std::to_string(i));
  // 200 steps of 50 ms give 10 s of virtual time, enough for 8 lines at 1.5 s and then 4 s. Times
  // are taken at step ends, so every gap is a multiple of 50 ms.
  for (int step = 0; step < 200; ++step) {
    loop.Advance(50);
    for (const auto& l : net.TakeSentLines()) times.push_back(loop.NowMs() - start), (void)l;
  }
  ASSERT_EQ(times.size(), 8u);
  // Four lines 500 ms apart, then one per second.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(times[i] - times[i - 1], 500);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(times[i] - times[i - 1], 1000);

  s.options.enable_flood_control = false;
  window->settings().options.enable_flood_control = false;
  // `ApplySettings` picks up the window's changed options; pacing then stops for the next burst.
  window->ApplySettings();
  for (int i = 0; i < 10; ++i) window->QueueLine("PRIVMSG #c :burst");
  EXPECT_EQ(net.TakeSentLines().size(), 10u);  // without pacing a burst leaves at once
}

TEST_F(SessionTest, QueuedLinesWithoutAConnectionAreShownAndDropped) {
  Make(BaseSettings());
  window->QueueLine("PRIVMSG #c :x");
  EXPECT_TRUE(view.Has(display::kErrorMessage, "โปรดเชื่อมต่อ"_cp874));
}

// `UserDisconnect` sends QUIT with the log-off message and closes the transport. It resets the
// server name and status, and never reconnects even with `auto_reconnect` on.
TEST_F(SessionTest, UserDisconnectSendsQuitAndNeverReconnects) {
  auto s = BaseSettings();
  s.options.log_off_message = "bye";
  s.options.auto_reconnect = true;
  Make(s);
  LogIn();
  auto chan = std::make_shared<TestChannel>("#room");
  window->AddWindow(chan);
  net.TakeSentLines();
  window->UserDisconnect();
  EXPECT_EQ(net.TakeSentLines(), std::vector<std::string>{"QUIT :bye"});
  EXPECT_FALSE(net.alive);
  EXPECT_TRUE(view.Has(display::kNotice, " **หยุดการเชื่อมต่อ**"_cp874));
  EXPECT_EQ(chan->lines.back(), text::Cat({"\x01", " **หยุดการเชื่อมต่อ**"_cp874}));
  EXPECT_EQ(window->ServerName(), ServerWindow::NoServerName());
  EXPECT_EQ(frame.caption_entry, ServerWindow::NoServerName());
  EXPECT_EQ(frame.status, "หยุดเฉยๆ"_cp874);
  // 300000 ms is well past the 60000 ms delay cap, so any reconnect would have happened by then.
  loop.Advance(300000);
  EXPECT_EQ(net.opens.size(), 1u);
}

TEST_F(SessionTest, QuitCarriesTheLogOffMessageOrNoTextAtAll) {
  struct Case {
    std::string log_off_message;
    std::optional<std::string> typed;
    std::string sent;
  };
  // Typed text replaces the log-off message. An empty typed text sends a bare QUIT even when a
  // log-off message is set.
  const Case cases[] = {
      {"bye", std::nullopt, "QUIT :bye"},
      {"", std::nullopt, "QUIT"},  // not "QUIT :", which servers pass on as an empty quoted reason
      {"", std::string("see you"), "QUIT :see you"},
      {"bye", std::string(""), "QUIT"},
  };
  for (const Case& c : cases) {
    auto s = BaseSettings();
    s.options.log_off_message = c.log_off_message;
    Make(s);
    LogIn();
    net.TakeSentLines();
    if (c.typed)
      window->UserDisconnect(std::string_view(*c.typed));
    else
      window->UserDisconnect();
    EXPECT_EQ(net.TakeSentLines(), std::vector<std::string>{c.sent}) << c.log_off_message;
  }
}

// When the server hangs up with `auto_reconnect` on, no QUIT is sent and the channel windows stay.
// The retry after the first delay starts again at the first port, and after the end of the MOTD
// the last line sent rejoins each open channel.
TEST_F(SessionTest, ServerCloseReconnectsAndRejoinsTheOpenChannels) {
  auto s = BaseSettings();
  s.options.auto_reconnect = true;
  Make(s);
  LogIn();
  auto chan = std::make_shared<TestChannel>("#room");
  window->AddWindow(chan);
  net.TakeSentLines();
  net.HangUp();
  EXPECT_TRUE(net.TakeSentLines().empty());  // the server closed: no QUIT
  EXPECT_FALSE(chan->closed);                // kept for the reconnect
  loop.Advance(ServerWindow::ReconnectDelayMs(1));
  ASSERT_EQ(net.opens.size(), 2u);
  EXPECT_EQ(net.opens[1].port, 6667);
  net.AcceptConnect();
  net.Deliver(":irc.test 376 torvauser :End\r\n");
  const auto sent = net.TakeSentLines();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "JOIN #room");
}

// A manual reconnect after `UserDisconnect` also rejoins the windows left open.
TEST_F(SessionTest, ManualReconnectRejoinsTheChannelWindowsLeftOpen) {
  Make(BaseSettings());
  LogIn();
  auto chan = std::make_shared<TestChannel>("#room");
  window->AddWindow(chan);
  window->UserDisconnect();
  ASSERT_FALSE(chan->closed);  // the Disconnect button leaves the windows open
  net.TakeSentLines();
  window->ConnectOrCancel();
  net.AcceptConnect();
  net.Deliver(":irc.test 001 torvauser :Welcome\r\n:irc.test 376 torvauser :End\r\n");
  const auto sent = net.TakeSentLines();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "JOIN #room");
}

// Without `auto_reconnect`, a hangup closes and forgets the channel windows, and no retry follows.
TEST_F(SessionTest, ServerCloseWithoutReconnectClosesTheWindows) {
  Make(BaseSettings());
  LogIn();
  auto chan = std::make_shared<TestChannel>("#room");
  window->AddWindow(chan);
  net.HangUp();
  EXPECT_TRUE(chan->closed);
  EXPECT_TRUE(window->windows().empty());
  loop.Advance(300000);
  EXPECT_EQ(net.opens.size(), 1u);
}

TEST_F(SessionTest, RegisteredCallbacksConsumeOrPassMessages) {
  struct Runner : CallbackRunner {
    CallbackOutcome outcome = CallbackOutcome::kConsumed;
    std::vector<std::string> seen;
    CallbackOutcome Run(ServerWindow&, std::string_view name, std::string_view line) override {
      seen.push_back(std::string(name) + "|" + std::string(line));
      return outcome;
    }
  } runner;
  hooks.callbacks = &runner;
  Make(BaseSettings());
  window->ConnectOrCancel();
  net.AcceptConnect();
  // The key is the command in lower case, and the alias name goes to the runner along with the
  // callback text of the line.
  window->RegisterCallback("privmsg", "onmsg");
  view.lines.clear();
  net.Deliver(":n!u@h PRIVMSG #c :hi\r\n");
  ASSERT_EQ(runner.seen.size(), 1u);
  EXPECT_EQ(runner.seen[0], "onmsg|n!u@h PRIVMSG #c :hi");
  EXPECT_TRUE(view.lines.empty());  // consumed
  runner.outcome = CallbackOutcome::kDispatch;
  net.Deliver(":n!u@h PRIVMSG #c :again\r\n");
  EXPECT_EQ(view.lines.size(), 1u);
  // `kNoSuchAlias` shows an error naming the alias, then the raw line as information.
  runner.outcome = CallbackOutcome::kNoSuchAlias;
  net.Deliver(":n!u@h PRIVMSG #c :third\r\n");
  EXPECT_TRUE(view.Has(display::kErrorMessage, text::Cat({"ไม่เจอสคริบชื่อ"_cp874, "\x10: onmsg"})));
  EXPECT_TRUE(view.Has(display::kInformation, ":n!u@h PRIVMSG #c :third"));
}

TEST_F(SessionTest, SocksRefusalShowsItsTextAndEndsTheSession) {
  auto s = BaseSettings();
  s.socks.enabled = true;
  s.socks.socks_host = "127.0.0.1";
  s.socks.socks_port = "1080";
  s.socks.userid = "me";
  s.connection_entry = "Net:127.0.0.1:6667";
  Make(s);
  window->ConnectOrCancel();
  ASSERT_EQ(net.opens.size(), 1u);
  // With SOCKS on, the connection opens to the proxy's port, not the IRC port.
  EXPECT_EQ(net.opens[0].port, 1080);
  net.AcceptConnect();
  // Compared with an explicit length of 11, because the request holds NUL bytes that would end a
  // plain string literal early.
  EXPECT_EQ(net.sent, std::string("\x04\x01\x1A\x0B\x7F\x00\x00\x01me\x00", 11));
  EXPECT_TRUE(view.Has(display::kServerNotices, "Requesting SOCKS connection to 127.0.0.1"));
  EXPECT_TRUE(window->socks_handshake());
  // This 8-byte reply means refusal: its text is shown, and the socket is closed with no
  // registration.
  net.Deliver(std::string("\x00\x5B\x00\x00\x00\x00\x00\x00", 8));
  EXPECT_TRUE(view.Has(display::kServerNotices, "SOCKS request rejected or failed"));
  EXPECT_FALSE(window->has_socket());
}

TEST_F(SessionTest, SocksGrantThenRegisters) {
  auto s = BaseSettings();
  s.socks.enabled = true;
  s.socks.socks_host = "127.0.0.1";
  s.connection_entry = "Net:127.0.0.1:6667";
  Make(s);
  window->ConnectOrCancel();
  net.AcceptConnect();
  // Clears the raw handshake bytes, so `TakeSentLines` sees only what follows the grant.
  net.sent.clear();
  // The grant and the first server line arrive in one read.
  net.Deliver(std::string("\x00\x5A\x00\x00\x00\x00\x00\x00", 8) + "NOTICE AUTH :hello\r\n");
  EXPECT_TRUE(view.Has(display::kServerNotices, "SOCKS request granted"));
  const auto sent = net.TakeSentLines();
  // Three lines: with no server password set, no PASS goes between CAP and NICK. The bytes after
  // the 8-byte grant are read as an IRC line.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "CAP LS 302");
  EXPECT_EQ(sent[1], "NICK torvauser");
  EXPECT_TRUE(view.Has(display::kInformation, "NOTICE AUTH :hello"));
}

}  // namespace
