// The notify list on whole connections: MONITOR news from a scripted server and ISON polls
// of a real one (ngircd) with another user coming, changing nick and going, shown in the
// server window and the notify window, with the notify events; the notify window's menu
// commands; the list editor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/options.h"
#include "hostile/hostile_session.h"
#include "irc/raw_client.h"
#include "support/ngircd_server.h"
#include "text/byte_string.h"
#include "text/cp874.h"
#include "windows/notify_editor.h"
#include "windows/notify_window.h"

using namespace torva;
using namespace torva::text::literals;
using torva::testing::HostileSession;
using windows::NotifyWindow;

namespace {

// What the server window shows (the recorder names it "").
std::string ServerNote(std::string_view text) { return text::Cat({"\t\x07", text}); }
// On and Off build the exact server-window lines the tests count for a listed nick coming and
// going. The nick is spliced in as given, so On("buddy") and On("Buddy") are different lines,
// which is why the ngircd test adds both counts.
std::string On(std::string_view nick) { return ServerNote(text::Cat({nick, " มาใน IRC "_cp874})); }
std::string Off(std::string_view nick) { return ServerNote(text::Cat({nick, " ออกไปจาก IRC"_cp874})); }

// The notify events, passed on to the connection's own events.
struct NotifyEvents final : irc::EventSink {
  // next is the sink the session had before this one was put in front, so forwarding keeps the
  // connection's own handling. When it is null, the event's keep_going answer is returned
  // unchanged.
  irc::EventSink* next = nullptr;
  // Each notify event is kept as "NOTIFY nick address" or "NOTIFYOFF nick address", in the order
  // raised. Every other event id passes through unrecorded.
  std::vector<std::string> raised;
  bool RaiseEvent(irc::ServerWindow& s, int id, const irc::EventArgs& a) override {
    if (id == irc::kOnNotify || id == irc::kOnNotifyOff)
      raised.push_back(text::Cat({id == irc::kOnNotify ? "NOTIFY " : "NOTIFYOFF ", a.nick, " ", a.address}));
    return next ? next->RaiseEvent(s, id, a) : a.keep_going;
  }
};

// The nodes of the notify window as "NETWORK: nick nick".
std::vector<std::string> Tree(const NotifyWindow& w) {
  // A node with no nicks gives a line such as "TEST:" with nothing after the colon, which is how
  // the tests see a network whose session is up but has nobody on.
  std::vector<std::string> out;
  for (const auto& node : w.nodes()) {
    std::string line = node.network + ":";
    for (const auto& nick : node.nicks) line += " " + nick;
    out.push_back(line);
  }
  return out;
}

class NotifySession : public HostileSession {
 protected:
  // Watch must run after Start has made window, since it reads the window's current sink to chain
  // to it before putting events in front.
  void Watch() {
    events.next = window->events();
    window->SetEventSink(&events);
  }
  NotifyEvents events;
};

// The scripted welcome advertises MONITOR=100, so the whole list is asked in one MONITOR + line
// and ISON is never sent. The 730 reply marks bob on and the 731 reply marks ann off, and ann's
// 731 raises no NOTIFYOFF because she was never seen on.
TEST_F(NotifySession, MonitorNewsReachesBothWindowsAndRaisesTheEvents) {
  server.Answer("USER ",
                ":srv 001 tv :Welcome\r\n:srv 005 tv MONITOR=100 :are supported\r\n:srv 376 tv :End of MOTD\r\n");
  server.Answer("MONITOR + ", ":srv 730 tv :bob!b@h\r\n:srv 731 tv :ann\r\n");
  irc::SessionSettings s = Settings();
  s.options.enable_notify = true;
  s.options.notify_list = {"bob", "ann"};
  NotifyWindow& tree = connections.OpenNotifyWindow();
  Start(std::move(s));
  Watch();
  window->ConnectOrCancel();
  ASSERT_TRUE(WaitFor([&] { return shown.Has(On("bob")); })) << Dump();
  EXPECT_EQ(ServerLineCount("MONITOR + bob,ann"), 1u);
  EXPECT_EQ(ServerLineCount("ISON"), 0u);
  EXPECT_EQ(Tree(tree), (std::vector<std::string>{"HOSTILE: bob"}));
  EXPECT_EQ(events.raised, (std::vector<std::string>{"NOTIFY bob *@@*"}));

  // ann comes; bob goes and is back before the grace is over; then bob goes for good.
  ServerSays(":srv 730 tv :ann!a@h\r\n:srv 731 tv :bob\r\n");
  // Only one tick passes between bob's 731 and his new 730, which keeps him inside the grace, so
  // no Off is shown. Ticking twice the grace afterwards checks that the pending removal was
  // dropped, not merely delayed.
  connections.Tick();
  ServerSays(":srv 730 tv :bob!b@h\r\n");
  for (int i = 0; i < 2 * irc::NotifyWatch::kGoneGraceTicks; ++i) connections.Tick();
  EXPECT_EQ(Tree(tree), (std::vector<std::string>{"HOSTILE: bob ann"}));
  // After bob's second 731, kGoneGraceTicks ticks make the removal final, leaving exactly one On
  // and one Off for bob.
  ServerSays(":srv 731 tv :bob\r\n");
  for (int i = 0; i < irc::NotifyWatch::kGoneGraceTicks; ++i) connections.Tick();
  EXPECT_EQ(Tree(tree), (std::vector<std::string>{"HOSTILE: ann"}));
  EXPECT_EQ(shown.Count(On("bob")), 1u);
  EXPECT_EQ(shown.Count(Off("bob")), 1u);
  EXPECT_EQ(events.raised, (std::vector<std::string>{"NOTIFY bob *@@*", "NOTIFY ann *@@*", "NOTIFYOFF bob *@@*"}));

  // The menu's commands run on the connection of the node's network.
  EXPECT_FALSE(NotifyWindow::ItemEnabled(NotifyWindow::Item::kWhois, {0, -1}));
  EXPECT_TRUE(NotifyWindow::ItemEnabled(NotifyWindow::Item::kQuery, {}));
  EXPECT_FALSE(tree.Run(NotifyWindow::Item::kWhois, {0, -1}));
  // Running a command closes the menu that MenuOpened marked open. The selection {0, 0} is ann,
  // the only nick left, so Version goes out as a CTCP PRIVMSG and Whois as WHOIS ann.
  tree.MenuOpened();
  ASSERT_TRUE(tree.Run(NotifyWindow::Item::kVersion, {0, 0}));
  EXPECT_FALSE(tree.menu_open());
  ASSERT_TRUE(tree.Run(NotifyWindow::Item::kWhois, {0, 0}));
  ASSERT_TRUE(WaitForServerLine("WHOIS ann")) << Dump();
  EXPECT_EQ(ServerLineCount("PRIVMSG ann :\x01VERSION\x01"), 1u);

  // While the menu is open the tree stays as it is.
  tree.MenuOpened();
  ServerSays(":srv 731 tv :ann\r\n");
  for (int i = 0; i < irc::NotifyWatch::kGoneGraceTicks; ++i) connections.Tick();
  EXPECT_EQ(Tree(tree), (std::vector<std::string>{"HOSTILE: ann"}));
  tree.MenuClosed();

  // The session ends: the network's node goes.
  Type("/quit");
  ASSERT_TRUE(WaitFor([&] { return !window->active(); }));
  EXPECT_TRUE(tree.nodes().empty());
  connections.CloseNotifyWindow();
  EXPECT_EQ(connections.notify_window(), nullptr);
}

// Without MONITOR in the scripted welcome, the list is polled with ISON and the canned 303 reply
// puts bob on. Running Update on the network node asks again, and bob is announced a second time
// even though he never went.
TEST_F(NotifySession, UpdateAsksAgainAndEveryoneOnIsAnnouncedAgain) {
  server.Answer("ISON ", ":srv 303 tv :bob\r\n");
  irc::SessionSettings s = Settings();
  s.options.enable_notify = true;
  s.options.notify_list = {"bob"};
  LogIn(std::move(s));
  ASSERT_TRUE(WaitFor([&] { return shown.Has(On("bob")); })) << Dump();
  // Opened after login, the window is filled at once from what the session already knows.
  NotifyWindow& tree = connections.OpenNotifyWindow();
  EXPECT_EQ(Tree(tree), (std::vector<std::string>{"HOSTILE: bob"}));
  // Update needs only a network.
  ASSERT_TRUE(tree.Run(NotifyWindow::Item::kUpdate, {0, -1}));
  ASSERT_TRUE(WaitFor([&] { return shown.Count(On("bob")) == 2; })) << Dump();
}

// ---- the editor -------------------------------------------------------------------------

TEST(NotifyEditor, EntriesKeepTheirFormsAndBadOnesAreRefused) {
  // The empty string is dropped on load, which leaves four entries. A leading ? sets whois and is
  // kept by Text, and the part after ! becomes the address.
  config::OptionsRecord options;
  options.notify_list = {"?bob", "ann!*@*.example", "?carl!c@h", "", "dan"};
  windows::NotifyListEditor editor(options);
  ASSERT_EQ(editor.entries().size(), 4u);
  EXPECT_TRUE(editor.entries()[0].whois);
  EXPECT_EQ(editor.entries()[1].address, "*@*.example");
  EXPECT_EQ(editor.entries()[2].Text(), "?carl!c@h");

  // The cases are added in order, so accepted entries stay and later duplicate checks see them.
  // Add returns an empty string on success and a message on refusal; "BOB" is refused because bob
  // is already listed, so nicks compare without case.
  const struct {
    const char* name;
    windows::NotifyEntry entry;
    bool accepted;
  } cases[] = {
      {"plain", {"eve", false, ""}, true},
      {"same nick in other case", {"BOB", false, ""}, false},
      {"empty", {"", true, ""}, false},
      {"space in nick", {"a b", false, ""}, false},
      {"bang in nick", {"a!b", false, ""}, false},
      {"space in address", {"fay", false, "x y"}, false},
      {"too long", {"gus", false, std::string(80, 'h')}, false},
      {"whois with address", {"hal", true, "*@*"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(editor.Add(c.entry).empty(), c.accepted) << c.name;
  EXPECT_FALSE(editor.Change(0, {"ann", false, ""}).empty());  // ann is listed already
  EXPECT_TRUE(editor.Change(0, {"Bob", false, ""}).empty());   // the entry's own nick may change case
  // Entry 3 is dan, since eve and hal were appended after it. Index 9 is past the end, so Remove
  // returns false. Apply then writes each entry's Text form: Bob loses its ? through Change, and
  // hal becomes "?hal!*@*".
  EXPECT_TRUE(editor.Remove(3));
  EXPECT_FALSE(editor.Remove(9));
  editor.enabled = true;
  editor.Apply(options);
  EXPECT_EQ(options.notify_list, (std::vector<std::string>{"Bob", "ann!*@*.example", "?carl!c@h", "eve", "?hal!*@*"}));
  EXPECT_TRUE(options.enable_notify);
}

// ApplyNotifyEdits writes the list and the enable flag into the profile named in the settings, and
// asks the server at once: ISON zed goes out without waiting for the next poll.
TEST_F(NotifySession, AppliedEditsAreSavedAndAskedForAtOnce) {
  server.Answer("ISON ", ":srv 303 tv :\r\n");
  irc::SessionSettings s = Settings();
  s.profile = logs.path() / "me.ini";
  LogIn(std::move(s));
  windows::NotifyListEditor editor(window->settings().options);
  ASSERT_TRUE(editor.Add({"zed", false, ""}).empty());
  editor.enabled = true;
  ASSERT_TRUE(windows::ApplyNotifyEdits(*connection, editor));
  ASSERT_TRUE(WaitForServerLine("ISON zed")) << Dump();
  config::OptionsRecord stored;
  config::ReadOptions(logs.path() / "me.ini", stored, platform::DataDir(logs.path()));
  EXPECT_EQ(stored.notify_list, (std::vector<std::string>{"zed"}));
  EXPECT_TRUE(stored.enable_notify);
}

// ---- a real server ----------------------------------------------------------------------

class NotifyNgircd : public ::testing::Test {
 protected:
  // resolver and layer are built on loop, which works only because loop is declared before them.
  NotifyNgircd() : resolver(loop), layer(loop, resolver) {}

  // RunUntil turns the loop until line has been shown at least count times, with 15000 as its
  // limit.
  bool WaitShown(const std::string& line, std::size_t count = 1) {
    return loop.RunUntil([&] { return shown.Count(line) >= count; }, 15000);
  }

  torva::testing::NgircdServer ngircd;
  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  torva::testing::TempDir home;
  torva::testing::ShownLines shown;
  torva::testing::RecordedViews views;
  // connections takes loop, layer and home, all declared above it, so they are built first.
  windows::ConnectionList connections{
      {.loop = loop, .transports = irc::NetTransportFactory(layer), .data_dir = platform::DataDir(home.path())}};
  NotifyEvents events;
};

// buddy is watched plainly and pal with the ? form. One raw client plays both nicks in turn.
TEST_F(NotifyNgircd, AnotherUserComesChangesNickAndGoes) {
  if (!torva::testing::NgircdServer::Available()) GTEST_SKIP() << "ngircd is not installed";
  ASSERT_TRUE(ngircd.running()) << ngircd.error();
  irc::SessionSettings s;
  s.connection_entry = "Test:127.0.0.1:" + std::to_string(ngircd.port());
  s.nick = "watcher";
  s.ident = "tv";
  s.real_name = "Torva";
  s.options.enable_notify = true;
  s.options.notify_list = {"buddy", "?pal"};
  views.shown = &shown;
  NotifyWindow& tree = connections.OpenNotifyWindow();
  windows::Connection& c = connections.Open(std::move(s), views);
  events.next = c.server().events();
  c.server().SetEventSink(&events);
  // The frame's ticker, fast: a poll every 21 ticks.
  const auto ticker = loop.AddTimer(5, true, [&] { connections.Tick(); });
  c.server().ConnectOrCancel();
  // The first poll's empty answer shows this note, and the tree then holds the network node alone.
  ASSERT_TRUE(WaitShown(ServerNote("ไม่มีใครในรายชื่อแจ้งเตือนเข้ามา IRC"_cp874))) << ngircd.log();
  EXPECT_EQ(Tree(tree), (std::vector<std::string>{"TEST:"}));

  auto buddy = std::make_unique<torva::testing::RawIrcClient>(loop, ngircd.port());
  ASSERT_TRUE(buddy->Register("buddy"));
  ASSERT_TRUE(WaitShown(On("buddy")));
  EXPECT_EQ(Tree(tree), (std::vector<std::string>{"TEST: buddy"}));
  // A new spelling of the same nick is no news.
  buddy->Send("NICK Buddy");
  ASSERT_TRUE(loop.RunUntil([&] { return Tree(tree) == std::vector<std::string>{"TEST: Buddy"}; }, 15000));
  // pal is a different listed nick, so pal comes on and Buddy goes under the spelling last seen.
  buddy->Send("NICK pal");
  ASSERT_TRUE(WaitShown(On("pal")));
  ASSERT_TRUE(WaitShown(Off("Buddy")));
  EXPECT_EQ(Tree(tree), (std::vector<std::string>{"TEST: pal"}));
  buddy->Send("QUIT :bye");
  ASSERT_TRUE(WaitShown(Off("pal")));
  EXPECT_EQ(Tree(tree), (std::vector<std::string>{"TEST:"}));
  loop.CancelTimer(ticker);

  EXPECT_EQ(shown.Count(On("buddy")) + shown.Count(On("Buddy")), 1u);
  // The NOTIFY keeps buddy's first spelling, while the NOTIFYOFF uses Buddy, the spelling current
  // when it went.
  EXPECT_EQ(events.raised, (std::vector<std::string>{"NOTIFY buddy *@@*", "NOTIFY pal *@@*", "NOTIFYOFF Buddy *@@*",
                                                     "NOTIFYOFF pal *@@*"}));
}

}  // namespace
