// Log files: names safe against hostile window names, the bytes written, opening rules,
// write failures and the hand-off to the editor.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "support/temp_dir.h"
#include "text/cp874.h"
#include "window_fixture.h"
#include "windows/log_file.h"
#include "windows/server_log.h"

using namespace torva;
using namespace torva::windows;
using namespace torva::windows::testing;
using namespace torva::text::literals;

namespace {

std::tm FixedTime() {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 3;
  tm.tm_hour = 7;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  return tm;
}

// A log file whose reports are recorded, on a fixed clock, beside a temporary folder.
class LogFileTest : public ::testing::Test {
 protected:
  int Count(int category) const {
    int n = 0;
    for (const auto& r : shown) n += r.first == category;
    return n;
  }
  torva::testing::TempDir dir;
  std::vector<std::pair<int, std::string>> shown;
  LogFile log{[this](int c, std::string_view t) { shown.emplace_back(c, std::string(t)); }, FixedTime};
};

// A name that had to be changed ends in "~" and eight hex digits before the extension.
bool HasNameMark(std::string_view file, std::string_view ext) {
  if (file.size() < 9 + ext.size() || !file.ends_with(ext)) return false;
  const std::string_view mark = file.substr(file.size() - ext.size() - 9, 9);
  return mark[0] == '~' && mark.substr(1).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Thai window names.
constexpr std::string_view kThaiRoom = "#ห้องแชท"_cp874, kThaiNick = "สมชาย"_cp874;
constexpr std::string_view kRooms[] = {"#กขค"_cp874, "#งจฉ"_cp874}, kNicks[] = {"นก"_cp874, "ปลา"_cp874};

TEST(LogFileName, KeepsLettersAndReplacesOnlyWhatIsUnsafe) {
  const struct {
    std::string name;
    bool dcc;
    std::string stem;  // the file name before the mark and extension (UTF-8)
    bool marked;       // changed to fit: a distinguishing mark follows the stem
  } cases[] = {
      {"#Thai.Chat", false, "#thai.chat", false},
      {"Nick{away}~-_!", false, "nick{away}~-_!", false},
      {std::string(kThaiRoom), false, "#ห้องแชท", false},
      {std::string(kThaiNick), false, "สมชาย", false},
      {"Bob", true, "bob", false},
      {"../../etc/passwd", false, "_._.._etc_passwd", true},
      {"/abs\\dos", false, "_abs_dos", true},
      {"..", false, "_.", true},
      {"", false, "_", true},
      {std::string("a\0b", 3), false, "a_b", true},
      {"a\r\nb", false, "a__b", true},
      {"a:b*c?d\"e<f>g|h", false, "a_b_c_d_e_f_g_h", true},
      {std::string("#\xDB\xFF"), false, "#__", true},  // undefined in the code page
      {std::string(300, 'A'), false, std::string(200, 'a'), true},
      {"#name~0123abcd", false, "#name~0123abcd", true},  // looks marked: marked for real
  };
  for (const auto& c : cases) {
    const std::string ext = c.dcc ? ".dcc" : ".log";
    const std::string got = LogFileName(c.name, c.dcc);
    EXPECT_EQ(got.substr(0, c.stem.size()), c.stem) << c.name;
    EXPECT_EQ(HasNameMark(got, ext), c.marked) << got;
    EXPECT_EQ(got.size(), c.stem.size() + (c.marked ? 9 : 0) + ext.size()) << got;
    // Whatever the name, the result is one plain, visible component of at most 255 bytes.
    EXPECT_EQ(std::filesystem::path(got).filename().string(), got);
    EXPECT_NE(got.front(), '.');
    EXPECT_LE(got.size(), 255u);
  }
  // A Thai name cut at the limit is cut between letters, never inside one.
  const std::string cut = LogFileName(std::string(100, '\xA1'));
  EXPECT_TRUE(text::IsValidUtf8(cut)) << cut;
  EXPECT_TRUE(HasNameMark(cut, ".log"));
}

TEST(LogFileName, DifferentWindowsNeverShareAFile) {
  // Names that collapsed into one file before, or that differ only where a character had
  // to be replaced, by a cut or by a mark-like ending.
  const std::vector<std::string> names = {
      std::string(kRooms[0]),
      std::string(kRooms[1]),
      std::string(kNicks[0]),
      std::string(kNicks[1]),
      "#a/b",
      "#a\\b",
      "#a_b",
      "#a:b",
      "#a|b",
      std::string("#\xDB"),
      std::string("#\xDC"),
      "#_",
      "",
      "_",
      ".x",
      "_x",
      std::string(250, 'q') + "1",
      std::string(250, 'q') + "2",
      std::string(200, 'q'),
      "#a_b" + LogFileName("#a/b").substr(4, 9),  // spelled like the marked file of "#a/b"
  };
  std::set<std::string> files;
  for (const auto& n : names) EXPECT_TRUE(files.insert(LogFileName(n)).second) << n << " -> " << LogFileName(n);
  // One window whatever the A-Z case of its name: one file.
  EXPECT_EQ(LogFileName("#Room/X"), LogFileName("#rOOm/x"));
  EXPECT_EQ(LogFileName("#Room"), LogFileName("#ROOM"));
}

TEST(LogFolder, KeepsTheCaseOfTheFolder) {
  EXPECT_EQ(LogFolder("", "/data/Dir"), std::filesystem::path("/data/Dir"));
  EXPECT_EQ(LogFolder("C:\\Logs\\Mine", "/data"), std::filesystem::path("C:/Logs/Mine"));
  EXPECT_EQ(LogFolder("/Var/Logs", "/data") / LogFileName("#ABC"), std::filesystem::path("/Var/Logs/#abc.log"));
}

// Many logging windows share a budget of descriptors: past it the file written least
// recently is closed and opened again, appending, when it is next written. Every file
// keeps all its lines in order, and no more descriptors than the budget are open.
TEST(LogDescriptorBudget, ManyLogsStayWithinTheBudgetAndLoseNothing) {
  torva::testing::TempDir dir;
  LogDescriptorBudget budget(3);
  auto open_in_dir = [&] {
    std::size_t n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const auto target = std::filesystem::read_symlink(fd.path(), ec);
      if (!ec && target.parent_path() == dir.path()) ++n;
    }
    return n;
  };
  std::vector<std::unique_ptr<LogFile>> logs;
  for (int i = 0; i < 10; ++i) {
    logs.push_back(std::make_unique<LogFile>(nullptr, FixedTime, &budget));
    ASSERT_TRUE(logs.back()->Start(dir.path() / ("w" + std::to_string(i) + ".log")));
    EXPECT_LE(budget.open_count(), 3u);
  }
  for (int round = 0; round < 4; ++round)
    for (int i = 0; i < 10; ++i) {
      // The same file twice in a row, then the others: recency decides what is closed.
      logs[static_cast<std::size_t>(i)]->WriteLine("\x14line " + std::to_string(round) + " of " + std::to_string(i));
      EXPECT_LE(budget.open_count(), 3u);
      EXPECT_LE(open_in_dir(), 3u);
      EXPECT_TRUE(logs[static_cast<std::size_t>(i)]->descriptor_open()) << "the file just written stays open";
      EXPECT_TRUE(logs[static_cast<std::size_t>(i)]->logging());
    }
  EXPECT_TRUE(logs[9]->descriptor_open() && logs[8]->descriptor_open() && logs[7]->descriptor_open());
  EXPECT_FALSE(logs[0]->descriptor_open());
  for (auto& log : logs) log->Stop();
  EXPECT_EQ(budget.open_count(), 0u);
  EXPECT_EQ(open_in_dir(), 0u);
  for (int i = 0; i < 10; ++i) {
    std::string expected = "\r\n*** " + std::string("บันทึกการคุยที่: "_cp874) + "03/02/2026 07:05:09\r\n";
    for (int round = 0; round < 4; ++round)
      expected += "[07:05] line " + std::to_string(round) + " of " + std::to_string(i) + "\r\n";
    expected += "*** " + std::string("ปิดบันทึกการคุย: "_cp874) + "03/02/2026 07:05:09\r\n";
    EXPECT_EQ(dir.Read("w" + std::to_string(i) + ".log"), expected) << i;
  }
  // A file dropped from the budget and destroyed while logging leaves the list whole.
  LogFile a(nullptr, FixedTime, &budget), b(nullptr, FixedTime, &budget);
  {
    LogFile gone(nullptr, FixedTime, &budget);
    ASSERT_TRUE(gone.Start(dir.path() / "gone.log"));
    ASSERT_TRUE(a.Start(dir.path() / "a.log"));
  }
  ASSERT_TRUE(b.Start(dir.path() / "b.log"));
  EXPECT_EQ(budget.open_count(), 2u);
}

TEST_F(LogFileTest, WritesOpeningLinesAndClosingBytesExactly) {
  const auto file = dir.path() / "x.log";
  ASSERT_TRUE(log.Start(file));
  EXPECT_TRUE(log.Start(file));  // already on: no second opening line
  log.WriteLine(Line(20,
                     "<bob> \x02"
                     "bold\x02 สวัสดี \x03"
                     "4,1red\x1F!"_cp874));
  log.WriteLine("-");
  log.Stop();
  log.Stop();
  const std::string want = std::string("\r\n*** บันทึกการคุยที่: 03/02/2026 07:05:09\r\n"_cp874) +
                           std::string("[07:05] <bob> bold สวัสดี 4,1red!\r\n"_cp874) + "[07:05] -\r\n" +
                           std::string("*** ปิดบันทึกการคุย: 03/02/2026 07:05:09\r\n"_cp874);
  EXPECT_EQ(dir.Read("x.log"), want);
  const std::string path = PathText(file);
  EXPECT_EQ(shown, (std::vector<std::pair<int, std::string>>{{7, std::string("บันทึกการคุยที่: "_cp874) + path},
                                                             {7, std::string("ปิดบันทึกการคุย:"_cp874) + path}}));

  // Appends to what is there.
  ASSERT_TRUE(log.Start(file));
  log.Stop();
  EXPECT_EQ(dir.Read("x.log").find(want), 0u);
  EXPECT_GT(dir.Read("x.log").size(), want.size());
}

TEST_F(LogFileTest, IsCreatedReadableByTheUserOnly) {
  const auto file = dir.path() / "private.log";
  ASSERT_TRUE(log.Start(file));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogFileTest, MissingFolderIsReportedAndLoggingStaysOff) {
  const auto file = dir.path() / "no" / "such" / "x.log";
  EXPECT_FALSE(log.Start(file));
  EXPECT_FALSE(log.logging());
  log.WriteLine(Line(20, "x"));
  log.Stop();
  EXPECT_EQ(shown, (std::vector<std::pair<int, std::string>>{{15, "Unable to create log file " + PathText(file)}}));
}

TEST_F(LogFileTest, WriteFailuresAreReportedOncePerStreak) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_TRUE(log.Start("/dev/full"));
  log.WriteLine(Line(20, "a"));
  log.WriteLine(Line(20, "b"));
  EXPECT_EQ(Count(15), 1);
  EXPECT_EQ(shown.front(), (std::pair<int, std::string>{15, "Unable to write log file /dev/full"}));
  log.Stop();
}

// ---- windows that log ----

TEST_F(WindowTest, ChannelLogsWhatItShowsInTheLogFolder) {
  torva::testing::TempDir dir;
  options().log_channels = true;
  options().log_directory = dir.path().string();
  auto w = MessageWindow::Create(*server, WindowKind::kChannel, "#../../Esc.ape", {&view},
                                 {.data_dir = "/nonexistent", .clock = FixedTime});
  ASSERT_TRUE(w->logging());
  const std::string file = LogFileName("#../../Esc.ape");
  EXPECT_EQ(file.substr(0, 15), "#.._.._esc.ape~");
  EXPECT_EQ(w->LogPath(), dir.path() / file);
  w->HandleChannelEvent(kCodeJoin, "bob", "", "b@h");
  w->Close();
  EXPECT_FALSE(w->logging());
  const std::string bytes = dir.Read(file);
  EXPECT_NE(bytes.find("[07:05] bob [b@h] เข้ามาห้อง #../../Esc.ape\r\n"_cp874), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_EQ(server_view.lines.front(), Line(7, "บันทึกการคุยที่: "_cp874) + PathText(w->LogPath()));
}

TEST_F(WindowTest, QueryAndChatLogByTheirOwnSwitches) {
  torva::testing::TempDir dir;
  options().log_directory = dir.path().string();
  options().log_priv_msg = true;
  auto query = Open(WindowKind::kQuery, "Bob", {.data_dir = dir.path()});
  auto chat = Open(WindowKind::kDccChat, "Bob", {.data_dir = dir.path()});
  auto channel = Open(WindowKind::kChannel, "#c", {.data_dir = dir.path()});
  EXPECT_TRUE(query->logging());
  EXPECT_FALSE(chat->logging());
  EXPECT_FALSE(channel->logging());
  chat->StartLog();
  EXPECT_EQ(chat->LogPath(), dir.path() / "bob.dcc");
  query->StartLog();  // no second opening line
  query->StopLog();
  const std::string bytes = dir.Read("bob.log");
  EXPECT_EQ(bytes.find("***"), bytes.rfind("*** บันทึกการคุยที่"_cp874));
}

TEST_F(WindowTest, ViewLogHandsTheFileToTheEditorWhileNotLogging) {
  torva::testing::TempDir dir;
  options().log_directory = dir.path().string();
  options().log_channels = true;
  RecordingLauncher launcher;
  auto w = MessageWindow::Create(*server, WindowKind::kChannel, "#c", {&view, &launcher},
                                 {.data_dir = dir.path(), .editor = [] { return std::string("/usr/bin/my editor"); }});
  launcher.window = w.get();
  w->ViewLog();
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].program, "/usr/bin/my editor");
  EXPECT_EQ(launcher.calls[0].args, std::vector<std::string>{(dir.path() / "#c.log").string()});
  EXPECT_FALSE(launcher.calls[0].was_logging);
  EXPECT_TRUE(w->logging());
}

}  // namespace

namespace {

TEST(ServerLog, LogsWhatTheServerWindowShowsAndPassesItOn) {
  torva::testing::TempDir dir;
  torva::testing::ManualLoop loop;
  RecordingServerView inner;
  ServerLogView log_view(&inner, FixedTime);
  irc::SessionSettings s;
  s.options.log_directory = dir.path().string();
  irc::ServerWindow server(
      loop, [] { return std::unique_ptr<irc::SessionTransport>(); }, std::move(s),
      irc::ServerWindowHooks{.view = &log_view});
  log_view.Bind(server);
  ASSERT_TRUE(log_view.Start(dir.path()));
  EXPECT_EQ(log_view.path(), dir.path() / LogFileName(server.ServerName()));
  server.Show(display::kInformation, "hello");
  log_view.Stop();
  server.Show(display::kInformation, "after");
  const std::string bytes = dir.Read(log_view.path().filename().string());
  EXPECT_NE(bytes.find("[07:05] hello\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("after"), std::string::npos);
  ASSERT_EQ(inner.lines.size(), 4u);  // opening report, hello, closing report, after
  EXPECT_EQ(inner.lines[1], Line(16, "hello"));
}

}  // namespace
