// Channel and query windows through a recording view: member list, modes, topic, lines.
#include <gtest/gtest.h>

#include "irc/match.h"
#include "support/temp_dir.h"
#include "text/cp874.h"
#include "window_fixture.h"

using namespace torva;
using namespace torva::windows;
using namespace torva::windows::testing;
using namespace torva::text::literals;

namespace {

// Turns the collector's name into the std::string that Open takes.
std::string S(std::string_view v) { return std::string(v); }

// Marked members sort first, and voice moves after the nick ("+alice" becomes "alice+"). "Bob" is
// dropped as a repeat of the earlier "bob", which leaves six entries.
TEST_F(WindowTest, NamesReplySortsMarkedFirstAndDropsRepeats) {
  auto w = Open(WindowKind::kChannel, "#c");
  w->SetMembers({"bob", "@Carol", "+alice", ".dave", "@al", "Bob", "zed+"});
  const std::vector<std::string> want = {".dave", "@al", "@Carol", "alice+", "bob", "zed+"};
  EXPECT_EQ(ModelMembers(*w), want);
  EXPECT_EQ(view.members, want);
  EXPECT_EQ(view.member_count, "6 รายชื่อ"_cp874);
  // FindMember ignores case and returns the sorted index: "@Carol" is third, so CAROL gives 2.
  EXPECT_EQ(w->FindMember("CAROL"), 2);
  EXPECT_EQ(w->FindMember("zed"), 5);
  EXPECT_EQ(w->FindMember("nobody"), -1);
}

// One channel's life: every step's shown line and the member list after it.
TEST_F(WindowTest, ChannelEventSequenceShowsExactLinesAndKeepsMembers) {
  // Each step clears the view and delivers one event. It then checks the single shown line (or
  // that nothing is shown) and the members in both the model and the view.
  auto w = OpenChannel({"@me", "bob", "carol+"});
  struct Step {
    int code;
    std::string nick, text, address, line;
    std::vector<std::string> members;
  };
  // Points shown by the steps: "+ov" moves dave to the front as "@dave+". A part reason loses its
  // leading colon. The \x03 colour code and its digit are removed from the shown address, while
  // \x02 in a kick reason is kept. A mode aimed at someone absent is still shown.
  const std::vector<Step> steps = {
      {kCodeJoin,
       "dave",
       "",
       "d@h1.net",
       Line(2, "dave [d@h1.net] เข้ามาห้อง #c"_cp874),
       {"@me", "bob", "carol+", "dave"}},
      {kCodeMode,
       "bob",
       "+ov dave dave",
       "b@h2.net",
       Line(8, "bob ตั้งโหมด : +ov dave dave"_cp874),
       {"@dave+", "@me", "bob", "carol+"}},
      // An operator with voice keeps both marks across a nick change.
      {kCodeNick, "dave", "Dan", "d@h9.net", Line(8, "dave เปลี่ยนชื่อเป็น Dan"_cp874), {"@Dan+", "@me", "bob", "carol+"}},
      {kCodeMode,
       "bob",
       "-v carol",
       "b@h2.net",
       Line(8, "bob ตั้งโหมด : -v carol"_cp874),
       {"@Dan+", "@me", "bob", "carol"}},
      {kCodePart,
       "bob",
       ":bye now",
       "b@h2.net",
       Line(3, "bob [b@h2.net] ออกไปจาก #c (bye now)"_cp874),
       {"@Dan+", "@me", "carol"}},
      {kCodeQuit,
       "carol",
       "Quit: zz",
       "c@h3.net",
       Line(7, "carol [c@h3.net] ออกไปจาก IRC (Quit: zz)"_cp874),
       {"@Dan+", "@me"}},
      // Not a member: no line, no change.
      {kCodeQuit, "stranger", "x", "s@h", "", {"@Dan+", "@me"}},
      {kCodeNick, "stranger", "other", "s@h", "", {"@Dan+", "@me"}},
      {kCodeJoin,
       "zed",
       "",
       "z@h\x03"
       "4x.net",
       Line(2, "zed [z@hx.net] เข้ามาห้อง #c"_cp874),
       {"@Dan+", "@me", "zed"}},
      {kCodeKick,
       "Dan",
       "zed :spam \x02now",
       "d@h9.net",
       Line(6, "Dan เตะผู้เล่น zed ห้อง #c (spam \x02now)"_cp874),
       {"@Dan+", "@me"}},
      // Kicking someone absent changes nothing.
      {kCodeMode, "Dan", "-o ghost", "d@h9.net", Line(8, "Dan ตั้งโหมด : -o ghost"_cp874), {"@Dan+", "@me"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.nick + " " + std::to_string(s.code) + " " + s.text);
    view.lines.clear();
    w->HandleChannelEvent(s.code, s.nick, s.text, s.address);
    if (s.line.empty())
      EXPECT_TRUE(view.lines.empty());
    else
      EXPECT_EQ(view.lines, std::vector<std::string>{s.line});
    EXPECT_EQ(ModelMembers(*w), s.members);
    EXPECT_EQ(view.members, s.members);
  }
  // Two members are left after the kick, and the label reflects that count.
  EXPECT_EQ(view.member_count, "2 รายชื่อ"_cp874);
  ASSERT_NE(w->members().Get("Dan"), nullptr);
  // The nick change updated Dan's stored address to the one carried by that event.
  EXPECT_EQ(w->members().Get("Dan")->address->address, "d@h9.net");
  // One event per step, except that the "+ov" step raises both ON OP and ON MODE. The two steps
  // from a non-member raise nothing.
  EXPECT_EQ(events.Numbers(), (std::vector<int>{irc::kOnJoin, irc::kOnOp, irc::kOnMode, irc::kOnNick, irc::kOnMode,
                                                irc::kOnPart, irc::kOnQuit, irc::kOnJoin, irc::kOnKick, irc::kOnDeop}));
  // Event variables are "name=value" pairs joined by "\r".
  EXPECT_EQ(events.Find(irc::kOnNick)->variables, "OldNick=dave\rNewNick=Dan");
  EXPECT_EQ(events.Find(irc::kOnQuit)->variables, "quitmsg=Quit: zz");
  EXPECT_EQ(events.Find(irc::kOnKick)->variables, "victim=zed\rkickmsg=spam \x02now");
}

// With hide_joins_parts on, no line is shown, but the member list and the events still follow
// every join, part and quit.
TEST_F(WindowTest, HiddenJoinsAndPartsStillChangeMembersAndRaiseEvents) {
  options().hide_joins_parts = true;
  auto w = OpenChannel();
  w->HandleChannelEvent(kCodeJoin, "bob", "", "b@h");
  w->HandleChannelEvent(kCodeJoin, "carol", "", "c@h2");
  w->HandleChannelEvent(kCodePart, "bob", "", "b@h");
  w->HandleChannelEvent(kCodeQuit, "carol", "bye", "c@h2");
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(view.members, (std::vector<std::string>{"@me"}));
  EXPECT_EQ(events.Numbers(), (std::vector<int>{irc::kOnJoin, irc::kOnJoin, irc::kOnPart, irc::kOnQuit}));
}

// A false answer from ON JOIN stops the line from being shown, but bob is still added.
TEST_F(WindowTest, EventVetoSuppressesTheLineButNotTheModelChange) {
  auto w = OpenChannel();
  events.answers[irc::kOnJoin] = false;
  w->HandleChannelEvent(kCodeJoin, "bob", "", "b@h");
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(view.members, (std::vector<std::string>{"@me", "bob"}));
}

// The user's own join raises ON JOINED instead of ON JOIN, and adds no member to a window opened
// without a names list.
TEST_F(WindowTest, OwnJoinRaisesJoinedAndAddsNoEntry) {
  auto w = Open(WindowKind::kChannel, "#c");
  w->HandleChannelEvent(kCodeJoin, "me", "", "u@my.host");
  EXPECT_EQ(events.Numbers(), std::vector<int>{irc::kOnJoined});
  EXPECT_EQ(view.lines, std::vector<std::string>{Line(2, "me [u@my.host] เข้ามาห้อง #c"_cp874)});
  EXPECT_EQ(w->members().size(), 0u);
}

// "+ov-v a a b" makes a "@a+" and b plain. The voice change is what also raises ON MODE.
TEST_F(WindowTest, ModeLinesUpdateMarksFlagsAndRaiseTheRightEvents) {
  auto w = OpenChannel({"@me", "a", "b+"});
  // o and v to one member, v away from another: ON OP, and ON MODE because v changed.
  w->HandleChannelEvent(kCodeMode, "x", "+ov-v a a b", "x@h");
  EXPECT_EQ(view.members, (std::vector<std::string>{"@a+", "@me", "b"}));
  EXPECT_EQ(events.Numbers(), (std::vector<int>{irc::kOnOp, irc::kOnMode}));
  EXPECT_EQ(events.Find(irc::kOnOp)->variables, "victim=a");

  // z and t are two flags; only t shows.
  events.raised.clear();
  // z is stored but left out of the caption, so only t shows.
  w->HandleChannelEvent(kCodeMode, "x", "+zt", "x@h");
  EXPECT_TRUE(w->modes().z);
  EXPECT_TRUE(w->modes().t);
  EXPECT_EQ(view.caption, "#c [+t] ");
  EXPECT_EQ(events.Find(irc::kOnMode)->variables, "key=\rlastkey=\rlastmode=\rlastlimit=\rlimit=\rmode=+t");

  // Key and limit, and the previous values in the event.
  w->HandleChannelEvent(kCodeMode, "x", "+kl secret 10", "x@h");
  EXPECT_EQ(view.caption, "#c [+tkl secret 10] ");
  events.raised.clear();
  // Removing both key and limit brings back "+t", while the event still carries the old key, limit
  // and mode text.
  w->HandleChannelEvent(kCodeMode, "x", "-lk secret", "x@h");
  EXPECT_EQ(view.caption, "#c [+t] ");
  EXPECT_EQ(events.Find(irc::kOnMode)->variables,
            "key=\rlastkey=secret\rlastmode=+tkl secret 10\rlastlimit=10\rlimit=\rmode=+t");

  // The user's own mode changes raise no ON MODE; unknown letters are ignored.
  events.raised.clear();
  // The user's own changes still set flags but raise nothing, and the unknown Y is dropped.
  w->HandleChannelEvent(kCodeMode, "me", "+mY", "u@my");
  EXPECT_TRUE(w->modes().m);
  EXPECT_TRUE(events.raised.empty());

  // A server changes modes: ON SERVERMODE; a server op of another: ON SERVEROP with opserver.
  w->HandleChannelEvent(kCodeMode, "irc.test", "+o b", "irc.test");
  EXPECT_EQ(events.Find(irc::kOnServerOp)->variables, "victim=b\ropserver=irc.test");
  w->HandleChannelEvent(kCodeMode, "irc.test", "+n", "irc.test");
  EXPECT_NE(events.Find(irc::kOnServerMode), nullptr);
}

// The server banning the user's nick ("ME" still matches) raises ON SERVERBANNED with nick "*" and
// address "*@*".
TEST_F(WindowTest, BansOnTheUsersNickAndOwnStatus) {
  auto w = OpenChannel({"@me", "a"});
  w->HandleChannelEvent(kCodeMode, "irc.test", "+b ME", "irc.test");
  ASSERT_EQ(events.raised.size(), 1u);
  EXPECT_EQ(events.raised[0].number, irc::kOnServerBanned);
  EXPECT_EQ(events.raised[0].nick, "*");
  EXPECT_EQ(events.raised[0].address, "*@*");
  events.raised.clear();
  w->HandleChannelEvent(kCodeMode, "a", "+b me", "a@h");
  w->HandleChannelEvent(kCodeMode, "irc.test", "+b *!*@bad", "irc.test");
  w->HandleChannelEvent(kCodeMode, "a", "-o me", "a@h");
  // One event per line: banned by a member, a server ban on another mask, and the user deopped.
  EXPECT_EQ(events.Numbers(), (std::vector<int>{irc::kOnBanned, irc::kOnServerBan, irc::kOnDeoped}));
  EXPECT_FALSE(w->we_are_op());
  // Losing op takes the user out of the marked group, so "me" now sorts after "a".
  EXPECT_EQ(view.members, (std::vector<std::string>{"a", "me"}));
  options().use_op_control_panel = true;
  // With use_op_control_panel on, regaining op shows the operator controls.
  w->HandleChannelEvent(kCodeMode, "irc.test", "+o me", "irc.test");
  EXPECT_TRUE(w->we_are_op());
  EXPECT_TRUE(view.op_controls);
  EXPECT_EQ(events.raised.back().number, irc::kOnServerOpped);

  // Operator status given at joining shows in the names list only.
  auto made = Open(WindowKind::kChannel, "#made");
  view.op_controls = false;
  // A "@me" in a names list sets operator status and the controls, without any MODE line.
  made->SetMembers({"bob", "@me"});
  EXPECT_TRUE(made->we_are_op());
  EXPECT_TRUE(view.op_controls);
}

// r is ignored in a MODE line but taken from a mode reply. A later reply clears i and m, which
// came from the MODE line, but keeps r and d.
TEST_F(WindowTest, ChannelModeReplyResetsAndKeepsHiddenFlags) {
  auto w = OpenChannel();
  w->HandleChannelEvent(kCodeMode, "x", "+imr", "x@h");  // r is not taken from a MODE line
  EXPECT_FALSE(w->modes().r);
  w->ApplyModeString("+rd");
  w->ApplyModeString("+ntk sesame");
  EXPECT_TRUE(w->modes().r);
  EXPECT_TRUE(w->modes().d);
  EXPECT_FALSE(w->modes().i);
  EXPECT_FALSE(w->modes().m);
  EXPECT_EQ(view.caption, "#c [+ntk sesame] ");
  EXPECT_EQ(w->last_mode_text(), "+ntk sesame");
}

TEST_F(WindowTest, TopicReplyAndTopicChanges) {
  auto w = OpenChannel();
  w->HandleChannelEvent(kCodeJoin, "me", "", "u@h");
  view.lines.clear();
  // The reply at join shows no line; it marks the topic seen.
  w->HandleChannelEvent(kCodeTopicReply, "me", "first \x02topic\x02", "");
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(w->topic(), "first topic");
  EXPECT_EQ(view.caption, "#c first topic");
  w->HandleChannelEvent(kCodeTopic, "bob", "second", "b@h");
  EXPECT_EQ(view.lines.back(), Line(8, "bob แก้ใขหัวข้อเป็น  \"second\""_cp874));
  // The event carries the topic that was in place before the change.
  EXPECT_EQ(events.Find(irc::kOnTopic)->variables, "lasttopic=first topic");
  // A later topic reply is shown as a change made by the user.
  w->HandleChannelEvent(kCodeTopicReply, "me", "third", "");
  EXPECT_EQ(view.lines.back(), Line(8, "me ได้เปลี่ยนหัวข้อห้องเป็น \"third\""_cp874));
  // Topics are cut to kMaxTopic.
  w->SetTopic(std::string(300, 'x'));
  EXPECT_EQ(w->topic().size(), kMaxTopic);
  w->SetTopic("t");
  w->ShowTopic();
  EXPECT_EQ(view.lines.back(), Line(8, "#c topic: t"));
}

// After the user joins a channel with no topic, the first change is not shown and the next one is.
// Another user's message after a rejoin counts as a shown line, so the following change is shown.
TEST_F(WindowTest, TopicChangesAreShownOnceTheChannelShowedALineAfterJoining) {
  // Right after joining a channel without a topic: the first change is not shown yet.
  auto w = OpenChannel();
  w->HandleChannelEvent(kCodeJoin, "me", "", "u@h");
  view.lines.clear();
  w->HandleChannelEvent(kCodeTopic, "bob", "one", "b@h");
  EXPECT_TRUE(view.lines.empty());
  w->HandleChannelEvent(kCodeTopic, "bob", "two", "b@h");
  EXPECT_EQ(view.lines.size(), 1u);

  // Joined again, people talk first: the next change by someone else is shown.
  w->HandleChannelEvent(kCodeJoin, "me", "", "u@h");
  w->HandleChannelEvent(kCodePrivmsg, "carol", "hello all", "c@h");
  view.lines.clear();
  w->HandleChannelEvent(kCodeTopic, "bob", "three", "b@h");
  ASSERT_EQ(view.lines.size(), 1u);
  EXPECT_EQ(view.lines.back(), Line(8, "bob แก้ใขหัวข้อเป็น  \"three\""_cp874));
  EXPECT_EQ(view.caption, "#c three");
}

// The window leaves the server's lookup before ON KICKED is raised, so an event handler can no
// longer find "#c". With auto_rejoin on, only "/JOIN #c" runs.
TEST_F(WindowTest, KickOfTheUserLeavesTheLookupAtOnceAndRejoins) {
  options().auto_rejoin = true;
  auto w = OpenChannel({"@me", "bob"});
  bool found_during_event = true;
  events.action = [&](int number, const irc::EventArgs&) {
    if (number == irc::kOnKicked) found_during_event = server->FindWindow("#c", false) != nullptr;
  };
  w->HandleChannelEvent(kCodeKick, "bob", "Me :go away", "b@h");
  EXPECT_FALSE(found_during_event);
  EXPECT_FALSE(w->joined());
  EXPECT_TRUE(w->closed());
  EXPECT_EQ(view.closed, 1);
  EXPECT_TRUE(server->windows().empty());
  EXPECT_EQ(server_view.lines.back(), Line(6, "bob ได้เตะคุณออกจากห้อง #c (go away)"_cp874));
  EXPECT_EQ(executed, std::vector<std::string>{"/JOIN #c"});  // no PART for a kicked channel
  // Later deliveries to the closed window do nothing.
  w->HandleChannelEvent(kCodeJoin, "x", "", "x@h");
  EXPECT_EQ(w->members().Find("x"), -1);
}

// A false answer from ON KICKED stops the rejoin, but the window still closes.
TEST_F(WindowTest, KickVetoedStopsTheRejoin) {
  options().auto_rejoin = true;
  auto w = OpenChannel();
  events.answers[irc::kOnKicked] = false;
  w->HandleChannelEvent(kCodeKick, "bob", "me :x", "b@h");
  EXPECT_TRUE(executed.empty());
  EXPECT_TRUE(w->closed());
}

// Closing a joined channel sends one PART. A second Close does nothing.
TEST_F(WindowTest, ClosingAJoinedChannelParts) {
  auto w = OpenChannel();
  w->Close();
  EXPECT_EQ(executed, std::vector<std::string>{"/PART #c"});
  EXPECT_TRUE(server->windows().empty());
  w->Close();
  EXPECT_EQ(executed.size(), 1u);
}

// After Disconnect, closing sends no PART but still removes the window from the lookup.
TEST_F(WindowTest, ChannelsOfAnEndedSessionCloseWithoutParting) {
  auto w = OpenChannel();
  server->Disconnect();
  w->Close();
  EXPECT_TRUE(executed.empty());
  EXPECT_TRUE(server->windows().empty());
}

// ---- protection, auto-op, clones ----

struct ProtectCase {
  std::string name;
  int code;
  std::string actor, text;
  bool protect_on, ban_protect;
  std::vector<std::string> commands;
  // Lets gtest print a case by its name.
  friend void PrintTo(const ProtectCase& c, std::ostream* os) { *os << c.name; }
};

class ProtectionTest : public WindowTest, public ::testing::WithParamInterface<ProtectCase> {};

// protect_list holds an empty entry, the nick friend and a mask matching trusted.net. pal2 and
// bad2 join with addresses, so pal2 is protected by mask alone.
TEST_P(ProtectionTest, Reacts) {
  const auto& c = GetParam();
  options().enable_protect = c.protect_on;
  options().enable_ban_protect = c.ban_protect;
  options().protect_list = {"", "friend", "*!*@trusted.net"};
  options().ban_method = 3;
  auto w = OpenChannel({"@me", "@friend", "@bad", "@X", "@pal"});
  w->HandleChannelEvent(kCodeJoin, "pal2", "", "p@trusted.net");
  w->HandleChannelEvent(kCodeJoin, "bad2", "", "b2@evil.net");
  executed.clear();
  // pal2 acts from trusted.net and any other actor from evil.net. The acting address therefore
  // decides whether the actor is protected.
  w->HandleChannelEvent(c.code, c.actor, c.text, c.actor + "@" + (c.actor == "pal2" ? "trusted.net" : "evil.net"));
  // The actor's mask follows BanMethod.
  std::vector<std::string> want = c.commands;
  // "{mask}" becomes the actor's mask under ban method 3, which is the method set above, worked
  // out from the evil.net address.
  for (auto& cmd : want)
    if (auto at = cmd.find("{mask}"); at != std::string::npos)
      cmd.replace(at, 6, irc::MakeAddressMask(3, c.actor + "!" + c.actor + "@evil.net"));
  EXPECT_EQ(executed, want);
}

// The cases cover: kicking a protected nick or address, kicks that must not be answered, taking op
// back, and, only with ban protection on, undoing the ban, banning and kicking the actor.
INSTANTIATE_TEST_SUITE_P(
    Window, ProtectionTest,
    ::testing::Values(
        ProtectCase{
            "KickOfProtected", kCodeKick, "bad", "friend :bye", true, false, {"/KICK #c bad Don't kick friend"}},
        ProtectCase{
            "KickOfProtectedByAddress", kCodeKick, "bad", "pal2 :bye", true, false, {"/KICK #c bad Don't kick pal2"}},
        ProtectCase{"KickOfOther", kCodeKick, "bad", "bad2 :bye", true, false, {}},
        ProtectCase{"KickByServices", kCodeKick, "x", "friend :bye", true, false, {}},
        ProtectCase{"KickByProtected", kCodeKick, "pal2", "friend :bye", true, false, {}},
        ProtectCase{"ProtectionOff", kCodeKick, "bad", "friend :bye", false, false, {}},
        ProtectCase{"Deop", kCodeMode, "bad", "-o friend", true, false, {"/MODE #c -o+o bad friend"}},
        ProtectCase{"BanWithoutBanProtect", kCodeMode, "bad", "+b friend!*@*", true, false, {}},
        ProtectCase{"Ban",
                    kCodeMode,
                    "bad",
                    "+b friend!*@*",
                    true,
                    true,
                    {"/MODE #c -o-b+b bad friend!*@* {mask}", "/KICK #c bad That was a bad idea"}}),
    [](const auto& info) { return info.param.name; });

// A false answer from ON KICK hides the line and stops protection, though friend still leaves the
// list. Once the user has lost op, protection does nothing.
TEST_F(WindowTest, ProtectionNeedsOpAndRespectsAVeto) {
  options().enable_protect = true;
  options().protect_list = {"friend"};
  auto w = OpenChannel({"@me", "friend", "bad"});
  events.answers[irc::kOnKick] = false;
  w->HandleChannelEvent(kCodeKick, "bad", "friend :x", "b@h");
  EXPECT_TRUE(executed.empty());
  EXPECT_TRUE(view.lines.empty());  // the veto also hides the line
  EXPECT_EQ(view.members, (std::vector<std::string>{"@me", "bad"}));
  events.answers.clear();
  w->HandleChannelEvent(kCodeMode, "irc.test", "-o me", "irc.test");
  w->HandleChannelEvent(kCodeJoin, "friend", "", "f@h");
  w->HandleChannelEvent(kCodeKick, "bad", "friend :x", "b@h");
  EXPECT_TRUE(executed.empty());
}

// The empty and non-matching entries are ignored. bob matches two entries but gets one MODE line.
// After the user loses op, bob2 matches but gets nothing.
TEST_F(WindowTest, AutoOpGrantsOncePerJoinerAndOnlyAsOperator) {
  options().enable_auto_op = true;
  options().auto_op_list = {"", "BOB!*@*", "*!*@home.net", "nobody!*@*"};
  auto w = OpenChannel();
  w->HandleChannelEvent(kCodeJoin, "bob", "", "b@home.net");  // two entries match
  w->HandleChannelEvent(kCodeJoin, "carol", "", "c@elsewhere");
  EXPECT_EQ(executed, std::vector<std::string>{"/MODE #c +o bob"});
  w->HandleChannelEvent(kCodeMode, "x", "-o me", "x@h");
  w->HandleChannelEvent(kCodeJoin, "bob2", "", "b@home.net");
  EXPECT_EQ(executed.size(), 1u);
}

// c1 and c2 share a host with different case, so ON CLONES is raised with count "2". Nothing is
// done unless the event is explicitly allowed.
TEST_F(WindowTest, ClonesAreCountedAndActedOnOnlyWhenAllowed) {
  options().default_kick_msg = "bye";
  auto w = OpenChannel();
  w->HandleChannelEvent(kCodeJoin, "c1", "", "u1@clone.net");
  w->HandleChannelEvent(kCodeMode, "me", "+o c1", "u@my.net");
  w->HandleChannelEvent(kCodeJoin, "c2", "", "u2@CLONE.net");
  ASSERT_NE(events.Find(irc::kOnClones), nullptr);
  EXPECT_EQ(events.Find(irc::kOnClones)->text, "2");
  EXPECT_FALSE(events.Find(irc::kOnClones)->allow_given);  // must be allowed explicitly
  EXPECT_TRUE(executed.empty());

  events.raised.clear();
  // Once allowed, the third clone triggers the action: deop the operator clone, set +ib on the
  // clone mask, then kick each clone with default_kick_msg.
  events.answers[irc::kOnClones] = true;
  w->HandleChannelEvent(kCodeJoin, "c3", "", "u3@clone.net");
  const RaisedEvent* e = events.Find(irc::kOnClones);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, "3");
  EXPECT_EQ(e->nick, "c3");
  EXPECT_EQ(e->variables, "CloneMask=*!*@clone.net");
  EXPECT_EQ(executed, (std::vector<std::string>{"/MODE #c -o c1 ", "/MODE #c +ib *!*@clone.net", "/KICK #c c1 bye",
                                                "/KICK #c c2 bye", "/KICK #c c3 bye"}));
}

// The user's own address counts for no one, so guest alone makes no clones. Empty hosts, from "a@"
// or no address at all, are never grouped.
TEST_F(WindowTest, CloneCheckLeavesTheUserOutAndSkipsEmptyHosts) {
  events.answers[irc::kOnClones] = true;
  auto w = OpenChannel();
  w->HandleChannelEvent(kCodeMode, "me", "+t", "u@shared.net");  // records the user's own address
  w->HandleChannelEvent(kCodeJoin, "guest", "", "g@shared.net");
  w->HandleChannelEvent(kCodeJoin, "a", "", "a@");
  w->HandleChannelEvent(kCodeJoin, "b", "", "b@");
  w->HandleChannelEvent(kCodeJoin, "c", "", "");
  w->HandleChannelEvent(kCodeJoin, "d", "", "");
  EXPECT_EQ(events.Find(irc::kOnClones), nullptr);
  EXPECT_TRUE(executed.empty());
}

// With '-', only operators other than the user are taken, and an address part ("@c!x@y") is
// dropped. That gives six nicks, then one. With '+', only b lacks op.
TEST_F(WindowTest, MassModeSkipsTheUserAndGroupsSixPerLine) {
  auto w = OpenChannel();
  w->MassMode({"@me", "@a", "b", "@c!x@y", "@d", "@e", "@f", "@g", "@h"}, '-');
  w->MassMode({"@a", "b", "me"}, '+');
  EXPECT_EQ(executed, (std::vector<std::string>{"/MODE #c -oooooo a c d e f g ", "/MODE #c -o h ", "/MODE #c +o b "}));
}

// ---- message lines ----

struct MessageCase {
  std::string name;
  int code;
  std::string nick, text;
  std::string line;  // empty: nothing shown
  int event;         // 0: none
  friend void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }
};

class MessageLineTest : public WindowTest, public ::testing::WithParamInterface<MessageCase> {};

// highlight_list holds an empty entry and "torva". Each case opens its own channel and shows one
// message.
TEST_P(MessageLineTest, Shows) {
  const auto& c = GetParam();
  options().highlight_list = {"", "torva"};
  auto w = Open(WindowKind::kChannel, "#c");
  w->ShowMessageLine(c.code, c.nick, c.text, "u@h");
  if (c.line.empty())
    EXPECT_TRUE(view.lines.empty());
  else
    EXPECT_EQ(view.lines, std::vector<std::string>{c.line});
  EXPECT_EQ(events.Numbers(), c.event ? std::vector<int>{c.event} : std::vector<int>{});
}

// A highlight wraps the line in \x05 and ignores case. The user's own lines raise no event. Empty
// texts show nothing. The operator-notice, sound and media kinds raise no event.
INSTANTIATE_TEST_SUITE_P(
    Window, MessageLineTest,
    ::testing::Values(MessageCase{"Privmsg", kCodePrivmsg, "bob", "hi there", Line(20, "<bob> hi there"), irc::kOnText},
                      MessageCase{"Highlight", kCodePrivmsg, "bob", "hi TORVA", Line(20, "\x05<bob> hi TORVA\x05"),
                                  irc::kOnText},
                      MessageCase{"OwnNoHighlight", kCodePrivmsg, "me", "hello", Line(20, "<me> hello"), 0},
                      MessageCase{"EmptyPrivmsg", kCodePrivmsg, "bob", "", "", 0},
                      MessageCase{"Action", kCodeAction, "bob", "waves", Line(14, "bob waves"), irc::kOnAction},
                      MessageCase{"Me", kCodeMe, "me", "waves", Line(14, "me waves"), 0},
                      MessageCase{"Notice", kCodeNotice, "bob", "psst", Line(1, "bob: psst"), irc::kOnNotice},
                      MessageCase{"EmptyNotice", kCodeNotice, "bob", "", "", 0},
                      MessageCase{"OpNotice", kCodeOpNotice, "bob", "ops", Line(10, "bob: ops"), 0},
                      MessageCase{"WallChops", kCodeWallChops, "bob", "ops", Line(10, "bob: ops"), 0},
                      MessageCase{"Sound", kCodeSound, "bob", "ding.wav", Line(11, "bob ding.wav"), 0},
                      MessageCase{"CtcpMedia", kCodeCtcpMedia, "bob", "song.mid", Line(11, "bob song.mid"), 0}),
    [](const auto& info) { return info.param.name; });

// hide_own_nick shows "> mine" instead of "<me>". Own lines beep only when hilite_own_msg is set.
// Only other people's lines mark the window unread.
TEST_F(WindowTest, HighlightMarksBeepsAndUnread) {
  const struct {
    std::vector<std::string> words;
    bool own_highlight, hide_own_nick;
    std::string nick, text, line;
    int beeps;
    bool unread;
  } cases[] = {
      {{}, true, true, "me", "mine", Line(20, "\x05> mine\x05"), 1, false},
      {{}, false, true, "me", "mine", Line(20, "> mine"), 0, false},
      {{""}, true, false, "bob", "plain", Line(20, "<bob> plain"), 0, true},  // an empty word matches nothing
      {{"", "TORVA"}, false, false, "bob", "a torva b", Line(20, "\x05<bob> a torva b\x05"), 1, true},
  };
  options().hilite_beep = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    options().highlight_list = c.words;
    options().hilite_own_msg = c.own_highlight;
    options().hide_own_nick = c.hide_own_nick;
    view.lines.clear();
    view.beeps = 0;
    auto w = Open(WindowKind::kChannel, "#c");
    w->ShowMessageLine(kCodePrivmsg, c.nick, c.text, "u@h");
    EXPECT_EQ(view.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(view.beeps, c.beeps);
    EXPECT_EQ(w->unread(), c.unread);
    // Closing before the next case gives each case a fresh window.
    w->Close();
  }
}

// Private messages, notices, the user's own actions and operator notices are offered to the link
// catcher. Actions by others, wallchops and sounds are not.
TEST_F(WindowTest, MessageTextsAreOfferedToTheLinkCatcher) {
  struct Links : LinkOffer {
    std::vector<std::string> offered;
    void OfferText(std::string_view t) override { offered.emplace_back(t); }
  } links;
  auto w = MessageWindow::Create(*server, WindowKind::kChannel, "#c", {&view, nullptr, nullptr, &links});
  w->ShowMessageLine(kCodePrivmsg, "bob", "see http://a.example", "u@h");
  w->ShowMessageLine(kCodeNotice, "bob", "n", "u@h");
  w->ShowMessageLine(kCodeMe, "me", "m", "");
  w->ShowMessageLine(kCodeOpNotice, "bob", "o", "u@h");
  w->ShowMessageLine(kCodeAction, "bob", "a", "u@h");
  w->ShowMessageLine(kCodeWallChops, "bob", "w", "u@h");
  w->ShowMessageLine(kCodeSound, "bob", "s", "u@h");
  EXPECT_EQ(links.offered, (std::vector<std::string>{"see http://a.example", "n", "m", "o"}));
}

// A false answer from ON TEXT hides the message.
TEST_F(WindowTest, TextEventVetoHidesTheMessage) {
  events.answers[irc::kOnText] = false;
  auto w = Open(WindowKind::kChannel, "#c");
  w->ShowMessageLine(kCodePrivmsg, "bob", "x", "u@h");
  EXPECT_TRUE(view.lines.empty());
}

// Messages sent through the channel-event path are not shown as messages. Each gives a grey
// "unprocessed" line.
TEST_F(WindowTest, MessagesAndNoticesThroughChannelEventsAreReported) {
  auto w = Open(WindowKind::kChannel, "#c");
  w->HandleChannelEvent(kCodeAction, "bob", "x", "u@h");
  w->HandleChannelEvent(kCodePrivmsg, "bob", "x", "u@h");
  w->HandleChannelEvent(kCodeNotice, "bob", "x", "u@h");
  EXPECT_EQ(view.lines, (std::vector<std::string>{Line(15, "Unprocessed action"), Line(15, "unprocessed message"),
                                                  Line(15, "unprocessed notice")}));
}

// A 600-byte line is cut to kMaxLineLength.
TEST_F(WindowTest, LongLinesAreCut) {
  auto w = Open(WindowKind::kDisplay, "out");
  w->AddToWindow(std::string(600, 'a'));
  EXPECT_EQ(view.lines.at(0).size(), kMaxLineLength);
}

// Two lines in an inactive window ask for attention once and beep once. Activated clears both.
TEST_F(WindowTest, InactiveWindowIsMarkedOnceAndBeepsOnce) {
  options().beep_on_inactive = true;
  auto w = Open(WindowKind::kChannel, "#c");
  view.active = false;
  w->AddToWindow(Line(20, "a"));
  w->AddToWindow(Line(20, "b"));
  EXPECT_TRUE(w->needs_attention());
  EXPECT_EQ(view.attention_calls, 1);
  EXPECT_EQ(view.beeps, 1);
  w->Activated();
  EXPECT_FALSE(view.attention);
  EXPECT_FALSE(w->needs_attention());
}

// ---- query, collector and chat windows ----

TEST_F(WindowTest, QueryRecordsThePeerOnceAndFollowsNickChanges) {
  // Opening the query beeps once and, with auto_whois_on_msg on, runs WHOIS on the peer.
  options().auto_whois_on_msg = true;
  auto w = Open(WindowKind::kQuery, "Bob");
  EXPECT_EQ(view.beeps, 1);
  EXPECT_EQ(executed, std::vector<std::string>{"/WHOIS Bob"});
  w->ShowMessageLine(kCodePrivmsg, "bob", "hi", "b@dial7.example.net");
  // The peer's address is taken from the first message only; the second address is ignored.
  w->ShowMessageLine(kCodePrivmsg, "bob", "hi", "other@else.net");
  EXPECT_EQ(w->peer_address(), "b@dial7.example.net");
  EXPECT_EQ(w->peer_mask(), irc::MakeAddressMask(3, "bob!b@dial7.example.net"));
  EXPECT_EQ(view.caption, "Bob [b@dial7.example.net]");
  // A nick change matches the peer's name without regard to case. It renames the window, tab and
  // caption without adding a line.
  w->HandleChannelEvent(kCodeNick, "BOB", "Robert", "b@dial7.example.net");
  EXPECT_EQ(w->Name(), "Robert");
  EXPECT_EQ(view.tab, "Robert");
  EXPECT_EQ(view.caption, "Robert [b@dial7.example.net]");
  EXPECT_TRUE(view.lines.size() == 2);  // a rename shows no line
  // The connection finds the window by its new name only.
  EXPECT_EQ(server->FindWindow("robert", false), w.get());
  EXPECT_EQ(server->FindWindow("bob", false), nullptr);
}

// Windows are found by name (A-Z case ignored) among thousands, DCC chats apart from the
// others, and a closed window is never found again.
TEST_F(WindowTest, WindowsAreFoundByNameAmongMany) {
  // 3000 queries are open. The DCC chat "NICK7" is found only when the second argument is true.
  std::vector<std::shared_ptr<MessageWindow>> queries;
  for (int i = 0; i < 3000; ++i) queries.push_back(Open(WindowKind::kQuery, "nick" + std::to_string(i)));
  auto chat = Open(WindowKind::kDccChat, "NICK7");
  EXPECT_EQ(server->FindWindow("NICK2999", false), queries[2999].get());
  EXPECT_EQ(server->FindWindow("nick7", false), queries[7].get());
  EXPECT_EQ(server->FindWindow("nick7", true), chat.get());
  EXPECT_EQ(server->FindWindow("nick3000", false), nullptr);
  // A closed query is no longer found, but the chat with the same name still is.
  queries[7]->Close();
  EXPECT_EQ(server->FindWindow("nick7", false), nullptr);
  EXPECT_EQ(server->FindWindow("nick7", true), chat.get());
  // A rename onto a taken name: the window opened first is found first.
  queries[9]->HandleChannelEvent(kCodeNick, "nick9", "nick8", "");
  EXPECT_EQ(server->FindWindow("NICK8", false), queries[8].get());
  queries[8]->Close();
  EXPECT_EQ(server->FindWindow("NICK8", false), queries[9].get());
}

// Renaming a chat keeps the "DCC-" prefix in the tab.
TEST_F(WindowTest, ChatCaptionAndCollectorCorrespondents) {
  auto chat = Open(WindowKind::kDccChat, "bob");
  EXPECT_EQ(view.caption, "DCC-bob");
  chat->HandleChannelEvent(kCodeNick, "bob", "rob", "");
  EXPECT_EQ(view.tab, "DCC-rob");
  auto col = Open(WindowKind::kCollector, S(CollectorName()));
  // The list keeps ten names. After n0 to n11 it holds n2 to n11. The repeated "N5" moves to the
  // back in its new case, so the front stays n2 and the size stays 10.
  for (int i = 0; i < 12; ++i) col->ShowMessageLine(kCodePrivmsg, "n" + std::to_string(i), "x", "u@h");
  col->ShowMessageLine(kCodePrivmsg, "N5", "x", "u@h");
  ASSERT_EQ(recent.names().size(), 10u);
  EXPECT_EQ(recent.names().front(), "n2");
  EXPECT_EQ(recent.names().back(), "N5");
}

// Ban entries are collected unchanged and passed to the view only when the end code arrives.
TEST_F(WindowTest, BanListIsCollectedThenShown) {
  auto w = OpenChannel();
  w->HandleChannelEvent(kCodeBanEntry, "me", "*!*@a\tx\t1", "");
  w->HandleChannelEvent(kCodeBanEntry, "me", "*!*@b\ty\t2", "");
  w->HandleChannelEvent(kCodeBanEnd, "me", "End", "");
  EXPECT_EQ(view.ban_list, (std::vector<std::string>{"*!*@a\tx\t1", "*!*@b\ty\t2"}));
}

// With use_window_tags on, the header names the user and the server, and it follows the user's own
// nick change.
TEST_F(WindowTest, HeaderNamesTheUserAndTheServer) {
  options().use_window_tags = true;
  auto w = OpenChannel({"@me"});
  EXPECT_EQ(view.header, " me on " + server->ServerName());
  w->HandleChannelEvent(kCodeNick, "me", "me2", "u@h");
  EXPECT_EQ(view.lines.back(), Line(8, "ตอนนี้คุณใช้ชื่อเป็น me2"_cp874));
  EXPECT_EQ(view.header, " me2 on " + server->ServerName());
  EXPECT_EQ(view.members, std::vector<std::string>{"@me2"});
}

// The placement is saved under the window's name when it closes. The reopened window, a query with
// the name in a different case, reads the same rectangle back.
TEST_F(WindowTest, PlaceIsSavedOnCloseAndReadBack) {
  torva::testing::TempDir dir;
  auto w = Open(WindowKind::kChannel, "#Place", {.data_dir = dir.path()});
  EXPECT_TRUE(w->UsesSavedPosition(false));
  EXPECT_FALSE(w->SavedPosition());
  w->SetPlacement({10, 20, 300, 200});
  w->Close();
  auto again = Open(WindowKind::kQuery, "#place", {.data_dir = dir.path()});
  EXPECT_FALSE(again->UsesSavedPosition(false));
  EXPECT_TRUE(again->UsesSavedPosition(true));
  EXPECT_EQ(again->SavedPosition(), (WindowRect{10, 20, 300, 200}));
}

}  // namespace

namespace {

// A default size is read only when both width and height are stored. "messagewindow" reads back
// the pair written under the query kind's name.
TEST(WindowPositions, DefaultSizeNeedsBothValues) {
  torva::testing::TempDir dir;
  const auto profile = config::IniFile::Open(dir.path() / "profile.ini");
  EXPECT_FALSE(ReadDefaultSize(*profile, KindName(WindowKind::kQuery)));
  ASSERT_TRUE(profile->WriteInteger("MessageWindow", "width", 400));
  EXPECT_FALSE(ReadDefaultSize(*profile, "MessageWindow"));  // height still unset
  ASSERT_TRUE(WriteDefaultSize(*profile, KindName(WindowKind::kQuery), {400, 250}));
  EXPECT_EQ(ReadDefaultSize(*profile, "messagewindow"), (WindowSize{400, 250}));
  // A place with no size is no place.
  const auto places = config::IniFile::Open(dir.path() / "zidavara.ini");
  // A saved position with zero width reads back as no position.
  ASSERT_TRUE(WriteWindowPosition(*places, "#c", {5, 5, 0, 100}));
  EXPECT_FALSE(ReadWindowPosition(*places, "#c"));
}

}  // namespace
