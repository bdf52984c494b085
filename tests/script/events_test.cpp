// Event lines and user levels: the conditions of each kind of event, which level's lines
// a sender reaches, the user entries (their masks and channel lists, and the structures
// that file them), and what a handler gets and tells the raiser.
#include <gtest/gtest.h>

#include <random>

#include "irc/match.h"
#include "script/events_fixture.h"

using namespace torva;
using namespace torva::script;
using namespace torva::script::testing;

namespace {

EventFacts Facts(std::string_view text, std::string_view channel, bool in_channel, std::string_view sender_level = {},
                 const std::string* victim_level = nullptr) {
  EventFacts f;
  f.text = text;
  f.channel = channel;
  f.in_channel = in_channel;
  f.sender_level = sender_level;
  f.victim_level = victim_level;
  return f;
}

// ---- conditions -----------------------------------------------------------------------------

TEST(EventLineTest, ConditionsOfEachKind) {
  const std::string nine = "9", ten = "10", b = "b";
  struct Case {
    std::string line;
    EventFacts facts;
    bool holds;
  };
  const std::vector<Case> cases = {
      // Text patterns: every one must hold; the stars say where; case does not count.
      {"ON TEXT:*a*;*b*:#:x", Facts("xAxb", "#c", true), true},
      {"ON TEXT:*a*;*b*:#:x", Facts("xa", "#c", true), false},
      {"ON TEXT:hi*:#:x", Facts("Hi there", "#c", true), true},
      {"ON TEXT:hi*:#:x", Facts("oh hi", "#c", true), false},
      {"ON TEXT:*bye:#:x", Facts("good BYE", "#c", true), true},
      {"ON TEXT:exact:?:x", Facts("EXACT", "bob", false), true},
      {"ON TEXT:exact:?:x", Facts("exactly", "bob", false), false},
      // Channel lists: "#" only in a channel, "?" only outside one, names in any case.
      {"ON TEXT:*:?:x", Facts("t", "#c", true), false},
      {"ON TEXT:*:#:x", Facts("t", "bob", false), false},
      {"ON TEXT:*:#:x", Facts("t", "#c", true), true},
      {"ON TEXT:*:#one;#Other:x", Facts("t", "#OTHER", true), true},
      {"ON TEXT:*:#one;#other:x", Facts("t", "#two", true), false},
      {"ON NOTICE:*:*:x", Facts("t", "bob", false), true},
      // For the other kinds "#" always holds and "?" never.
      {"ON JOIN:#:x", Facts("", "bob", false), true},
      {"ON JOIN:?:x", Facts("", "bob", false), false},
      // Relations compare level names as bytes: 9 is above 10.
      {"ON KICK:>=:*:x", Facts("", "#c", true, nine, &ten), true},
      {"ON KICK:>=:*:x", Facts("", "#c", true, ten, &nine), false},
      {"ON KICK:<:*:x", Facts("", "#c", true, "a", &b), true},
      {"ON KICK:<>:*:x", Facts("", "#c", true, "b", &b), false},
      {"ON KICK:>:*:x", Facts("", "#c", true, "a", nullptr), true},  // a victim without level
      {"ON KICK:*:#d:x", Facts("", "#c", true, "a", &b), false},
      // Clone counts and file patterns.
      {"ON CLONES:3:#:x", Facts("3", "#c", true), true},
      {"ON CLONES:3:#:x", Facts("2", "#c", true), false},
      {"ON CLONES:*:#:x", Facts("7", "#c", true), true},
      {"ON DCCDONE:*.txt;*.zip:x", Facts("a.ZIP", "", false), true},
      {"ON DCCDONE:*.txt;*.zip:x", Facts("a.exe", "", false), false},
      {"ON SOUND:*.wav:#c:x", Facts("hi.wav", "#c", true), true},
      {"ON SOUND:*.wav:#c:x", Facts("hi.wav", "#d", true), false},
      {"ON CONNECT:x", Facts("", "", false), true},
  };
  for (const auto& c : cases) {
    const EventLine line(c.line);
    ASSERT_TRUE(line.active()) << c.line;
    EXPECT_EQ(line.ConditionsHold(c.facts), c.holds) << c.line << " / " << c.facts.text << " in " << c.facts.channel;
  }
}

TEST(EventLineTest, FieldsGroupsPrefixesAndBodies) {
  const EventLine grouped("#away:=@ON TEXT:*:#:/msg # a:b:-");
  EXPECT_EQ(grouped.group(), "#away");
  EXPECT_EQ(grouped.event(), irc::kOnText);
  EXPECT_TRUE(grouped.own_level_only());
  EXPECT_TRUE(grouped.needs_op());
  EXPECT_FALSE(grouped.own_or_listed());
  EXPECT_EQ(grouped.body(), "/msg # a:b:-");
  const HandlerBody body = ReadHandlerBody(grouped.body());
  EXPECT_EQ(body.commands, "/msg # a:b");
  EXPECT_EQ(body.keep_going, false);
  EXPECT_EQ(ReadHandlerBody("x:+").keep_going, true);
  EXPECT_EQ(ReadHandlerBody("x").keep_going, std::nullopt);

  // Comments, disabled lines and lines of a disabled group do nothing.
  for (const char* off : {"; a comment", ":ON TEXT:*:#:x", "!ON TEXT:*:#:x", "!#away:ON TEXT:*:#:x"})
    EXPECT_FALSE(EventLine(off).active()) << off;

  // Read as a named event: "+" stays in the word, the body follows the word.
  const EventLine named("=@VERSION:/notice $nick v1");
  EXPECT_EQ(named.named_word(), "VERSION");
  EXPECT_TRUE(named.named_own_or_listed());
  EXPECT_TRUE(named.named_needs_op());
  EXPECT_EQ(named.named_body(), "/notice $nick v1");
  EXPECT_EQ(EventLine("+VERSION:x").named_word(), "+VERSION");
}

// ---- levels ---------------------------------------------------------------------------------

class LevelSearch : public EventsFixture {};

TEST_F(LevelSearch, ASenderReachesItsOwnLevelAndTheOnesBelow) {
  // Levels A, B, C; bob is listed in B only.
  Level("A", {"carol!*@*"},
        {"ON TEXT:*:*:/quote A-text", "=ON JOIN:#:/quote A-own-join", "+ON PART:#:/quote A-listed-part",
         "ON TOPIC:#:/quote A-topic"});
  Level("B", {"*!*@*.bob.example"}, {"ON TOPIC:#elsewhere:/quote B-topic"});
  Level("C", {"dave!*@*"}, {"ON TEXT:*:*:/quote C-text"});
  const auto chan = Window("#c", TestWindow::kChannel);
  const auto raise = [&](int id) {
    Raise(id, chan.get(), "bob", "b@home.bob.example", "t");
    return Sent();
  };
  EXPECT_EQ(raise(irc::kOnText), std::vector<std::string>{"A-text"});    // B has none, C is above
  EXPECT_TRUE(raise(irc::kOnJoin).empty());                              // "=": only for A's own users
  EXPECT_TRUE(raise(irc::kOnPart).empty());                              // "+": bob is not listed in A
  EXPECT_EQ(raise(irc::kOnTopic), std::vector<std::string>{"A-topic"});  // B's line wants another channel

  events().EditLevel(0).AddUser("bob!*@*");  // now listed in A too, still of level B
  EXPECT_EQ(raise(irc::kOnPart), std::vector<std::string>{"A-listed-part"});
  EXPECT_TRUE(raise(irc::kOnJoin).empty());

  // Carol, of level A, has the "=" line; nobody else gets anything.
  Raise(irc::kOnJoin, chan.get(), "carol", "c@x");
  EXPECT_EQ(Sent(), std::vector<std::string>{"A-own-join"});
  Raise(irc::kOnText, chan.get(), "eve", "e@x", "t");
  EXPECT_TRUE(Sent().empty());

  // A disabled level is passed over; so are events as a whole when off.
  events().EditLevel(0).SetEnabled(false);
  EXPECT_TRUE(raise(irc::kOnText).empty());
  events().EditLevel(0).SetEnabled(true);
  events().SetEnabled(false);
  EXPECT_TRUE(raise(irc::kOnText).empty());
}

TEST_F(LevelSearch, OnAnyIsALevelsFallBackButNeverForInput) {
  Level("all", {"*!*@*"},
        {"ON ANY:/quote any $0", "ON NOTICE:*hi*:#:/quote notice $0", "#grp:ON TOPIC:#:/quote group",
         "!#off:ON QUIT:/quote never"});
  const auto chan = Window("#c", TestWindow::kChannel);
  Raise(irc::kOnNotice, chan.get(), "bob", "b@h", "oh hi");
  Raise(irc::kOnNotice, chan.get(), "bob", "b@h", "yo");
  Raise(irc::kOnTopic, chan.get(), "bob", "b@h", "new");
  Raise(irc::kOnQuit, chan.get(), "bob", "b@h", "bye");  // its line is off: the fall-back runs
  Raise(irc::kOnInput, chan.get(), "*", "*@*", "typed");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"notice oh hi", "any yo", "group", "any bye"}));
}

TEST_F(LevelSearch, OperatorLinesNeedTheUserToBeOperatorThere) {
  Level("all", {"*!*@*"}, {"@ON MODE:#:/quote op-mode"});
  const auto chan = Window("#c", TestWindow::kChannel);
  Raise(irc::kOnMode, chan.get(), "bob", "b@h", "+m");
  EXPECT_TRUE(Sent().empty());
  chan->op = true;
  Raise(irc::kOnMode, chan.get(), "bob", "b@h", "+m");
  EXPECT_EQ(Sent(), std::vector<std::string>{"op-mode"});
}

TEST_F(LevelSearch, RelationsUseTheVictimsLevelFromItsAddress) {
  // Level names whose byte order differs from their rank: "9" is above "10".
  Level("9", {"*!*@low.example"}, {"ON KICK:<:#:/quote up $victim"});
  Level("10", {"*!*@high.example"}, {});
  const auto chan = Window("#c", TestWindow::kChannel);
  chan->members = {{"hi", "h@high.example"}, {"lo", "l@low.example"}};
  const auto kick = [&](std::string_view victim) {
    Raise(irc::kOnKick, chan.get(), "kicker", "k@low.example", {}, {{"victim", victim}});
    return Sent();
  };
  EXPECT_TRUE(kick("hi").empty());  // "9" < "10" does not hold
  EXPECT_TRUE(kick("lo").empty());  // nor "9" < "9"
  // A victim whose address is not known has no level, and then the relation holds.
  EXPECT_EQ(kick("stranger"), std::vector<std::string>{"up stranger"});
}

// ---- user entries ----------------------------------------------------------------------------

TEST(UserEntryTest, TheChannelListFollowsTheLastColonAndIsMadeOfChannels) {
  struct Case {
    std::string entry, mask;
    std::vector<std::string> channels;
  };
  const std::vector<Case> cases = {
      {"*!*@host:#a;#b", "*!*@host", {"#a", "#b"}},
      {"*!*@host:#", "*!*@host", {"#"}},
      {"*!*@2001:db8::1", "*!*@2001:db8::1", {}},    // IPv6: no channels after the colon
      {"*!*@user/cloak:x", "*!*@user/cloak:x", {}},  // a colon cloak
      {"*!*@::1:#c", "*!*@::1", {"#c"}},             // IPv6 with a channel list
      {"*!*@host:#a;b", "*!*@host:#a;b", {}},        // not all channel names
      {"*!*@host:", "*!*@host", {}},
  };
  for (const auto& c : cases) {
    const UserEntry e(c.entry);
    EXPECT_EQ(e.mask(), c.mask) << c.entry;
    EXPECT_EQ(e.channels, c.channels) << c.entry;
  }
  const UserEntry limited("*!*@host:#a;#B");
  EXPECT_TRUE(limited.AppliesIn("#b"));
  EXPECT_FALSE(limited.AppliesIn("#c"));
  EXPECT_TRUE(limited.AppliesIn(""));  // an event without a channel
  EXPECT_TRUE(UserEntry("*!*@host:#").AppliesIn("#c"));
}

TEST(UserLevelTest, IPv6AndCloakedUsersKeepTheirLevel) {
  EventSystem events;
  events.AddLevel("v6").SetUsers({"*!*@2001:db8::1", "*!*@user/x:y:#only"});
  EXPECT_EQ(events.FindUserLevel(MakeUserAddress("a", "u@2001:db8::1"), "#c"), 0);
  EXPECT_EQ(events.FindUserLevel(MakeUserAddress("a", "u@user/x:y"), "#only"), 0);
  EXPECT_EQ(events.FindUserLevel(MakeUserAddress("a", "u@user/x:y"), "#other"), -1);
}

TEST(UserLevelTest, ANickAloneGivesNoLevelUnlessTheEntryTakesAnyHost) {
  EventSystem events;
  events.AddLevel("hosts").SetUsers({"bob!*@trusted.example"});
  events.AddLevel("nicks").SetUsers({"carol!*@*"});
  EXPECT_EQ(events.FindUserLevel(MakeUserAddress("bob", ""), ""), -1);
  EXPECT_EQ(events.FindUserLevel(MakeUserAddress("bob", "b@trusted.example"), ""), 0);
  EXPECT_EQ(events.FindUserLevel(MakeUserAddress("carol", ""), ""), 1);
  // "*@*" still means "by nick" for the callers that say so (typed input).
  EXPECT_EQ(events.FindUserLevel(MakeUserAddress("bob", "*@*"), ""), 0);
}

// The filed lookup must find exactly what comparing every entry finds.
TEST(UserLevelTest, FiledEntriesFindWhatAFullComparisonFinds) {
  std::mt19937 rng(20240518);
  const auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  const std::vector<std::string> nicks = {"bob", "Carol", "*", "b*", "dave", "*o*"};
  const std::vector<std::string> idents = {"*", "~u", "*u", "x", ""};
  const std::vector<std::string> hosts = {
      "*",     "h.example.net", "*.example.net", "*ample.net", "10.1.2.*",    "10.1.2.3",
      "*.net", "user/cloak",    "*.EXAMPLE.net", "h*",         "2001:db8::1", "*.*.net",
      ""};
  const std::vector<std::string> channels = {"", ":#a", ":#a;#b", ":#"};
  EventSystem events;
  std::vector<std::vector<std::string>> entries(6);
  for (std::size_t l = 0; l < entries.size(); ++l) {
    for (int i = 0; i < 12; ++i) {
      const std::string ident = pick(idents), host = pick(hosts);
      std::string mask = pick(nicks);
      if (!ident.empty() || !host.empty()) mask += "!" + ident + "@" + host;
      entries[l].push_back(mask + pick(channels));
    }
    events.AddLevel("L" + std::to_string(l)).SetUsers(entries[l]);
  }
  const std::vector<std::string> senders = {
      "bob!u@h.example.net", "carol!~u@x.example.net", "dave!x@10.1.2.3", "eve!e@user/cloak", "bob!u@2001:db8::1",
      "zed!z@a.b.net",       "BOB!U@H.EXAMPLE.NET",    "bob!*@*",         "x!y@host"};
  for (const auto& sender : senders) {
    for (const std::string channel : {"", "#a", "#c"}) {
      const std::size_t bang = sender.find('!');
      const UserAddress address = MakeUserAddress(sender.substr(0, bang), sender.substr(bang + 1));
      int expected = -1;
      for (int l = static_cast<int>(entries.size()) - 1; l >= 0 && expected < 0; --l)
        for (const auto& e : entries[static_cast<std::size_t>(l)]) {
          const UserEntry entry(e);
          if (entry.AppliesIn(channel) && irc::AddressMatches(address.full, entry.mask(), address.nick_only)) {
            expected = l;
            break;
          }
        }
      EXPECT_EQ(events.FindUserLevel(address, channel), expected) << sender << " in " << channel;
    }
  }
}

// ---- running handlers ------------------------------------------------------------------------

class Handlers : public EventsFixture {};

TEST_F(Handlers, WindowEventsGetTheWindowAndTheEventsValues) {
  Level("all", {"*!*@*"},
        {"ON TEXT:*:#:/quote T # $nick $address $0 $reason:-", "ON CLONES:*:#:/quote clones $0 $CloneMask:+",
         "ON JOIN:#:/quote join $0"});
  const auto chan = Window("#c", TestWindow::kChannel);
  EXPECT_FALSE(Raise(irc::kOnText, chan.get(), "bob", "b@h", "hello", {{"reason", "r"}}));
  EXPECT_EQ(Sent(), std::vector<std::string>{"T #c bob b@h hello r"});
  // A raiser that does nothing by default is told to go on by ":+".
  EXPECT_TRUE(Raise(irc::kOnClones, chan.get(), "bob", "b@h", "2", {{"CloneMask", "*!*@h"}}, false));
  EXPECT_EQ(Sent(), std::vector<std::string>{"clones 2 *!*@h"});
  // Without ":+" or ":-" the flag stays as the raiser set it; an event without text has no "0".
  EXPECT_FALSE(Raise(irc::kOnJoin, chan.get(), "bob", "b@h", {}, {}, false));
  EXPECT_EQ(Sent(), std::vector<std::string>{"join"});
  // What a handler sends from a channel window goes to the window's input: text is a message to it.
  events().EditLevel(0).SetEventLines({"ON TEXT:*:#:thanks $nick"});
  Raise(irc::kOnText, chan.get(), "bob", "b@h", "x");
  EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG #c :thanks bob"});
}

TEST_F(Handlers, TextPatternsHoldWithoutRegardToCaseWhenRaised) {
  // The engine passes over lines whose patterns need a byte the text lacks: a text that
  // holds them in another case, or beside other bytes, still runs its line.
  const auto chan = Window("#c", TestWindow::kChannel);
  struct Case {
    std::string pattern, text;
    bool runs;
  };
  const Case cases[] = {
      {"*HeLLo wORLD*", "say hello World!", true},
      {"*hello*", "HELL O", false},
      {"Bye9*", "bye9 all", true},
      {"*[x]~{}", "a [X]~{}", true},
      {"*[x]~{}", "a [x]~{]", false},
      {"*2*;*b*", "a1b2", true},
      {"*2*;*b*", "a1b3", false},
      {"à¸*", "à¸", true},
  };
  for (const auto& c : cases) {
    events().Clear();
    Level("all", {"*!*@*"}, {"ON TEXT:" + c.pattern + ":#:/quote ran"});
    Raise(irc::kOnText, chan.get(), "bob", "b@h", c.text);
    EXPECT_EQ(Sent(), c.runs ? std::vector<std::string>{"ran"} : std::vector<std::string>{})
        << c.pattern << " / " << c.text;
  }
}

TEST_F(Handlers, ServerEventsTakeTheirHashFromTheItemsOrTheLocalHost) {
  Level("all", {"*!*@*"}, {"ON SNOTICE:*:/quote S # $0 $nick", "ON INVITE:#:/quote I # $0"});
  Raise(irc::kOnSNotice, nullptr, "irc.test", "", "notice text");
  Raise(irc::kOnInvite, nullptr, "bob", "b@h", "#x", {{"#", "#x"}}, true, "#x");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"S " + server->LocalHost() + " notice text irc.test", "I #x #x"}));
}

TEST_F(Handlers, NamedEventsCompareTheWordByteForByte) {
  Level("low", {"carol!*@*"}, {"=PING:/quote low-ping", "ON ANY:/quote low-any"});
  Level("high", {"bob!*@*"},
        {"VERSION:/quote version $nick $0:-", "version:/quote lower", "+TIME:/quote plus", "@CLIENTINFO:/quote op"});
  const auto named = [&](std::string_view word, std::string_view nick = "bob") {
    irc::EventArgs args;
    args.nick = nick;
    args.address = "b@h";
    args.text = "query text";
    const bool go_on = language->events().RaiseNamedEvent(*server, word, args);
    return std::make_pair(go_on, Sent());
  };
  EXPECT_EQ(named("VERSION"), std::make_pair(false, std::vector<std::string>{"version bob query text"}));
  // "+" is part of the word and "@" never passes: the lower level's fall-back runs.
  EXPECT_EQ(named("TIME"), std::make_pair(true, std::vector<std::string>{"low-any"}));
  EXPECT_EQ(named("CLIENTINFO"), std::make_pair(true, std::vector<std::string>{"low-any"}));
  // "=" of a lower level passes only for a user listed there.
  EXPECT_EQ(named("PING"), std::make_pair(true, std::vector<std::string>{"low-any"}));
  EXPECT_EQ(named("PING", "carol"), std::make_pair(true, std::vector<std::string>{"low-ping"}));
  events().EditLevel(0).AddUser("bob!*@*");
  EXPECT_EQ(named("PING"), std::make_pair(true, std::vector<std::string>{"low-ping"}));
}

TEST_F(Handlers, RaisedThroughTheSessionAndTheDispatcher) {
  // ON AWAY of a WHOIS takes the address of the user reply before it.
  Level("trusted", {"bob!*@trusted.example"}, {"ON AWAY:/quote away $nick $address $0"});
  net.Deliver(":irc.test 301 me bob :gone\r\n");  // no user reply: the nick alone gives no level
  EXPECT_TRUE(Sent().empty());
  net.Deliver(
      ":irc.test 311 me bob b trusted.example * :Bob\r\n"
      ":irc.test 301 me bob :gone\r\n"
      ":irc.test 318 me bob :End of WHOIS\r\n");
  EXPECT_EQ(Sent(), std::vector<std::string>{"away bob b@trusted.example gone"});
}

}  // namespace
