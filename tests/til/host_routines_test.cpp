// The built-in routines that reach outside the script, by family: files and ini files,
// date and time texts, channel members and user levels, dialogs, DDE and the file search;
// and what a run's result and failure say to the code that started it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "services/file_search.h"
#include "support/temp_dir.h"
#include "til/host_routines.h"
#include "til_fixture.h"

using namespace torva;
using namespace torva::til;
using namespace torva::til::testing;

namespace {

// A host with a data directory, channel windows with members and selections, user
// levels and scripted dialog answers.
class ConnectionLikeHost : public FakeHost {
 public:
  explicit ConnectionLikeHost(std::filesystem::path dir) : dir_(std::move(dir)) {}
  // Relative script file names resolve inside the test's temp directory; absolute ones pass
  // through unchanged.
  std::filesystem::path ResolveFile(std::string_view name) override {
    const std::filesystem::path p{std::string(name)};
    return p.is_absolute() ? p : dir_ / p;
  }
  // An unknown window gives no value. Otherwise the result is the number of entries or, with
  // selected, the number of selections.
  std::optional<int> MemberCount(std::string_view window, bool selected) override {
    const auto it = channels.find(std::string(window));
    if (it == channels.end()) return std::nullopt;
    return static_cast<int>(selected ? it->second.selected.size() : it->second.entries.size());
  }
  // n is one-based. With selected, the nth selection supplies the entry index: selected {1, 3}
  // with n = 2 gives entries[3].
  std::optional<std::string> MemberAt(std::string_view window, bool selected, int n) override {
    const auto it = channels.find(std::string(window));
    if (it == channels.end() || n < 1) return std::nullopt;
    const Channel& c = it->second;
    std::size_t i = static_cast<std::size_t>(n) - 1;
    if (selected) {
      if (i >= c.selected.size()) return std::nullopt;
      i = static_cast<std::size_t>(c.selected[i]);
    }
    if (i >= c.entries.size()) return std::nullopt;
    return c.entries[i];
  }
  // One leading @ or . and one trailing + are stripped before comparing, but the whole entry is
  // returned with its marks. If a nick appears twice, the last match is kept. window_found tells
  // an unknown window apart from an unlisted nick.
  MemberLookup FindMember(std::string_view window, std::string_view nick) override {
    MemberLookup found;
    const auto it = channels.find(std::string(window));
    if (it == channels.end()) return found;
    found.window_found = true;
    for (const auto& e : it->second.entries) {
      std::string_view bare = e;
      if (bare.front() == '@' || bare.front() == '.') bare.remove_prefix(1);
      if (bare.back() == '+') bare.remove_suffix(1);
      if (bare == nick) found.entry = e;
    }
    return found;
  }
  std::string UserLevel(std::string_view address, std::string_view channel) override {
    // Only this address and channel pair has a level; every other pair gets an empty string.
    return address == "bob!b@example.org" && channel == "#room" ? "5,friend" : "";
  }
  int MessageBox(std::string_view text, std::string_view caption, int flags) override {
    // Each dialog is recorded as text, so tests can compare the arguments it received.
    dialogs.push_back("box " + std::string(caption) + ": " + std::string(text) + " " + std::to_string(flags));
    return box_answer;
  }
  std::optional<std::string> InputQuery(std::string_view caption, std::string_view prompt,
                                        std::string_view initial) override {
    dialogs.push_back("input " + std::string(caption) + "/" + std::string(prompt) + "/" + std::string(initial));
    // An empty line_answer acts as a cancelled dialog.
    return line_answer;
  }
  std::optional<std::string> FileQuery(std::string_view title, std::string_view directory, std::string_view filter,
                                       std::string_view name) override {
    dialogs.push_back("file " + std::string(title) + "/" + std::string(directory) + "/" + std::string(filter) + "/" +
                      std::string(name));
    return line_answer;
  }

  // entries are display names with their mode marks; selected holds zero-based indexes into
  // entries.
  struct Channel {
    std::vector<std::string> entries;
    std::vector<int> selected;
  };
  std::map<std::string, Channel> channels;
  std::vector<std::string> dialogs;
  // The value messagebox returns, 6 unless a test changes it.
  int box_answer = 6;
  std::optional<std::string> line_answer;

 private:
  std::filesystem::path dir_;
};

class HostRoutines : public ::testing::Test {
 protected:
  // Clears earlier output, compiles, and reports compile errors with the first output line. Only
  // an error-free program runs, and the result is everything it wrote.
  std::vector<std::string> Run(std::string_view source) {
    host->lines.clear();
    auto p = CompileQuiet(*host, source);
    EXPECT_FALSE(p->has_errors()) << source << "\n" << (host->lines.empty() ? "" : host->lines[0]);
    if (!p->has_errors()) p->Run(host, {});
    return host->lines;
  }
  torva::testing::TempDir dir;
  // host is declared after dir, so dir is constructed first and dir.path() is valid here.
  std::shared_ptr<ConnectionLikeHost> host = std::make_shared<ConnectionLikeHost>(dir.path());
};

TEST_F(HostRoutines, FilesReadAndWriteLinesAndRefuseBadIndexes) {
  dir.Write("three.txt", "one\r\ntwo\r\nthree\r\n");
  struct Case {
    std::string source;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"writeln(fileexists('three.txt'), fileexists('none.txt'), fileexists('.'))", {"100"}},
      {"writeln(filesize('three.txt'))", {"17"}},
      {"writeln(filesize('none.txt'))", {ErrorLine("Script Run-time Error: I/O error: 2"), "-1"}},
      {"var s: string;\nbegin writeln(fileread('three.txt', 2, s), s) end", {"1two"}},
      // n <= 0: a random line (the fake's random source gives 2).
      {"var s: string;\nbegin writeln(fileread('three.txt', 0, s), s) end", {"1three"}},
      // Past the end and a missing file: 0, and the variable is emptied.
      {"var s: string;\nbegin s := 'old'; writeln(fileread('three.txt', 4, s), '[', s, ']') end", {"0[]"}},
      {"var s: string;\nbegin s := 'old'; writeln(fileread('none.txt', 1, s), '[', s, ']') end", {"0[]"}},
  };
  host->random_value = 2;
  for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.lines) << c.source;

  // Writing: 0 appends (a missing file is made), -n replaces line n, n inserts before it.
  EXPECT_EQ(Run("writeln(filewrite('new.txt', 0, 'first'))"), std::vector<std::string>{"1"});
  // Written lines end with CR LF.
  EXPECT_EQ(dir.Read("new.txt"), "first\r\n");
  // Applied in order to one, two, three: -2 replaces two with TWO, and 1 inserts zero before the
  // first line. 5 is then one past the four lines, so it appends four.
  EXPECT_EQ(Run("writeln(filewrite('three.txt', -2, 'TWO'), filewrite('three.txt', 1, 'zero'), "
                "filewrite('three.txt', 5, 'four'))"),
            std::vector<std::string>{"111"});
  EXPECT_EQ(dir.Read("three.txt"), "zero\r\none\r\nTWO\r\nthree\r\nfour\r\n");
  // An index with no such line gives 0 and leaves the file as it was.
  EXPECT_EQ(Run("writeln(filewrite('three.txt', -9, 'x'), filewrite('three.txt', 9, 'x'), "
                "filewrite('three.txt', -6, 'x'))"),
            std::vector<std::string>{"000"});
  // Against five lines, -9, 9 and -6 all name lines that do not exist, so each gives 0 and the
  // file is unchanged.
  EXPECT_EQ(dir.Read("three.txt"), "zero\r\none\r\nTWO\r\nthree\r\nfour\r\n");
}

TEST_F(HostRoutines, IniFilesGoThroughTheIniLayer) {
  // Section and key lookups ignore case (seen/BOB finds Seen/bob), and a missing key gives the
  // default. The file keeps the case it was written with, and uses CR LF lines.
  EXPECT_EQ(Run("iniwrite('s.ini', 'Seen', 'bob', '12:00')\n"
                "writeln(iniread('s.ini', 'seen', 'BOB', 'never'), ' ', iniread('s.ini', 'Seen', 'amy', 'never'))"),
            std::vector<std::string>{"12:00 never"});
  EXPECT_EQ(dir.Read("s.ini"), "[Seen]\r\nbob=12:00\r\n");
}

TEST(DateTimeTexts, FormatAndParse) {
  // 2001-09-09 01:46:40 (a Sunday), read as local seconds.
  constexpr std::int64_t kBillion = 1000000000;
  struct Format {
    std::string format, text;
  };
  // Quoted text is copied as it is. Two single quotes inside a single-quoted run close it and open
  // another, so 'o''clock' gives oclock.
  const std::vector<Format> formats = {
      {"yyyy-mm-dd hh:nn:ss", "2001-09-09 01:46:40"},  {"d/m/yy h:mm", "9/9/01 1:46"},  // "mm" after an hour is minutes
      {"dddd d mmmm yyyy", "Sunday 9 September 2001"}, {"ddd, dd mmm", "Sun, 09 Sep"}, {"hh:nn am/pm", "01:46 AM"},
      {"\"at\" h 'o''clock'", "at 1 oclock"},
  };
  for (const Format& f : formats) EXPECT_EQ(FormatUnixTime(f.format, kBillion), f.text) << f.format;
  // Twelve hours later the hour is 13, so h shows 1 and a/p shows p.
  EXPECT_EQ(FormatUnixTime("h a/p", kBillion + 12 * 3600), "1 p");

  struct Parse {
    std::string text;
    std::optional<std::int64_t> seconds;
  };
  // Missing time parts count as zero: 09.09.2001 is midnight, 1 h 46 min 40 s before kBillion, and
  // a time without seconds drops the 40. Surrounding spaces are accepted.
  const std::vector<Parse> parses = {
      {"2001-09-09 01:46:40", kBillion},
      {"9/9/2001 1:46:40", kBillion},
      {"09.09.2001", kBillion - (3600 + 46 * 60 + 40)},
      {" 2001-09-09 01:46 ", kBillion - 40},
      {"1970-01-01", 0},
      {"2001-02-29", std::nullopt},  // no such day
      {"2001-09-09 25:00", std::nullopt},
      {"9/9/2001 garbage", std::nullopt},
      {"", std::nullopt},
  };
  for (const Parse& p : parses) EXPECT_EQ(ParseUnixTime(p.text), p.seconds) << p.text;
}

TEST_F(HostRoutines, DateTimeRoutinesRoundTripAndABadTextIsAnException) {
  // 2024-02-29 is a real day in a leap year and survives the round trip.
  EXPECT_EQ(Run("writeln(unixtimetostr('yyyy-mm-dd hh:nn:ss', strtounixtime('2024-02-29 23:59:58')))"),
            std::vector<std::string>{"2024-02-29 23:59:58"});
  // The bad text raises a script exception, so the assignment does not happen: n keeps 5, and the
  // writeln after it still runs.
  EXPECT_EQ(
      Run("var n: value;\nbegin n := 5; n := strtounixtime('nonsense'); writeln(n) end"),
      (std::vector<std::string>{
          ErrorLine("*** Script Error (line 2) : Exception in script: 'nonsense' is not a valid date and time"), "5"}));
}

TEST_F(HostRoutines, MembersOfChannelWindowsAndTheirSelection) {
  // Both @ and . count as op marks and + as voice. Selections 1 and 3 are zero-based and pick
  // .carl and dave.
  host->channels["#room"] = {{"@amy", ".carl", "bob+", "dave"}, {1, 3}};
  struct Case {
    std::string source;
    std::vector<std::string> lines;
  };
  // Counts are 4 entries, 0 for an unknown window and 2 selections. Names come back without their
  // marks, and an index past the end gives empty.
  const std::vector<Case> cases = {
      {"writeln(nickcount('#room'), ' ', nickcount('#none'), ' ', snickcount('#room'))", {"4 0 2"}},
      {"writeln(nicklist('#room', 1), '|', nicklist('#room', 3), '|', nicklist('#room', 5), '|')", {"amy|bob||"}},
      {"writeln(snicklist('#room', 1), '|', snicklist('#room', 2), '|', snicklist('#room', 3), '|')", {"carl|dave||"}},
      {"writeln(isop('#room', 'amy'), isop('#room', 'carl'), isop('#room', 'bob'), hasvoice('#room', 'bob'), "
       "hasvoice('#room', 'amy'))",
       {"11010"}},
      // An unknown window is an error; a member not listed gives no value.
      {"writeln(isop('#none', 'amy'))",
       {ErrorLine("Script Run-time Error: Can't find target window: #none"),
        ErrorLine("Script Run-time Error: NULL return on evaluation/unitialized variable or expression isop"), ""}},
      {"writeln(nicklist('#none', 1))",
       {ErrorLine("Script Run-time Error: NULL return on evaluation/unitialized variable or expression nicklist"), ""}},
      {"writeln('[', userlevel('bob!b@example.org', '#room'), '][', userlevel('x!y@z', '#room'), ']')",
       {"[5,friend][]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.source), c.lines) << c.source;
  // Long nicks are cut to 45 characters.
  host->channels["#long"] = {{"@" + std::string(60, 'n')}, {}};
  // With the @ removed, 60 characters remain, and 45 of them come back.
  EXPECT_EQ(Run("writeln(strlen(nicklist('#long', 1)))"), std::vector<std::string>{"45"});
}

TEST_F(HostRoutines, DialogsAskTheFrontEnd) {
  host->line_answer = "typed";
  // messagebox prints the host's 6, and inputquery prints 1 and sets s to typed. filequery prints
  // 1, and s then takes the host's answer.
  EXPECT_EQ(Run("var s: string;\nbegin s := 'pre';\n"
                "writeln(messagebox('Sure?', 'Title', 4), inputquery('Cap', 'Name:', s), s);\n"
                "s := '/tmp/old/name.txt'; writeln(filequery('Open', '/home/me/x.txt', 'Text|*.txt', s), s) end"),
            (std::vector<std::string>{"61typed", "1typed"}));
  // filequery hands the host the folder of its second argument (/home/me) and only the file name
  // of the variable (name.txt).
  EXPECT_EQ(host->dialogs, (std::vector<std::string>{"box Title: Sure? 4", "input Cap/Name:/pre",
                                                     "file Open//home/me/Text|*.txt/name.txt"}));
  // Cancel leaves the variable alone.
  host->line_answer.reset();
  EXPECT_EQ(Run("var s: string;\nbegin s := 'kept'; writeln(inputquery('c', 'p', s), s) end"),
            std::vector<std::string>{"0kept"});
}

TEST_F(HostRoutines, DdeAnswersAsWithNoServer) {
  // ddepoke has no visible effect and dderequest returns empty, as when no DDE server answers.
  EXPECT_EQ(Run("ddepoke('svc', 'topic', 'item', 'data')\nwriteln('[', dderequest('svc', 'topic', ''), ']')"),
            std::vector<std::string>{"[]"});
}

// ---- the file search -----------------------------------------------------------------------

class FileSearchTest : public ::testing::Test {
 protected:
  // Parent folders are created first, then a one-byte file.
  void Make(const std::string& relative) {
    std::filesystem::create_directories((dir.path() / relative).parent_path());
    dir.Write(relative, "x");
  }
  torva::testing::TempDir dir;
};

TEST_F(FileSearchTest, FirstMatchDepthFirstFilesBeforeSubdirectories) {
  Make("b/deep/song.mp3");
  Make("a/x/song.mp3");
  Make("a/song.MP3");
  Make("top.txt");
  Make("readme");
  services::FileSearch::Limits limits;
  // Within a folder, files are checked before subfolders, and folders are taken in name order. So
  // a/song.MP3 wins over a/x/song.mp3, and the match ignores case.
  EXPECT_EQ(services::FileSearch::FindFirst("*.mp3", dir.path(), limits), dir.path() / "a/song.MP3");
  // ? matches exactly one character.
  EXPECT_EQ(services::FileSearch::FindFirst("s?ng.mp3", dir.path() / "b", limits), dir.path() / "b/deep/song.mp3");
  // *.* also matches a name with no dot, and readme sorts before top.txt.
  EXPECT_EQ(services::FileSearch::FindFirst("*.*", dir.path(), limits), dir.path() / "readme");
  EXPECT_EQ(services::FileSearch::FindFirst("*.doc", dir.path(), limits), std::nullopt);
  // A missing start folder gives no result rather than an error.
  EXPECT_EQ(services::FileSearch::FindFirst("*", dir.path() / "missing", limits), std::nullopt);
}

TEST_F(FileSearchTest, NoDirectoryLinksCappedDepthAndAStopRequest) {
  Make("1/2/3/4/deep.txt");
  std::filesystem::create_directory_symlink(dir.path(), dir.path() / "0loop");  // sorts first
  torva::testing::TempDir outside;
  outside.Write("secret.txt", "x");
  std::filesystem::create_directory_symlink(outside.path(), dir.path() / "0out");
  services::FileSearch::Limits limits;
  // Directory links are not followed, so the outside folder behind 0out is never reached and 0loop
  // does not recurse.
  EXPECT_EQ(services::FileSearch::FindFirst("secret.txt", dir.path(), limits), std::nullopt);
  EXPECT_EQ(services::FileSearch::FindFirst("deep.txt", dir.path(), limits), dir.path() / "1/2/3/4/deep.txt");
  limits.max_depth = 3;
  // deep.txt is four levels down, so a depth limit of 3 stops short of it.
  EXPECT_EQ(services::FileSearch::FindFirst("deep.txt", dir.path(), limits), std::nullopt);
  limits.max_depth = 16;
  int asked = 0;
  // should_stop asks to stop on its third call, which ends the search with nothing found.
  limits.should_stop = [&] { return ++asked > 2; };
  EXPECT_EQ(services::FileSearch::FindFirst("deep.txt", dir.path(), limits), std::nullopt);
  EXPECT_EQ(asked, 3);
  // One search at a time: a search started from inside a running one finds nothing.
  std::optional<std::filesystem::path> inner = dir.path();
  limits.should_stop = [&] {
    inner = services::FileSearch::FindFirst("deep.txt", dir.path(), {});
    return false;
  };
  EXPECT_TRUE(services::FileSearch::FindFirst("deep.txt", dir.path(), limits));
  EXPECT_EQ(inner, std::nullopt);
  // Once the outer search returns, busy() is false again.
  EXPECT_FALSE(services::FileSearch::busy());
}

TEST_F(FileSearchTest, WhereIsFindsAFileAndHonoursTheRunsTime) {
  Make("sub/found.til");
  // This host is rooted at the search folder, so '.' resolves there.
  auto host = std::make_shared<ConnectionLikeHost>(dir.path());
  auto p = CompileQuiet(*host, "writeln(whereis('*.til', '.'), '|', whereis('*.none', '.'), '|')");
  p->Run(host, {});
  // The result is the resolved start joined with the relative match, keeping the '.' component. No
  // match gives empty.
  EXPECT_EQ(host->lines, std::vector<std::string>{(dir.path() / "." / "sub/found.til").string() + "||"});

  // Every reading of the clock moves it by a second: the search stops and so does the run.
  host->lines.clear();
  host->ms_per_reading = 1000;
  p = CompileQuiet(*host, "writeln('[', whereis('*.til', '.'), ']')\nwriteln('not reached')");
  // With the clock moving 1 s per reading and a 2500 ms limit, the search is cut off and the run
  // halts before the second writeln.
  p->set_limits({.run_ms = 2500});
  p->Run(host, {});
  EXPECT_EQ(host->lines, std::vector<std::string>{ErrorLine("Script Run-time Error: Script halted: it ran for more "
                                                            "than 2500 ms")});
  EXPECT_TRUE(p->last_run_failed());
}

// ---- what a run tells the code that started it ------------------------------------------------

TEST(RunResult, StartsAtZeroEveryRunAndANestedRunLeavesTheOuterOnesAlone) {
  auto host = std::make_shared<FakeHost>();
  auto p = CompileQuiet(*host, "if $1 = 'set' then scriptresult := 4\nwriteln($1, ' ', scriptresult)");
  EXPECT_EQ(p->Run(host, Parameters::FromWords("set")), 4);
  // 'keep' never assigns scriptresult, so the 0 shows the 4 from the previous run did not carry
  // over.
  EXPECT_EQ(p->Run(host, Parameters::FromWords("keep")), 0);
  EXPECT_FALSE(p->last_run_failed());

  // A run of the same program inside a run (a breathe here) gets its own parameters and
  // result; the outer run's come back afterwards.
  host->lines.clear();
  auto nested = CompileQuiet(*host,
                             "scriptresult := strlen($1)\nif $1 = 'outer' then breathe\n"
                             "writeln($1, ' ', scriptresult)");
  // The nested run with 'in' returns strlen('in') = 2. The outer run with 'outer' returns 5 and
  // still sees its own $1 after the breathe.
  host->on_breathe = [&] { EXPECT_EQ(nested->Run(host, Parameters::FromWords("in")), 2); };
  EXPECT_EQ(nested->Run(host, Parameters::FromWords("outer")), 5);
  // The inner line comes first, because the inner run finishes inside the breathe.
  EXPECT_EQ(host->lines, (std::vector<std::string>{"in 2", "outer 5"}));
}

TEST(RunResult, ARunHaltedByAnExceptionFailsAndAHaltDoesNot) {
  auto host = std::make_shared<FakeHost>();
  // f calls itself without end, which halts the run with an exception. The result set before it,
  // 1, is still returned.
  auto p = CompileQuiet(*host, "procedure f; begin f end;\nbegin scriptresult := 1; f end");
  EXPECT_EQ(p->Run(host, {}), 1);
  EXPECT_TRUE(p->last_run_failed());
  // halt ends the run early without counting as a failure, so the result 1 stands and 'no' is
  // never written.
  auto q = CompileQuiet(*host, "scriptresult := 1\nhalt\nwriteln('no')");
  EXPECT_EQ(q->Run(host, {}), 1);
  EXPECT_FALSE(q->last_run_failed());
}

}  // namespace
