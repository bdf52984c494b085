// The input line model: pieces that fit the protocol line with their closing codes,
// history, nick completion and key alias names.
#include "windows/input_line.h"

#include <gtest/gtest.h>

#include "text/byte_string.h"
#include "text/cp874.h"
#include "windows/member_actions_fixture.h"

using namespace torva;
using namespace torva::windows;
using namespace torva::windows::testing;
using namespace torva::text::literals;

namespace {

// Reuses the command fixture, which supplies a server, channel windows with recording views, and
// Sent(), which returns the protocol lines written since its last call.
class InputLineTest : public CommandFixture {};

// Words of 9 letters and a space: 700 characters.
std::string Words(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "abcdefgh" + std::to_string(i % 10) + " ";
  return s;
}

// Each case must go out in two or more PRIVMSG lines of at most 510 bytes, with no bold, underline
// or reverse state left open on any line. The closing codes added to end a piece are stripped
// again, and the joined bodies must equal the input exactly.
TEST_F(InputLineTest, LongTextGoesOutInLinesThatFitWithTheirClosingCodes) {
  struct Case {
    std::string name, text, closing;
  };
  const std::string plain = Words(70);
  const std::string nospace(1200, 'x');
  const std::vector<Case> cases = {
      {"#abc", plain, ""},
      {"#abc", "\x02" + plain, "\x02"},  // bold left open
      {"#abc",
       "\x03"
       "4" +
           plain,
       ""},  // colour is never closed
      {"#a-much-longer-channel-name", "\x1F\x16\x02" + plain, "\x02\x16\x1F"},
      {"#abc", nospace, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.text.size()));
    // Iterates over a copy because Close may change the server's window list. Closing them all
    // makes Channel build a fresh window for each case.
    for (const auto& w : std::vector<std::shared_ptr<irc::SessionWindow>>(server->windows())) w->Close();
    // Discards the lines sent while closing, so only the text's own lines are checked.
    Sent();
    auto w = Channel({"bob"}, c.name);
    InputLine input(*w, processor());
    EXPECT_EQ(input.Enter(c.text), "");
    const auto lines = Sent();
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    const std::string head = "PRIVMSG " + c.name + " :";
    for (const auto& l : lines) {
      EXPECT_LE(l.size(), 510u);
      ASSERT_EQ(l.substr(0, head.size()), head);
      std::string body = l.substr(head.size());
      EXPECT_EQ(ClosingCodes(body), "");  // nothing is left open on the wire
      // The expected closing codes are stripped only when they end the body and the body before
      // them leaves exactly those codes open; text that merely ends in the same bytes is kept.
      const std::size_t n = c.closing.size();
      if (n && body.ends_with(c.closing) && ClosingCodes(body.substr(0, body.size() - n)) == c.closing)
        body.resize(body.size() - n);
      joined += body;
    }
    EXPECT_EQ(joined, c.text);
    if (c.text == plain) {
      EXPECT_EQ(lines[0].back(), ' ');  // cut after a space
    }
  }
}

// Empty lines between CR LF and LF breaks send nothing, and each other line is handled on its own.
// The /msg line goes to the command processor uncut and gives one 508-byte PRIVMSG to bob.
TEST_F(InputLineTest, SplitsAtLineBreaksAndNeverCutsCommands) {
  auto w = Channel({"bob"}, "#c");
  InputLine input(*w, processor());
  const std::string long_private = "/msg bob " + std::string(495, 'p');
  input.Enter("\r\nfirst\r\n\r\n" + long_private + "\nthird");
  const auto lines = Sent();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "PRIVMSG #c :first");
  EXPECT_EQ(lines[1], "PRIVMSG bob :" + std::string(495, 'p'));
  EXPECT_EQ(lines[2], "PRIVMSG #c :third");
}

// A leading ':' gets no special handling; it simply follows the ':' that opens the trailing
// parameter.
TEST_F(InputLineTest, TextStartingWithAColonIsSentWhole) {
  auto w = Channel({"bob"}, "#c");
  InputLine(*w, processor()).Enter(":) hi");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG #c ::) hi"}));
}

// After a disconnect the window stays open but unjoined, so typed text is refused with an error
// line pointing to /join. On reconnect, JOIN for the window's channel is sent after the end of
// MOTD (376). The window becomes usable again only once the server's JOIN and the member list
// arrive.
TEST_F(InputLineTest, ChannelOfAnEndedSessionRefusesTextUntilItIsJoinedAgain) {
  auto w = Channel({"bob"}, "#c");
  RecordingView& view = views["#c"];
  ASSERT_TRUE(w->we_are_op());
  server->UserDisconnect();
  Sent();
  // The window shows it is out: no members, a marked caption, no operator controls.
  EXPECT_FALSE(w->joined());
  EXPECT_EQ(w->members().size(), 0u);
  EXPECT_TRUE(view.members.empty());
  EXPECT_EQ(view.caption, "#c (not joined)");
  EXPECT_FALSE(w->we_are_op());
  InputLine input(*w, processor());
  input.Enter("anyone here?");
  EXPECT_TRUE(Sent().empty());
  ASSERT_FALSE(view.lines.empty());
  EXPECT_EQ(view.lines.back(), Line(display::kErrorMessage, "Not joined to #c: the text was not sent (/join #c)"));

  // Connecting again joins the open window's channel; the server's JOIN makes it usable.
  server->ConnectOrCancel();
  net.AcceptConnect();
  net.Deliver(":irc.test 001 me :Welcome\r\n:irc.test 376 me :End of MOTD\r\n");
  const auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "JOIN #c");
  // The server's echo of our own JOIN is what marks the window joined again.
  w->HandleChannelEvent(kCodeJoin, "me", "", "u@h");
  w->SetMembers({"@me", "bob"});
  EXPECT_TRUE(w->joined());
  EXPECT_EQ(view.caption.rfind("#c ", 0), 0u);
  EXPECT_EQ(view.caption.find("not joined"), std::string::npos);
  EXPECT_EQ(view.members, (std::vector<std::string>{"@me", "bob"}));
  input.Enter("back again");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG #c :back again"}));
}

TEST_F(InputLineTest, ThaiLetterIsNotSeparatedFromItsMarks) {
  // Without spaces, a hard cut backs off to before the combining marks of a letter.
  const std::string_view thai = "กี้"_cp874;  // letter, vowel mark, tone mark
  std::string text;
  while (text.size() < 900) text += thai;
  std::string_view rest = text;
  while (!rest.empty()) {
    // TakePiece returns at most 400 bytes and advances rest past them. Each cluster is three
    // single-byte code page characters, so a piece length that is a multiple of 3 shows no cluster
    // was split. Since 400 is not a multiple of 3, the cut backs off to 399.
    const std::string_view piece = TakePiece(rest, 400);
    ASSERT_LE(piece.size(), 400u);
    EXPECT_EQ(piece.size() % 3, 0u);
  }
}

// Twelve entries keep the last ten, line2 to line11. HistoryUp walks from newest to oldest as the
// cursor runs from 9 to 0, and one more step wraps to the newest. HistoryDown from there returns
// an empty line and resets the cursor to -1.
TEST_F(InputLineTest, HistoryKeepsTenAndWrapsBackwards) {
  auto w = Channel({"bob"}, "#c");
  InputLine input(*w, processor());
  for (int i = 0; i < 12; ++i) input.Enter("line" + std::to_string(i));
  ASSERT_EQ(input.history().lines().size(), 10u);
  EXPECT_EQ(input.history().lines().front(), "line2");
  EXPECT_EQ(input.HistoryUp(), "line11");
  EXPECT_EQ(input.HistoryUp(), "line10");
  for (int i = 0; i < 8; ++i) input.HistoryUp();
  EXPECT_EQ(input.history().cursor(), 0);
  EXPECT_EQ(input.HistoryUp(), "line11");  // past the oldest: the newest again
  EXPECT_EQ(input.HistoryDown(), "");
  EXPECT_EQ(input.history().cursor(), -1);
  EXPECT_EQ(input.HistoryUp(), "line11");
  // A line run by a command (not typed) stays out of the history.
  commands->HandleInput(*w, "not kept");
  EXPECT_EQ(input.history().lines().back(), "line11");
}

// In the collector window, sending "/msg ann hi" leaves "/msg " in the box. HistoryDown then
// cycles through the recent correspondents as "/msg nick " prefixes: ben, ann, and ben again.
TEST_F(InputLineTest, CollectorBrowsesRecentCorrespondents) {
  auto w = commands->Make(WindowKind::kCollector, std::string(CollectorName()));
  RecentCorrespondents recent;
  recent.Add("ann");
  recent.Add("ben");
  InputLine input(*w, processor());
  input.recent = &recent;
  EXPECT_EQ(input.Enter("/msg ann hi"), "/msg ");
  EXPECT_EQ(input.HistoryDown(), "/msg ben ");
  EXPECT_EQ(input.HistoryDown(), "/msg ann ");
  EXPECT_EQ(input.HistoryDown(), "/msg ben ");
}

// Each formatting code toggles on every occurrence, so a pair cancels out, and a colour code
// yields nothing. The open codes come back in ascending byte order, and the \x04 here contributes
// nothing.
TEST(InputLineCodes, ClosingCodesToggleAndComeAscending) {
  EXPECT_EQ(ClosingCodes("a\x02"
                         "b"),
            "\x02");
  EXPECT_EQ(ClosingCodes("a\x02"
                         "b\x02"),
            "");
  EXPECT_EQ(ClosingCodes("\x03"
                         "4red"),
            "");
  EXPECT_EQ(ClosingCodes("\x04\x1F\x11x\x16"), "\x11\x16\x1F");
}

// Completion ignores case and the '@' and '+' marks around nicks, and it appends a space. "ca"
// matches both Carol and cat and gives Carol, and with a line break the first line's last word is
// completed and the text after the break is kept. An unknown or empty word gives nullopt. Key
// alias names are upper-cased, and with all three flags set the prefix is ACS.
TEST(InputLineKeys, CompletionAndKeyAliasNames) {
  MemberList members;
  members.Assign({"@Carol+", "cat", "@me"});
  EXPECT_EQ(CompleteNick(members, "hi ca"), "hi Carol ");
  EXPECT_EQ(CompleteNick(members, "CA"), "Carol ");
  EXPECT_EQ(CompleteNick(members, "cat"), "cat ");
  EXPECT_EQ(CompleteNick(members, "hi ca\r\nsecond"), "hi Carol \r\nsecond");
  EXPECT_EQ(CompleteNick(members, "hi zz"), std::nullopt);
  EXPECT_EQ(CompleteNick(members, "hi "), std::nullopt);

  EXPECT_EQ(KeyAliasName("F2", true, true, false), "CSF2");
  EXPECT_EQ(KeyAliasName("F12", true, true, true), "ACSF12");
  EXPECT_EQ(KeyAliasName("Esc", false, false, false), "ESC");
}

// The alias call receives the key name with its modifier prefix, here CF3, and the selected
// members joined by spaces, recorded as "CF3|bob ann". RunKeyAlias returns false in this case.
TEST_F(InputLineTest, KeyAliasRunsForTheSelectedMembers) {
  auto w = Channel({"bob", "ann"}, "#c");
  InputLine input(*w, processor());
  EXPECT_FALSE(input.RunKeyAlias("F3", false, true, false, {"bob", "ann"}));
  EXPECT_EQ(commands->alias_calls, (std::vector<std::string>{"CF3|bob ann"}));
}

// Before the input line is registered, /autotype reports on the server window that no window
// exists for #c. Once registered, /autotype replaces the box text and -A appends to it, giving
// "hello there".
TEST_F(InputLineTest, AutotypeFillsTheRegisteredInputLine) {
  auto w = Channel({"bob"}, "#c");
  InputLine input(*w, processor());
  std::string box = "old";
  input.put_text = [&](std::string_view t, bool append) { box = append ? box + std::string(t) : std::string(t); };
  processor().ExecuteLine(nullptr, "/autotype #c hello there");
  EXPECT_EQ(server_view.lines, (std::vector<std::string>{Line(15, "AUTOTYPE: No window for #c")}));
  commands->RegisterInputLine(*w, input);
  processor().ExecuteLine(nullptr, "/autotype #c hello ");
  processor().ExecuteLine(nullptr, "/autotype -A #c there");
  EXPECT_EQ(box, "hello there");
  commands->UnregisterInputLine(*w);
}

// An event sink that answers false for the input event stops every line, so nothing is sent. The
// event is still raised once per line of "one\ntwo", and the second event carries the text "two"
// with the nick "*".
TEST_F(InputLineTest, OnInputHandlerCanStopALine) {
  RecordingEvents events;
  events.answers[irc::kOnInput] = false;
  server->SetEventSink(&events);
  TestCommands stopping(*server, MessageWindowHooks{});
  stopping.views = &views;
  auto w = Channel({"bob"}, "#c");
  InputLine(*w, stopping.processor()).Enter("one\ntwo");
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(events.raised.size(), 2u);
  EXPECT_EQ(events.raised[1].text, "two");
  EXPECT_EQ(events.raised[1].nick, "*");
  // Detaches the sink before events goes out of scope.
  server->SetEventSink(nullptr);
}

}  // namespace
