// The "$" identifiers with a fixed clock and a scripted connection, window and program;
// the two that can lack a value; the user variables with /DEFINE and /UNDEFINE.
#include <gtest/gtest.h>

#include "script/identifiers.h"
#include "script/script_fixture.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::script;
using namespace torva::script::testing;
using namespace torva::text::literals;

namespace {

// Saturday 12 December 2026, 09:05:07.
std::tm FixedTime(int weekday = 6) {
  // Value-initialising the tm leaves every field this function does not set, such as tm_yday and
  // tm_isdst, at zero. tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean the year
  // 2026 and December.
  std::tm t{};
  // The weekday is stored as given and is not worked out from the date. DayNamesAndFormats relies
  // on this to get each day name from the same date by passing 0 to 6, with 6 as the default
  // giving Saturday.
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 12, t.tm_wday = weekday;
  t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
  return t;
}

// Every override returns a fixed answer, except four public fields that tests change. link and
// selected start empty, so $URL and $SNICK have no value until a test sets them.
struct Environment : IdentifierEnvironment {
  std::string clipboard = "clip board";
  std::optional<std::string> link, selected;
  std::optional<Page> page;
  std::string ActiveWindowName() override { return "#active"; }
  std::string MainWindowCaption() override { return "Torva - main"; }
  std::string ClipboardText() override { return clipboard; }
  std::string MediaFile() override { return "song.mid"; }
  std::optional<std::string> SelectedLink() override { return link; }
  std::optional<Page> BrowserPage() override { return page; }
  std::string IdentUserId() override { return "userid"; }
  int FileServerConnections() override { return 3; }
  int MemberCount(irc::SessionWindow&) override { return 42; }
  // The topic carries the window's name, so an expected value shows which window the identifier
  // was given.
  std::string Topic(irc::SessionWindow& w) override { return "topic of " + w.Name(); }
  std::string ModeString(irc::SessionWindow&) override { return "+nt"; }
  std::optional<std::string> SelectedNick(irc::SessionWindow&) override { return selected; }
};

class IdentifiersTest : public ScriptFixture {
 protected:
  // The clock lambda captures this and returns the member now on every call, so a test can assign
  // now later and the next expansion reads the new time without setting the clock again.
  IdentifiersTest() {
    language->identifiers().SetEnvironment(&env);
    language->identifiers().SetClock([this] { return now; });
  }
  // The line after substitution, or nothing when the expansion halted.
  std::optional<std::string> Line(std::string line, irc::SessionWindow* current = nullptr) {
    ScriptLines lines{std::move(line)};
    // ExpandLines returns false when the expansion halted, as a required identifier without a
    // value does. Only the first line's text is returned, because the fixture always passes a
    // single line.
    if (!language->ExpandLines(current, lines, "#h", AliasCallParameters(""))) return std::nullopt;
    return lines.at(0).text();
  }
  Environment env;
  std::tm now = FixedTime();
};

// The position of each name in kNames is the number LookupIdentifier must return for it.
TEST(IdentifierTable, EveryNameInAnyCaseGivesItsNumber) {
  constexpr std::string_view kNames[] = {
      "#",        "ME",      "ACTIVEWIN", "DATE",      "TIME",           "DAY",           "HOST",      "IP",
      "NETID",    "SERVER",  "USERMODE",  "VERSION",   "MEDIAFILE",      "MEMBERS",       "TOPIC",     "MODE",
      "AUDIENCE", "SNICK",   "URL",       "ACTIVEURL", "ACTIVEURLTITLE", "ACTIVEURLPAGE", "TORVAPATH", "SOUNDPATH",
      "LOGPATH",  "GETPATH", "SENDPATH",  "TITLE",     "CLIPTEXT",       "IDENTD",        "DDETAG",    "FSERVUSERS",
  };
  // This fails to compile if an identifier is added to or removed from the table without updating
  // this list.
  static_assert(std::size(kNames) == kIdentifierCount);
  for (int i = 0; i < kIdentifierCount; ++i) {
    const std::string upper(kNames[i]);
    EXPECT_EQ(LookupIdentifier(upper), i) << upper;
    // Looking up the lower-case spelling must give the same number, so lookup ignores ASCII case.
    EXPECT_EQ(LookupIdentifier(text::LowerAZ(upper)), i) << upper;
  }
  EXPECT_EQ(LookupIdentifier("Snick"), kIdSnick);
  // Prefixes, longer names, a trailing space, the empty string and a single high byte all give -1,
  // so only a whole, exact name matches.
  for (std::string_view other : {"", "M", "MEE", "ACTIVEUR", "ACTIVEURLPAGES", "ZZZ", "\xA1", "ME "})
    EXPECT_EQ(LookupIdentifier(other), -1) << other;
}

TEST_F(IdentifiersTest, ValuesOfTheConnectionTheClockAndTheProgram) {
  server->DecodeUserMode("+iw", true);
  // The expected $ddetag of "tagged" shows that the trailing -q switch does not become part of the
  // stored value.
  processor->ExecuteLine(nullptr, "/SET DDETAG tagged -q");
  // The expected paths show how a separator is added: the sound path gains a backslash and the log
  // path a slash. The get path already ends in a slash and is unchanged. The send path is not set
  // and yields a lone backslash.
  server->settings().options.sound_path = "C:\\sounds";
  server->settings().options.log_directory = "/home/u/logs";
  server->settings().options.default_dcc_get_path = "/home/u/get/";
  env.page = IdentifierEnvironment::Page{"http://x.test/", "X page"};
  // $torvapath is the data directory converted to CP874, followed by a slash.
  const std::string data_dir = text::Utf8ToCp874(dir.path().string()) + "/";
  struct Case {
    std::string_view line, value;
  };
  const Case cases[] = {
      {"$me $Me", "me me"},
      {"$activewin", "#active"},
      {"$date $time $day", "12/12/2026 09:05:07 Saturday"},
      {"$host $ip", "client.local.test 127.0.0.1"},
      {"$netid $server", "TestNet irc.test"},
      {"$usermode", "+iw-s"},
      {"$version", "TORVAXP:WIN 9x/ME/NT/XP/:1.1"},
      {"$mediafile", "song.mid"},
      {"$activeurl $activeurltitle $activeurlpage", "http://x.test/ X page http://x.test/ - X page"},
      {"$torvapath", data_dir},
      {"$soundpath $logpath $getpath $sendpath", "C:\\sounds\\ /home/u/logs/ /home/u/get/ \\"},
      {"$title", "Torva - main"},
      {"$cliptext", "clip board"},
      {"$identd $ddetag $fservusers", "userid tagged 3"},
      // Identifiers of conversation windows are empty in the server window.
      {"a $members b $topic c $mode d $audience e", "a  b  c  d  e"},
  };
  // No window is passed, so every case is expanded as in the server window.
  for (const auto& c : cases) EXPECT_EQ(Line(std::string(c.line)), c.value) << c.line;
}

TEST_F(IdentifiersTest, DayNamesAndFormats) {
  const std::string_view days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int d = 0; d < 7; ++d) {
    // Only tm_wday changes, so the name $DAY gives must come from that field and not from the
    // date.
    now = FixedTime(d);
    EXPECT_EQ(Line("$DAY"), days[d]);
  }
  // The formats follow strftime. With %I:%M %p, 09:05:07 becomes "09:05 AM" and the seconds are
  // dropped.
  language->identifiers().SetDateTimeFormats("%Y-%m-%d", "%I:%M %p");
  EXPECT_EQ(Line("$date $time"), "2026-12-12 09:05 AM");
}

TEST_F(IdentifiersTest, ConversationWindowIdentifiersFollowTheCurrentWindow) {
  const auto channel = Window("#chan", TestWindow::kChannel);
  const auto query = Window("bob", TestWindow::kQuery);
  const auto chat = Window("carol", TestWindow::kChat);
  const auto other = Window("output", TestWindow::kOther);
  env.selected = "alice";
  // With all five identifiers empty, only the six separating blanks stay between the brackets. A
  // window of another kind gets the same result as no window at all.
  const std::string line = "[ $members $topic $mode $audience $snick ]";
  struct Case {
    irc::SessionWindow* window;
    std::string_view value;
  };
  const Case cases[] = {
      {channel.get(), "[ 42 topic of #chan +nt #chan alice ]"},
      {query.get(), "[ 42 topic of bob +nt bob alice ]"},
      {chat.get(), "[ 42 topic of carol +nt carol alice ]"},
      {other.get(), "[      ]"},
      {nullptr, "[      ]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Line(line, c.window), c.value) << (c.window ? c.window->Name() : "server");
}

TEST_F(IdentifiersTest, OnlySnickAndUrlCanLackAValueAndThenHaltWhenRequired) {
  const auto channel = Window("#chan", TestWindow::kChannel);
  // This is the single error line each halted expansion below is expected to show.
  const std::string cannot = ErrorLine("ไม่สามารถดำเนินการคำสั่ง"_cp874);
  // Nothing selected: $SNICK and $URL yield their blank; $$ halts.
  EXPECT_EQ(Line("a $snick $url b", channel.get()), "a   b");
  for (std::string_view required : {"$$SNICK", "$$snick", "$$URL"}) {
    // The view is cleared in each pass, so each required form is shown to produce exactly one
    // error line of its own.
    view.lines.clear();
    EXPECT_EQ(Line(std::string(required), channel.get()), std::nullopt) << required;
    EXPECT_EQ(view.lines, std::vector<std::string>{cannot});
  }
  // Every other identifier never halts, even when empty.
  view.lines.clear();
  // Both identifiers are empty in the server window, yet the $$ form still expands them and shows
  // no error.
  EXPECT_EQ(Line("$$TOPIC $$ACTIVEURL x"), "  x");
  EXPECT_TRUE(view.lines.empty());
  // With a selection and a link they have values; a query window never has a selection.
  env.selected = "alice";
  env.link = "http://l.test/";
  // With a selection and a link set, the $$ forms expand like the single-$ forms.
  EXPECT_EQ(Line("$$snick $$url", channel.get()), "alice http://l.test/");
  const auto query = Window("bob", TestWindow::kQuery);
  env.selected.reset();
  EXPECT_EQ(Line("a $snick b", query.get()), "a  b");
  // A query window without a selection halts the required form, as a channel does.
  EXPECT_EQ(Line("$$snick", query.get()), std::nullopt);
  // The halted expansion ran nothing.
  processor->ExecuteLine(nullptr, "// /quote one | /quote $$snick");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(IdentifiersTest, TheClipboardIsCutAndAVariableCannotHideAnIdentifier) {
  // 600 bytes of clipboard come back as 512, the length of an executed command line.
  env.clipboard = std::string(600, 'c');
  EXPECT_EQ(Line("$cliptext"), std::string(512, 'c'));
  // A variable named like an identifier does not replace it, since $me still gives the nick.
  // "$mine" is read as the variable and not as $me followed by "ine".
  language->user_variables().Set("me", "hidden");
  language->user_variables().Set("mine", "visible");
  EXPECT_EQ(Line("$me $mine"), "me visible");
}

// ---- user variables -------------------------------------------------------------------

class Define : public IdentifiersTest {
 protected:
  std::vector<std::string> Run(std::string_view command) {
    view.lines.clear();
    processor->ExecuteLine(nullptr, command);
    return view.lines;
  }
  // Info lines begin with the control byte 0x10, which this helper adds before the text.
  static std::string Info(std::string_view text) { return text::Cat({"\x10", text}); }
};

TEST_F(Define, DefinitionsAreReadAsNameEqualsValue) {
  struct Case {
    std::string_view command, name, value;
  };
  // The name ends at the first "=". "b=c" after a=b=c keeps its later "=", but in b==c the leading
  // "=" of the value is dropped. Names are stored in lower case, a trailing blank in the value is
  // kept, and a leading "$" stays in the name.
  const Case cases[] = {
      {"/DEFINE greeting=hello there", "greeting", "hello there"},
      {"/define a=b=c", "a", "b=c"},
      {"/DEFINE b==c", "b", "c"},
      {"/DEFINE MixedCase=v ", "mixedcase", "v "},
      {"/DEFINE $dollar=x", "$dollar", "x"},
      {"/DEFINE Thaiข้อ=ความ"_cp874, "thaiข้อ"_cp874, "ความ"_cp874},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Run(c.command).empty()) << c.command;
    const std::string* stored = language->user_variables().Find(c.name);
    ASSERT_NE(stored, nullptr) << c.command;
    EXPECT_EQ(*stored, c.value) << c.command;
    // The newest definition is always the last entry.
    EXPECT_EQ(language->user_variables().entries().back().first, c.name) << "stored in lower case";
  }
  // "$$dollar" is left exactly as typed, because no identifier or variable is named "dollar".
  EXPECT_EQ(Line("$$dollar"), "$$dollar");  // a name stored with its "$" cannot be read
  // Redefining replaces the value and moves the variable to the end.
  Run("/DEFINE GREETING=again");
  // The old entry is removed rather than updated in place, so the value moves to the end.
  EXPECT_EQ(language->user_variables().entries().back(), (VariableList::Entry{"greeting", "again"}));
  // Variables are read regardless of case, and the $$ form reads them too.
  EXPECT_EQ(Line("$greeting $GREETING $$greeting"), "again again again");
}

TEST_F(Define, InvalidDefinitionsChangeNothing) {
  Run("/DEFINE keep=1");
  struct Case {
    std::string_view command, shown;
  };
  // The name shown is lower-cased. "keep===" fails like "keep=" because the value is empty once
  // its leading "=" are dropped.
  const Case cases[] = {
      {"/DEFINE X", "Invalid variable definition: x"},
      {"/DEFINE =abc", "Invalid variable definition: "},
      {"/DEFINE keep=", "Invalid variable definition: keep"},
      {"/DEFINE keep===", "Invalid variable definition: keep"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Run(c.command), (std::vector<std::string>{ErrorLine(c.shown), "-"})) << c.command;
  // None of the invalid definitions changed the stored value of keep.
  EXPECT_EQ(language->user_variables().entries(), (std::vector<VariableList::Entry>{{"keep", "1"}}));
}

TEST_F(Define, ListingAndUndefining) {
  EXPECT_EQ(Run("/DEFINE"), (std::vector<std::string>{Info("No user variables defined."), "-"}));
  Run("/DEFINE one=1");
  Run("/DEFINE two=2 and more");
  // The listing follows definition order, and each name is shown with a "$" before it.
  EXPECT_EQ(Run("/DEFINE"), (std::vector<std::string>{Info("$one=1"), Info("$two=2 and more"), "-"}));
  // Several names may be given, separated by runs of blanks and in any case. A name that is not
  // found gives an error, but the other names are still undefined, and each name gets its own "-"
  // line.
  EXPECT_EQ(Run("/UNDEFINE  ONE   three"),
            (std::vector<std::string>{Info("one has been undefined"), "-", ErrorLine("three not found"), "-"}));
  EXPECT_EQ(language->user_variables().entries(), (std::vector<VariableList::Entry>{{"two", "2 and more"}}));
  EXPECT_EQ(Run("/UNDEFINE one"), (std::vector<std::string>{ErrorLine("one not found"), "-"}));
  // Without any name, /UNDEFINE shows nothing.
  EXPECT_TRUE(Run("/UNDEFINE").empty());
}

TEST_F(Define, AnAliasUsesIdentifiersAndVariablesEndToEnd) {
  Run("/DEFINE greeting=hello there");
  aliases().Set("greet", {"/msg $1 $greeting from $me at $time", "/define later=now", "/quote LATER $later"});
  processor->ExecuteLine(nullptr, "/greet bob");
  // The line defining "later" runs before the line that reads it.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG bob :hello there from me at 09:05:07", "LATER now"}));
  // In a channel, a line that is not a command goes to the channel.
  const auto channel = Window("#chan", TestWindow::kChannel);
  // An alias line without a leading "/" in a channel is sent as a message there, and $audience
  // expands to the channel's name.
  aliases().Set("say", {"$greeting $audience"});
  processor->ExecuteLine(channel.get(), "/say");
  EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG #chan :hello there #chan"});
}

}  // namespace
