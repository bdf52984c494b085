// Where private and channel text goes: the routing settings, open windows, the active
// window, the ignore list, CTCP framing.
#include <gtest/gtest.h>

#include "irc/dispatch_fixture.h"
#include "irc/server_message.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::irc;
using namespace torva::text::literals;
using torva::testing::DispatchTest;
using torva::testing::RecWindow;
using torva::testing::S;
namespace cat = torva::display;

namespace {

using Lines = std::vector<std::string>;

// Which window the recording host reports as active: none, the server window, or channel #x.
enum class Active { kNone, kServer, kChannel };

struct RouteCase {
  const char* name;
  int dest;  // PrivateMsgDest or PrivateNoticeDest
  bool notice;
  Active active;
  bool query_open;  // a query window "bob" exists
  bool stop_event;  // the routing event (INCOMING / NOTICE / TEXT) answers false
  // Host calls expected, in order.
  Lines calls;
  Lines events;  // event ids raised, in order
  // Lines expected in the view, where server-window output goes.
  Lines shown;
};

class Routing : public DispatchTest {};

// Read from the cases: for messages, dest 0 is the collector window, 1 is a query per sender and 2
// is the active window, and with dest 0 or 1 an open query for the sender wins. For notices, dest
// 0 is the server window. A routing event answered false stops the text, but the event is still
// raised.
TEST_F(Routing, PrivateTextMatrix) {
  const std::string hi = "line bob 1 bob hi u@h";
  const RouteCase cases[] = {
      {"open query wins", 1, false, Active::kNone, true, false, {hi}, {}, {}},
      {"open query wins over collector", 0, false, Active::kNone, true, false, {hi}, {}, {}},
      {"query per sender",
       1,
       false,
       Active::kNone,
       false,
       false,
       {"open query bob", hi, "attention bob focus"},
       {"27"},
       {}},
      {"query per sender, event stops", 1, false, Active::kNone, false, true, {}, {"27"}, {}},
      {"collector",
       0,
       false,
       Active::kNone,
       false,
       false,
       {"open collector \xAB"
        "Messages\xBB",
        "line \xAB"
        "Messages\xBB 1 bob hi u@h",
        "attention \xAB"
        "Messages\xBB focus"},
       {"27"},
       {}},
      {"current window: a channel", 2, false, Active::kChannel, false, false, {"add #x \x13<bob> hi"}, {"54"}, {}},
      {"current window: the server", 2, false, Active::kServer, false, false, {}, {"54"}, {"\x13<bob> hi", "-"}},
      {"current window: none", 2, false, Active::kNone, false, false, {}, {"54"}, {"\x13<bob> hi"}},
      {"current window, event stops", 2, false, Active::kChannel, false, true, {}, {"54"}, {}},
      {"notice to the server window",
       0,
       true,
       Active::kNone,
       false,
       false,
       {},
       {"37"},
       {S(cat::kNotice, "[bob] : hi")}},
      {"notice, event stops", 0, true, Active::kNone, false, true, {}, {"37"}, {}},
      {"notice to a query",
       1,
       true,
       Active::kNone,
       false,
       false,
       {"open query bob", "line bob 2 bob hi u@h", "attention bob focus"},
       {},
       {}},
      {"notice into an open query", 0, true, Active::kNone, true, false, {"line bob 2 bob hi u@h"}, {}, {}},
      {"notice to the current channel", 2, true, Active::kChannel, false, false, {"line #x 2 bob hi u@h"}, {}, {}},
      {"notice, current is the server",
       2,
       true,
       Active::kServer,
       false,
       false,
       {},
       {"37"},
       {S(cat::kNotice, "[bob] : hi"), "-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the option for the message kind under test is changed; the other keeps its default.
    auto s = Settings();
    if (c.notice) {
      s.options.private_notice_dest = c.dest;
    } else {
      s.options.private_msg_dest = c.dest;
    }
    Make(s);
    RecWindow& channel = AddWindow("#x");
    if (c.query_open) AddWindow("bob", false);
    // The active channel and the active server are set separately; kNone leaves both off.
    host.active = c.active == Active::kChannel ? &channel : nullptr;
    host.server_active = c.active == Active::kServer;
    // All three routing events get the same answer, so whichever one a case raises can stop it.
    for (int id : {kOnIncoming, kOnNotice, kOnText}) events.answers[id] = !c.stop_event;
    // The PRIVMSG target is ME and the NOTICE target is me; both are handled as private text here.
    Feed({c.notice ? ":bob!u@h NOTICE me :hi" : ":bob!u@h PRIVMSG ME :hi"});
    EXPECT_EQ(host.calls, c.calls);
    Lines ids;
    // Raised events begin with their id and a space; only the ids are compared.
    for (const auto& e : events.raised) ids.push_back(e.substr(0, e.find(' ')));
    EXPECT_EQ(ids, c.events);
    EXPECT_EQ(view.lines, c.shown);
  }
}

TEST_F(Routing, CollectorIsReusedAndNewMessagesNeedNotTakeTheFocus) {
  auto s = Settings();
  s.options.private_msg_dest = 0;
  // With this option set, the collector's attention call asks for quiet instead of focus.
  s.options.no_msg_interrupts = true;
  Make(s);
  Feed({":bob!u@h PRIVMSG me :one", ":ann!v@h PRIVMSG me :two"});
  EXPECT_EQ(host.calls, (Lines{"open collector \xAB"
                               "Messages\xBB",
                               "line \xAB"
                               "Messages\xBB 1 bob one u@h",
                               "attention \xAB"
                               "Messages\xBB quiet",
                               "line \xAB"
                               "Messages\xBB 1 ann two v@h",
                               "attention \xAB"
                               "Messages\xBB quiet"}));
  EXPECT_EQ(events.raised.size(), 1u);  // ON INCOMING only for the window's opening
}

TEST_F(Routing, NoticesToANonDedicatedSetupUseTheCollectorAndBeep) {
  auto s = Settings();
  s.options.private_notice_dest = 1;
  // Without dedicated windows, dest 1 is served by the collector, and the beep comes before it
  // opens.
  s.options.use_dedicated_msg_wins = false;
  s.options.beep_on_notices = true;
  Make(s);
  Feed({":bob!u@h NOTICE me :hi"});
  EXPECT_EQ(host.calls, (Lines{"beep",
                               "open collector \xAB"
                               "Messages\xBB",
                               "line \xAB"
                               "Messages\xBB 2 bob hi u@h",
                               "attention \xAB"
                               "Messages\xBB focus"}));
}

TEST_F(Routing, OpNoticeToMeReachesTheChannel) {
  Make();
  AddWindow("#x");
  AddWindow("bob", false);  // never used for an op notice
  // The cp874 prefix followed by a channel and a colon marks a notice for that channel's ops; the
  // text after the colon reaches #x with line kind 49.
  const std::string line = text::Cat({":bob!u@h NOTICE me :", "-เฉพาะ @-"_cp874, " #x: ops please"});
  Feed({line});
  EXPECT_EQ(host.calls, (Lines{"line #x 49 bob ops please u@h"}));
  // The raised event carries nick, address, text and channel.
  EXPECT_EQ(events.raised, (Lines{"41 bob u@h ops please #x"}));
  // No such channel window: the notice line instead.
  Reset();
  const std::string elsewhere = text::Cat({":bob!u@h NOTICE me :", "-เฉพาะ @-"_cp874, " #y: hello"});
  Feed({elsewhere});
  // The prefix is dropped, but the rest, channel and colon included, is shown as a plain notice.
  EXPECT_EQ(view.lines, (Lines{S(cat::kNotice, "[bob] :  #y: hello"), "-"}));
}

TEST_F(Routing, IgnoredSendersAreDroppedOrOnlyRaiseTheIgnoreEvent) {
  auto s = Settings();
  // One mask matches any nick from a host, the other one nick from anywhere.
  s.options.ignore_list = {"*!*@spam.example", "troll!*@*"};
  s.options.ignore_enabled = true;
  Make(s);
  AddWindow("#x");
  Feed({":bob!u@spam.example PRIVMSG #x :buy", ":troll!t@h NOTICE #x :boo", ":troll!t@h PRIVMSG me :psst",
        ":troll!t@h PRIVMSG me :\x01VERSION\x01", ":ann!a@ok PRIVMSG #x :fine"});
  // Only the unignored sender's channel line gets through.
  EXPECT_EQ(host.calls, (Lines{"line #x 1 ann fine a@ok"}));
  // Ignored private text and CTCP raise event 26 with the text, which is empty for the CTCP;
  // ignored channel text and notices raise nothing.
  EXPECT_EQ(events.raised, (Lines{"26 troll t@h psst ", "26 troll t@h  "}));
  EXPECT_TRUE(view.lines.empty());
  // The switch off: nobody is ignored.
  Reset();
  // The option is flipped on the live server's settings, without a new Make.
  server->settings().options.ignore_enabled = false;
  Feed({":troll!t@h PRIVMSG #x :boo"});
  EXPECT_EQ(host.calls, (Lines{"line #x 1 troll boo t@h"}));
}

TEST_F(Routing, ChannelTextFallbacks) {
  Make();
  AddWindow("#x");
  // A window named like the server's host is the server window: no channel there.
  Feed({":bob!u@h PRIVMSG irc.test :x"});
  EXPECT_EQ(view.lines, (Lines{S(cat::kErrorMessage, " ***INTERNAL***   Unable to locate Destination")}));
  Reset();
  // Refusing the notice event drops the channel notice before any window gets it.
  events.answers[kOnNotice] = false;
  Feed({":bob!u@h NOTICE #x :quiet", ":bob!u@h PRIVMSG #nowhere :lost"});
  EXPECT_TRUE(host.calls.empty());
  // Text for a channel without a window is shown as a notice naming the channel.
  EXPECT_EQ(view.lines, (Lines{S(cat::kNotice, "bob: -#nowhere- lost")}));
}

// Records every CTCP the dispatcher hands over as keyword, type, message code, argument text,
// target and the ignored flag; the return value tells the dispatcher whether the CTCP was handled.
struct RecordingCtcp : CtcpProcessor {
  Lines seen;
  bool handled = true;
  bool ProcessCtcp(ServerWindow&, ServerMessage& m, std::string_view keyword, int type, std::string_view& t,
                   std::string_view target, bool ignored) override {
    seen.push_back(text::Cat({keyword, " ", text::IntToStr(type), " ", text::IntToStr(m.code), " ", t, " to ", target,
                              ignored ? " ignored" : ""}));
    return handled;
  }
};

TEST_F(Routing, CtcpWithoutAHandlerIsShownAndNotAnswered) {
  Make();
  AddWindow("#x");
  Feed({":bob!u@h PRIVMSG me :\x01VERSION\x01", ":bob!u@h PRIVMSG #x :\x01PING 123\x01",
        ":bob!u@h NOTICE me :\x01VERSION Other 1.0\x01",
        ":bob!u@h PRIVMSG #x :\x01"
        "ACTION waves\x01"});
  // Queries are shown with the sender's address and their argument, and the NOTICE is shown as a
  // response with the nick only; ACTION still becomes a channel line.
  EXPECT_EQ(view.lines, (Lines{S(cat::kCtcpQuery, "[bob!u@h VERSION] "), S(cat::kCtcpQuery, "[bob!u@h PING] 123"),
                               S(cat::kCtcpReply, "[bob VERSION Response]: Other 1.0"), "-"}));
  EXPECT_EQ(host.calls, (Lines{"line #x 0 bob waves u@h"}));
  // Nothing is sent back to the server.
  EXPECT_TRUE(net.TakeSentLines().empty());
}

TEST_F(Routing, CtcpGoesToTheInstalledHandler) {
  RecordingCtcp ctcp;
  DispatchSetup setup;
  setup.ctcp = &ctcp;
  Make({}, std::move(setup));
  AddWindow("#x");
  Feed({":bob!u@h PRIVMSG me :\x01TIME\x01", ":bob!u@h NOTICE me :\x01PING 5\x01",
        ":bob!u@h PRIVMSG #x :\x01"
        "ACTION waves\x01"});
  // The PRIVMSG and the NOTICE arrive with different type and code values; both are addressed to
  // me.
  EXPECT_EQ(ctcp.seen, (Lines{"TIME 4 4  to me", "PING 1 2 5 to me"}));
  EXPECT_EQ(host.calls, (Lines{"line #x 0 bob waves u@h"}));  // ACTION never reaches the handler
  // Not handled: the text goes on with the code the handler left (a sound request).
  ctcp.handled = false;
  Reset();
  Feed({":bob!u@h PRIVMSG #x :\x01SOUND ding.wav\x01"});
  // The handler returned false, so the SOUND argument still reaches the channel, with line kind 9.
  EXPECT_EQ(host.calls, (Lines{"line #x 9 bob ding.wav u@h"}));
}

}  // namespace

// Private messages from many new nicks open query windows only at a bounded rate: past
// it (20 in 10 seconds) they go to the collector window, which says so once per burst;
// known nicks keep their windows, and once the period has passed new windows open again.
TEST_F(Routing, NewQueryWindowsBeyondTheRateGoToTheCollector) {
  auto s = Settings();
  s.options.private_msg_dest = 1;
  Make(s);
  const std::string collector =
      "\xAB"
      "Messages"
      "\xBB";
  // Each call feeds one PRIVMSG from every nick n<from> up to n<to - 1>.
  auto flood = [&](int from, int to) {
    for (int i = from; i < to; ++i) Feed({":n" + std::to_string(i) + "!u@h PRIVMSG me :hi"});
  };
  // Counts the recorded host calls that begin with prefix.
  auto count = [&](const std::string& prefix) {
    return std::count_if(host.calls.begin(), host.calls.end(),
                         [&](const std::string& c) { return c.starts_with(prefix); });
  };
  flood(0, 50);
  // Of 50 new nicks, n0 to n19 get query windows, and n20 to n49, 30 in all, go to the collector.
  EXPECT_EQ(count("open query "), 20);
  EXPECT_EQ(count("open collector"), 1);
  EXPECT_EQ(count("line " + collector + " 1 n"), 30);
  // The collector's add call, one per burst, is the notice that the rate was reached.
  EXPECT_EQ(count("add " + collector), 1) << "one notice for the burst";
  EXPECT_EQ(count("line n19 1 n19 hi"), 1);
  EXPECT_EQ(count("line " + collector + " 1 n20 hi"), 1);
  Reset();
  Feed({":n3!u@h PRIVMSG me :again"});  // a nick with a window keeps it
  EXPECT_EQ(host.calls, (Lines{"line n3 1 n3 again u@h"}));
  Reset();
  // Moving the loop's clock on by one full period lets new windows open again.
  loop.Advance(irc::WindowOpenRate::kPeriodMs);
  flood(100, 125);
  EXPECT_EQ(count("open query "), 20);
  // 25 more new nicks give again 20 windows and 5 collector lines, counted afresh since Reset.
  EXPECT_EQ(count("line " + collector + " 1 n"), 5);
  EXPECT_EQ(count("add " + collector), 1) << "a new burst is told again";
}
