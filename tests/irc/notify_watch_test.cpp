// The notify list at work on one connection: polls, ISON and MONITOR answers compared
// with who was on, the Note lines and the notify events, the entry forms that ask WHOIS.
#include <gtest/gtest.h>

#include <algorithm>

#include "irc/commands_lists.h"
#include "irc/dispatch_fixture.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::irc;
using namespace torva::text::literals;
using torva::testing::DispatchTest;
using torva::testing::S;
namespace cat = torva::display;

namespace {

const std::string kSep = "-";
std::string On(std::string_view nick) { return S(cat::kNote, text::Cat({nick, " มาใน IRC "_cp874})); }
std::string Off(std::string_view nick) { return S(cat::kNote, text::Cat({nick, " ออกไปจาก IRC"_cp874})); }
const std::string kNobody = S(cat::kNote, "ไม่มีใครในรายชื่อแจ้งเตือนเข้ามา IRC"_cp874);
std::string OnEvent(std::string_view nick) { return text::Cat({"38 ", nick, " *@@*  "}); }
std::string OffEvent(std::string_view nick) { return text::Cat({"39 ", nick, " *@@*  "}); }

class NotifyTest : public DispatchTest {
 protected:
  // Logged in with notify polling on; `before_motd` are the server's 005 lines.
  void Start(std::vector<std::string> list, std::string_view before_motd = {}) {
    SessionSettings s = Settings();
    s.options.enable_notify = true;
    s.options.notify_list = std::move(list);
    Make(std::move(s), {}, before_motd);
  }
  // Ticks until the next poll has gone out (at most one poll period).
  bool Poll() {
    executed.clear();
    for (int i = 0; i <= NotifyWatch::kPollTicks; ++i) {
      server->Tick();
      if (!executed.empty() && executed.back().starts_with("/ISON")) return true;
    }
    return false;
  }
  void Answer(std::string_view nicks) { Feed({text::Cat({":irc.test 303 me :", nicks})}); }
};

struct IsonCase {
  const char* name;
  std::vector<std::string> list;
  std::vector<std::string> answers;  // one poll answer each, the first to the login's poll
  std::vector<std::string> shown;
  std::vector<std::string> events;
  std::vector<std::string> online;  // at the end
};

TEST_F(NotifyTest, PollAnswersAreComparedWithWhoWasOn) {
  const IsonCase cases[] = {
      {"nobody on: the first answer says so, later ones nothing", {"bob"}, {"", ""}, {kNobody}, {}, {}},
      {"sign-ons end with a separator, departures follow in online order",
       {"a", "b", "c"},
       {"a b", "c"},
       {On("a"), On("b"), kSep, On("c"), Off("a"), Off("b"), kSep},
       {OnEvent("a"), OnEvent("b"), OnEvent("c"), OffEvent("a"), OffEvent("b")},
       {"c"}},
      {"a nick whose case changes is reported once",
       {"bob"},
       {"bob", "Bob", "BOB"},
       {On("bob"), kSep},
       {OnEvent("bob")},
       {"BOB"}},
      {"a nick named twice in one answer (listed twice, or a quick reconnect) is reported once",
       {"bob", "Bob"},
       {"bob Bob", "BOB bob", "bob"},
       {On("bob"), kSep},
       {OnEvent("bob")},
       {"bob"}},
      {"nicks nobody watches are passed over",
       {"bob"},
       {"mallory bob eve", "eve"},
       {On("bob"), kSep, Off("bob"), kSep},
       {OnEvent("bob"), OffEvent("bob")},
       {}},
      {"an answer naming only strangers counts as empty", {"bob"}, {"mallory"}, {kNobody}, {}, {}},
  };
  for (const IsonCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.list);
    ASSERT_TRUE(server->ison_pending());  // the login's poll
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      if (i > 0) {
        ASSERT_TRUE(Poll());
      }
      Answer(c.answers[i]);
      EXPECT_FALSE(server->ison_pending());
    }
    EXPECT_EQ(view.lines, c.shown);
    EXPECT_EQ(events.raised, c.events);
    EXPECT_EQ(server->notify().online(), c.online);
  }
}

TEST_F(NotifyTest, TheNotifyWindowHearsOfEveryChangeOfWhoIsOn) {
  Start({"bob", "ann"});
  Answer("bob");
  EXPECT_EQ(host.online, (std::vector<std::string>{"bob"}));
  host.online = {"unchanged"};
  ASSERT_TRUE(Poll());
  Answer("bob");
  EXPECT_EQ(host.online, (std::vector<std::string>{"unchanged"}));
  ASSERT_TRUE(Poll());
  Answer("Bob");  // a new spelling is shown, without a report
  EXPECT_EQ(host.online, (std::vector<std::string>{"Bob"}));
  EXPECT_EQ(view.lines, (std::vector<std::string>{On("bob"), kSep}));
}

TEST_F(NotifyTest, NoPollJoinsLinesThatFloodControlHoldsBack) {
  Start({"?bob!b@h"});  // the poll names the nick alone
  Answer("");
  server->settings().options.enable_flood_control = true;
  server->settings().options.flood_limit = 1;
  server->ApplySettings();
  for (int i = 0; i < 5; ++i) server->QueueLine("PRIVMSG #x :line " + std::to_string(i));
  ASSERT_GT(server->send_queue().size(), 0u);
  for (int i = 0; i < 3 * NotifyWatch::kPollTicks; ++i) server->Tick();
  EXPECT_TRUE(executed.empty());  // no poll while lines wait
  loop.Advance(60000);            // the pacing timer sends them all
  ASSERT_EQ(server->send_queue().size(), 0u);
  server->Tick();
  EXPECT_EQ(executed, (std::vector<std::string>{"/ISON bob "}));  // at once, not a period later
}

TEST_F(NotifyTest, UserIsonAndPollingWhileAChannelListRuns) {
  Start({"bob"});
  Answer("");
  Reset();
  // An answer nobody polled for is the user's own /ISON.
  Answer("x y");
  EXPECT_EQ(view.lines, (std::vector<std::string>{S(cat::kNote, "x is on IRC"), S(cat::kNote, "y is on IRC"), kSep}));
  Reset();
  server->SetChannelListRunning(true);
  for (int i = 0; i < 2 * NotifyWatch::kPollTicks; ++i) server->Tick();
  EXPECT_TRUE(executed.empty());
  server->SetChannelListRunning(false);
  EXPECT_TRUE(Poll());
}

TEST_F(NotifyTest, EntriesThatAskWhoisOrWaitForTheAddress) {
  Start({"?bob", "ann!*@*.example"});
  Answer("ann bob");
  // "?bob": one WHOIS and the event at once; "ann!...": WHOIS twice, the event waits.
  EXPECT_EQ(executed, (std::vector<std::string>{"/WHOIS ann", "/WHOIS ann", "/WHOIS bob"}));
  EXPECT_EQ(view.lines, (std::vector<std::string>{On("ann"), On("bob"), kSep}));
  EXPECT_EQ(events.raised, (std::vector<std::string>{OnEvent("bob")}));
  executed.clear();
  Feed({":irc.test 311 me ann annie host.example * :Ann", ":irc.test 318 me ann :End of WHOIS"});
  EXPECT_EQ(executed, (std::vector<std::string>{"/TRIGGER NOTIFY irc.test ann annie@host.example |"}));
}

// ---- MONITOR ----------------------------------------------------------------------------

const std::string kMonitor5 = ":irc.test 005 me MONITOR=5 NETWORK=TestNet :are supported\r\n";

TEST_F(NotifyTest, MonitorReplacesThePollsWithTheSameReports) {
  Start({"bob", "?ann", "carl!*@*", "Bob"}, kMonitor5);
  EXPECT_EQ(std::count(login_sent.begin(), login_sent.end(), "MONITOR + bob,ann,carl"), 1);
  EXPECT_EQ(login_sent.back(), "MONITOR + bob,ann,carl");
  EXPECT_EQ(server->notify().mode(), NotifyWatch::Mode::kMonitor);
  EXPECT_FALSE(Poll());  // no ISON any more
  // The first status of every nick: nobody on, said once all are known.
  Feed({":irc.test 731 me :bob,ann"});
  EXPECT_TRUE(view.lines.empty());
  Feed({":irc.test 731 me :carl"});
  EXPECT_EQ(view.lines, (std::vector<std::string>{kNobody}));
  Reset();
  Feed({":irc.test 730 me :mallory!m@h,bob!b@h"});
  EXPECT_EQ(view.lines, (std::vector<std::string>{On("bob"), kSep}));
  EXPECT_EQ(events.raised, (std::vector<std::string>{OnEvent("bob")}));
  EXPECT_EQ(host.online, (std::vector<std::string>{"bob"}));
  Reset();
  // Gone and back within the grace: no report at all; the new spelling is kept.
  Feed({":irc.test 731 me :bob"});
  server->Tick();
  Feed({":irc.test 730 me :BOB!b@h"});
  for (int i = 0; i < 2 * NotifyWatch::kGoneGraceTicks; ++i) server->Tick();
  EXPECT_TRUE(view.lines.empty());
  EXPECT_TRUE(events.raised.empty());
  EXPECT_EQ(server->notify().online(), (std::vector<std::string>{"BOB"}));
  // Gone for good: reported once the grace is over.
  Feed({":irc.test 731 me :bob"});
  for (int i = 1; i < NotifyWatch::kGoneGraceTicks; ++i) server->Tick();
  EXPECT_TRUE(view.lines.empty());
  server->Tick();
  EXPECT_EQ(view.lines, (std::vector<std::string>{Off("BOB"), kSep}));
  EXPECT_EQ(events.raised, (std::vector<std::string>{OffEvent("BOB")}));
  EXPECT_TRUE(host.online.empty());
  // The entry forms act as with ISON.
  Reset();
  Feed({":irc.test 730 me :ann!a@h,carl!c@h"});
  EXPECT_EQ(executed, (std::vector<std::string>{"/WHOIS ann", "/WHOIS carl", "/WHOIS carl"}));
  EXPECT_EQ(events.raised, (std::vector<std::string>{OnEvent("ann")}));
}

TEST_F(NotifyTest, MonitorListFullOrTooShortFallsBackToIson) {
  // More nicks than the server keeps: ISON from the start.
  Start({"a", "b", "c", "d", "e", "f"}, kMonitor5);
  EXPECT_FALSE(login_sent.back().starts_with("MONITOR"));
  EXPECT_EQ(server->notify().mode(), NotifyWatch::Mode::kIson);
  EXPECT_TRUE(server->ison_pending());
  // The server's list fills up: the list is cleared there and ISON takes over.
  Start({"a", "b"}, kMonitor5);
  EXPECT_EQ(login_sent.back(), "MONITOR + a,b");
  Feed({":irc.test 730 me :a!x@y", ":irc.test 734 me 5 b :Monitor list is full."});
  EXPECT_EQ(net.TakeSentLines(), (std::vector<std::string>{"MONITOR C"}));
  EXPECT_EQ(executed, (std::vector<std::string>{"/ISON a b "}));
  EXPECT_EQ(server->notify().mode(), NotifyWatch::Mode::kIson);
  Reset();
  Answer("a b");  // a stays on unannounced, b comes on
  EXPECT_EQ(view.lines, (std::vector<std::string>{On("b"), kSep}));
}

TEST_F(NotifyTest, NotifyCommandSetsTheServersListAfresh) {
  Start({"bob"}, kMonitor5);
  Feed({":irc.test 730 me :bob!b@h"});
  Reset();
  server->settings().options.notify_list.push_back("ann");
  server->notify().Restart();
  EXPECT_EQ(net.TakeSentLines(), (std::vector<std::string>{"MONITOR C", "MONITOR + bob,ann"}));
  Feed({":irc.test 730 me :bob!b@h", ":irc.test 731 me :ann"});
  EXPECT_EQ(view.lines, (std::vector<std::string>{On("bob"), kSep}));  // everyone on is announced again
}

TEST_F(NotifyTest, MonitorRepliesWithoutMonitorInUseAreShownAsTheyCame) {
  Start({"bob"});
  Answer("");
  Reset();
  Feed({":irc.test 730 me :bob!b@h"});
  EXPECT_TRUE(events.raised.empty());
  EXPECT_EQ(view.lines.size(), 1u);
}

TEST(NotifyEntries, NickPartAndPollLine) {
  EXPECT_EQ(NotifyEntryNick("?bob!u@h"), "bob");
  EXPECT_EQ(NotifyEntryNick("bob extra"), "bob");
  EXPECT_EQ(NotifyEntryNick("?"), "");
  std::vector<std::string> many(200, "nickname");
  const std::string line = BuildIsonLine(many);
  EXPECT_EQ(line.size(), 509u);
  EXPECT_EQ(BuildIsonLine({"?a!x@y", "", "b"}), "/ISON a b ");
}

}  // namespace
