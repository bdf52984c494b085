// Member commands: batching by the mode limit, kick and ban, mask types, the kick/ban
// questions and the message to all operators.
#include "windows/member_actions.h"

#include <gtest/gtest.h>

#include "text/byte_string.h"
#include "text/cp874.h"
#include "windows/member_actions_fixture.h"

using namespace torva;
using namespace torva::windows;
using namespace torva::windows::testing;
using namespace torva::text::literals;

namespace {

// Fixture for the member action tests. It adds two helpers: one reads back the MODE lines that
// were sent, and one builds lists of nicks.
class MemberActionsTest : public CommandFixture {
 protected:
  // How many changes each "MODE" line carries.
  static std::vector<std::size_t> Counts(const std::vector<std::string>& lines) {
    // Gives one count per line, in the order the lines were sent.
    std::vector<std::size_t> n;
    for (const auto& l : lines) {
      // The search for a space starts at index 5, so it skips the space after "MODE" and finds the
      // one after the channel. For "MODE #c +oooo a b c d ", that space is at index 7, so modes
      // becomes "+oooo a b c d ".
      const auto modes = l.substr(l.find(' ', 5) + 1);
      // Drops the sign and keeps the letters up to the first space: "+oooo a b ..." gives "oooo",
      // so the count is 4.
      n.push_back(modes.substr(1, modes.find(' ') - 1).size());
    }
    return n;
  }
  // Builds a nick from prefix and index, with an optional mark before it. Nicks("op", 3, '@')
  // gives "@op0", "@op1", "@op2". A mark of 0 adds nothing.
  static std::vector<std::string> Nicks(const char* prefix, int n, char mark = 0) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back((mark ? std::string(1, mark) : "") + prefix + std::to_string(i));
    return v;
  }
};

// All 14 plain members get op, so every line begins with "+o". A server limit of 0 and a limit of
// 10 both give six changes per line (6, 6, 2). A limit of 4 gives 4, 4, 4, 2.
TEST_F(MemberActionsTest, ToggleBatchesByTheModeLimit) {
  struct Case {
    int server_limit;
    std::vector<std::size_t> counts;
  };
  for (const Case& c : {Case{0, {6, 6, 2}}, Case{4, {4, 4, 4, 2}}, Case{10, {6, 6, 2}}}) {
    SCOPED_TRACE(c.server_limit);
    // The limit is set before the channel window is made, and each case overwrites the limit left
    // by the last one.
    processor().default_support().mode_limit = c.server_limit;
    auto w = Channel(Nicks("n", 14));
    std::vector<int> all;
    // The user's own entry is left out, so the toggle covers the other 14 members only.
    for (std::size_t i = 0; i < w->members().size(); ++i)
      if (w->members().at(i).nick != "me") all.push_back(static_cast<int>(i));
    MemberActions(*w, processor()).ToggleStatus(all, Toggle::kOps);
    const auto lines = Sent();
    EXPECT_EQ(Counts(lines), c.counts);
    EXPECT_EQ(lines[0].substr(0, 13), "MODE #c +oooo");
    // Closing the window and draining the wire means the next case's Counts sees only its own MODE
    // lines.
    w->Close();
    Sent();
  }
}

// Members who have the status lose it, and the rest gain it. Taking and giving go in separate
// lines, with the take sent first. The nicks follow list order: marked members first, then the
// others alphabetically.
TEST_F(MemberActionsTest, ToggleSendsTakeAndGiveInSeparateLines) {
  auto w = Channel({"@op1", "@op2", "v1+", "plain"});
  std::vector<int> all;
  for (std::size_t i = 0; i < w->members().size(); ++i)
    if (w->members().at(i).nick != "me") all.push_back(static_cast<int>(i));
  MemberActions(*w, processor()).ToggleStatus(all, Toggle::kOps);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MODE #c -oo op1 op2 ", "MODE #c +oo plain v1 "}));
  // The same selection with voice: only v1 has voice, so v1 loses it and op1, op2 and plain gain
  // it.
  MemberActions(*w, processor()).ToggleStatus(all, Toggle::kVoice);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MODE #c -v v1 ", "MODE #c +vvv op1 op2 plain "}));
  // After sorting, index 0 is "@me", 1 is "@op1" and 3 is "plain". When every selected member is
  // an operator, the caption is the text shown. A mixed selection gets "Toggle Ops", and an empty
  // one gets the plain "Voice".
  EXPECT_EQ(ToggleCaption(*w, {0, 1}, Toggle::kOps), "ปลดออก  "_cp874);
  EXPECT_EQ(ToggleCaption(*w, {0, 3}, Toggle::kOps), "Toggle Ops");
  EXPECT_EQ(ToggleCaption(*w, {}, Toggle::kVoice), "Voice");
}

// Each mass command names the channel first. Nicks already in the wanted state, and the user, are
// skipped.
TEST_F(MemberActionsTest, MassCommandsFromTheCommandLine) {
  auto w = Channel({"@op1", "@op2", "bob", "ann"});
  // Names typed without marks: the member list says who is an operator.
  processor().ExecuteLine(nullptr, "/massdeop #c op1 op2 bob me");
  // Only op1 and op2 are operators, so bob is skipped; "me" is always left out.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MODE #c -oo op1 op2 "}));
  processor().ExecuteLine(nullptr, "/massop #c op1 bob ann");
  // op1 already has op, so only bob and ann are given it.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MODE #c +oo bob ann "}));
  options().default_kick_msg = "out";
  processor().ExecuteLine(nullptr, "/masskick #c bob ann");
  // Each kick gets its own line, and default_kick_msg is the reason.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"KICK #c bob :out", "KICK #c ann :out"}));
  processor().ExecuteLine(nullptr, "/massop #nowhere bob");
  // With no window for the channel, the server window shows a grey line and a "-" line, and
  // nothing is sent.
  EXPECT_EQ(server_view.lines, (std::vector<std::string>{Line(15, "Unable to validate names for #nowhere"), "-"}));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(MemberActionsTest, BansByMaskTypeThreePerLine) {
  auto w = Channel({"bob"});
  std::vector<std::string> addresses;
  for (int i = 0; i < 7; ++i)
    addresses.push_back("u" + std::to_string(i) + "!id@dial" + std::to_string(i) + ".example.net");
  MemberActions(*w, processor()).MassBan(addresses, 5, true);
  const auto lines = Sent();
  EXPECT_EQ(Counts(lines), (std::vector<std::size_t>{3, 3, 1}));
  EXPECT_EQ(lines[2], "MODE #c +b *!*@*.example.net ");

  // A mask with "*" stays as typed; unban uses "-b"; a type out of range takes BanMethod.
  options().ban_method = 4;
  MemberActions(*w, processor()).MassBan({"x!*@h.net", "@y!i@h.net"}, 9, false);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MODE #c -bb x!*@h.net y!*@* "}));
}

// A member whose address is known is banned at once. A nick that isn't a member goes to WHOIS, and
// a lookup is recorded to repeat the ban later.
TEST_F(MemberActionsTest, BanOfAMemberUsesItsAddressAndABareNickIsLookedUp) {
  auto w = Channel({"bob"});
  w->HandleChannelEvent(kCodeJoin, "ann", "", "an@host7.example.org");
  // Clears whatever the join put on the wire, so the next check sees only the ban.
  Sent();
  processor().ExecuteLine(nullptr, "/ban #c ann 4");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MODE #c +b ann!*@* "}));
  processor().ExecuteLine(nullptr, "/ban #c ghost 2");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"WHOIS ghost"}));
  ASSERT_EQ(commands->lookups.size(), 1u);
  EXPECT_EQ(commands->lookups[0].key, "ghost");
  // The lookup's script repeats the ban, with placeholders for the address parts and the same mask
  // type.
  EXPECT_EQ(commands->lookups[0].script, "/ban #c $nick!$ident@$address 2");
}

// With prompt_for_kick_msg on and no answer set, the reason prompt is cancelled. That stops the
// whole kick-ban after exactly one question.
TEST_F(MemberActionsTest, KickBanAsksAndCancelStops) {
  auto w = Channel({"@op1", "bob"});
  const std::vector<std::string> names = {"@op1", "bob!b@h.example.net"};
  options().prompt_for_kick_msg = true;
  options().deop_on_ban = true;
  MemberActions(*w, processor(), &prompts).KickBan(names, true, true);  // cancelled
  EXPECT_EQ(prompts.asked, 1);
  EXPECT_TRUE(Sent().empty());

  prompts.line_answer = "bye";
  // With the answer "bye", the order is: deop (from deop_on_ban), the bans, then the kicks, each
  // using the typed reason.
  MemberActions(*w, processor(), &prompts).KickBan(names, true, true);
  const auto lines = Sent();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "MODE #c -o op1 ");
  EXPECT_EQ(lines[1], "MODE #c +b bob!*b@h.example.net ");  // BanMethod 0 on a full address
  EXPECT_EQ(lines[2], "WHOIS op1");                         // no address known: looked up
  EXPECT_EQ(lines[3], "KICK #c op1 :bye");
  EXPECT_EQ(lines[4], "KICK #c bob :bye");

  // Only confirm_kicks is left on. prompts.yes is false, so the yes/no question is declined and
  // nothing is sent.
  options().prompt_for_kick_msg = false;
  options().confirm_kicks = true;
  MemberActions(*w, processor(), &prompts).KickBan({"bob"}, true, false);
  EXPECT_TRUE(Sent().empty());
}

// There are twelve operator entries. X, W and the user are skipped, which leaves op0 to op9.
// "plain" is not an operator and is never a target.
TEST_F(MemberActionsTest, MessageToAllOperatorsSkipsMeAndServicesAndFitsTheLine) {
  std::vector<std::string> names = Nicks("op", 10, '@');
  names.insert(names.end(), {"@X", "@W", "plain"});
  auto w = Channel(names);
  const std::string text(480, 't');  // fits the command line, not one protocol line
  // The notice is typed in the channel window, which also shows the user's own copy.
  processor().ExecuteLine(w.get(), "/opnotice #c " + text);
  const auto lines = Sent();
  ASSERT_EQ(lines.size(), 3u);  // 8 operators: the text in two lines; 2 operators: it fits one
  // Expected start of each of the first two lines: the targets op0 to op7, then the marker text,
  // then the channel name.
  const std::string head8 = text::Cat({"NOTICE op0,op1,op2,op3,op4,op5,op6,op7 :", "-เฉพาะ @- "_cp874, "#c:"});
  std::string joined;
  for (std::size_t i = 0; i < 2; ++i) {
    // Each protocol line stays within 510 bytes, so the 480-byte text has to be split across two
    // lines.
    EXPECT_LE(lines[i].size(), 510u);
    ASSERT_EQ(lines[i].substr(0, head8.size()), head8);
    // The two tails are joined, so no byte of the text is lost or repeated at the split.
    joined += lines[i].substr(head8.size());
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(lines[2].substr(0, 15), "NOTICE op8,op9 ");
  for (const auto& l : lines) EXPECT_EQ(l.find("plain"), std::string::npos);
  // The window's own copy starts with the \x0A code and the marker, followed by the whole text.
  EXPECT_EQ(views["#c"].lines.back(), text::Cat({"\x0A", "-เฉพาะ @- "_cp874, text}));
}

// RequestBanList sends a bare "MODE #c +b". BanListDone splits each entry at tabs into mask,
// setter and time. An entry with no tab keeps only its mask and gets an empty setter.
TEST_F(MemberActionsTest, BanListSplitsAtTabsAndUnbansThreePerLine) {
  auto w = Channel({"bob"});
  MemberActions a(*w, processor());
  a.RequestBanList();
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MODE #c +b"}));
  const auto rows = a.BanListDone({"*!*@bad.net\top!o@h\t12/11/2026 10:00:00 (GMT)", "lone!*@*"});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].mask, "*!*@bad.net");
  EXPECT_EQ(rows[0].setter, "op!o@h");
  EXPECT_EQ(rows[0].time, "12/11/2026 10:00:00 (GMT)");
  EXPECT_EQ(rows[1].mask, "lone!*@*");
  EXPECT_EQ(rows[1].setter, "");
  // A non-empty list adds no line to the server window.
  EXPECT_TRUE(server_view.lines.empty());
  // An empty list returns no rows and reports on the server window, with colour 16.
  EXPECT_TRUE(a.BanListDone({}).empty());
  EXPECT_EQ(server_view.lines.back(), Line(16, text::Cat({"รายชื่อแบน  "_cp874, "#c", " ไม่มี"_cp874, "\x10\x10\x10"})));

  // Unban sends three masks per line, so four masks give "-bbb" and then "-b".
  a.Unban({"a!b@c", "d!*@*", "e!f@g", "h!i@j"});  // exact masks are not re-masked
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MODE #c -bbb a!b@c d!*@* e!f@g ", "MODE #c -b h!i@j "}));
}

// The dialog sends every mode box: checked boxes are added and unchecked ones are removed. A topic
// is sent only when one is given.
TEST_F(MemberActionsTest, ModeDialogSendsTheFullModeTextAndAChangedTopic) {
  auto w = Channel({"bob"});
  ChannelModes boxes;
  boxes.n = boxes.t = boxes.k = true;  // key box checked but empty
  boxes.l = true;
  boxes.limit = "25";
  // The key box is checked but the key is empty, so k is left out. The line starts "+ntl-mi" and
  // ends with the limit 25. An empty topic sends no TOPIC line.
  MemberActions(*w, processor()).ApplyModeDialog(boxes, "");
  const auto lines = Sent();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find('k'), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].substr(0, 15), "MODE #c +ntl-mi");
  EXPECT_NE(lines[0].find(" 25"), std::string::npos);
  boxes.key = "sesame";
  // With a key, k and "sesame" appear in the MODE line, and the new topic follows as a second
  // line.
  MemberActions(*w, processor()).ApplyModeDialog(boxes, "new topic");
  const auto second = Sent();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NE(second[0].find("k"), std::string::npos);
  EXPECT_NE(second[0].find(" sesame"), std::string::npos);
  EXPECT_EQ(second[1], "TOPIC #c :new topic");
}

// The user is refused even with a mark and address. ann is refused because "ann!*@*" already
// matches her. bob and carl are each asked for a mask, and both get the fixed answer, which is why
// it is entered twice. carl has no address, so he is also sent to WHOIS.
TEST_F(MemberActionsTest, AddSelectedMembersToAList) {
  auto w = Channel({"bob", "ann"});
  options().ignore_list = {"ann!*@*"};
  prompts.line_answer = "bob!*@*.example.net";
  MemberActions(*w, processor(), &prompts)
      .AddSelectedToList({"@me!m@h", "ann!a@x.org", "bob!b@dial.example.net", "carl"}, AddToList::kIgnore);
  EXPECT_EQ(server_view.lines,
            (std::vector<std::string>{Line(15, "You can not add yourself to the ignore list."),
                                      Line(15, "A matching mask for ann is already in the ignore list")}));
  // bob takes the edited value; carl, without an address, is looked up and entered as *@*.
  EXPECT_EQ(options().ignore_list, (std::vector<std::string>{"ann!*@*", "bob!*@*.example.net", "bob!*@*.example.net"}));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"WHOIS carl"}));
  // After the additions, enable_protect is expected to be on.
  EXPECT_TRUE(options().enable_protect);

  prompts.line_answer.reset();  // Cancel ends the whole command
  // The first prompt is cancelled, so nothing is added and eve is never asked. The total of 3 is
  // bob and carl from before plus dan.
  MemberActions(*w, processor(), &prompts).AddSelectedToList({"dan!d@h", "eve!e@h"}, AddToList::kNotify);
  EXPECT_EQ(options().notify_list.size(), 0u);
  EXPECT_EQ(prompts.asked, 3);
}

}  // namespace
