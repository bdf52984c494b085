// Log files: names safe against hostile window names, the bytes written, opening rules,
// write failures and the hand-off to the editor.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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

TEST(LogFileName, KeepsOnlySafeCharactersAndLowerCases) {
  const struct {
    std::string name;
    bool dcc;
    std::string file;
  } cases[] = {
      {"#Thai.Chat", false, "#thai_chat.log"},
      {"Nick{away}~-_!", false, "nick{away}~-_!.log"},
      {"../../etc/passwd", false, "______etc_passwd.log"},
      {"/abs\\dos", false, "_abs_dos.log"},
      {"..", false, "__.log"},
      {"", false, "_.log"},
      {std::string("a\0b", 3), false, "a_b.log"},
      {std::string("ห้อง"_cp874), false, "____.log"},
      {"Bob", true, "bob.dcc"},
      {std::string(300, 'A'), false, std::string(200, 'a') + ".log"},
  };
  for (const auto& c : cases) {
    const std::string got = LogFileName(c.name, c.dcc);
    EXPECT_EQ(got, c.file) << c.name;
    // Whatever the name, the result is one plain component.
    EXPECT_EQ(std::filesystem::path(got).filename().string(), got);
    EXPECT_NE(got.front(), '.');
  }
}

TEST(LogFolder, KeepsTheCaseOfTheFolder) {
  EXPECT_EQ(LogFolder("", "/data/Dir"), std::filesystem::path("/data/Dir"));
  EXPECT_EQ(LogFolder("C:\\Logs\\Mine", "/data"), std::filesystem::path("C:/Logs/Mine"));
  EXPECT_EQ(LogFolder("/Var/Logs", "/data") / LogFileName("#ABC"), std::filesystem::path("/Var/Logs/#abc.log"));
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
  EXPECT_EQ(w->LogPath(), dir.path() / "#______esc_ape.log");
  w->HandleChannelEvent(kCodeJoin, "bob", "", "b@h");
  w->Close();
  EXPECT_FALSE(w->logging());
  const std::string bytes = dir.Read("#______esc_ape.log");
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
