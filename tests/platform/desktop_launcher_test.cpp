// Programs and documents handed to the desktop: arguments arrive as given, never read by
// a shell, and a missing program is reported.
#include "platform/desktop_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace {

// Waits (bounded) for a file the started program writes.
std::string WaitForFile(const std::filesystem::path& p) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(p);
    std::string s;
    if (in && std::getline(in, s, '\0') && !s.empty() && s.back() == '\n') return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(DesktopLauncher, ArgumentsReachTheProgramUnchangedAndNoShellReadsThem) {
  torva::testing::TempDir dir;
  const auto out = dir.path() / "args.txt";
  torva::platform::DesktopLauncher launcher;
  std::string error;
  // A file name a shell would take as a second command stays one argument.
  ASSERT_TRUE(launcher.StartProgram(
      "/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"; echo >> \"$0\"", out.string(), "a b", "; touch pwned", "$(id)"},
      &error))
      << error;
  EXPECT_EQ(WaitForFile(out), "a b|; touch pwned|$(id)|\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST(DesktopLauncher, DocumentsGoToTheOpenerAndFailuresAreReported) {
  torva::testing::TempDir dir;
  const auto out = dir.path() / "opened.txt";
  dir.Write("opener.sh", "#!/bin/sh\necho \"$1\" > \"" + out.string() + "\"\n");
  std::filesystem::permissions(dir.path() / "opener.sh", std::filesystem::perms::owner_all);
  torva::platform::DesktopLauncher launcher((dir.path() / "opener.sh").string());
  std::string error;
  ASSERT_TRUE(launcher.OpenDocument("/tmp/some log.txt", &error)) << error;
  EXPECT_EQ(WaitForFile(out), "/tmp/some log.txt\n");

  torva::platform::DesktopLauncher missing("/nonexistent/opener");
  EXPECT_FALSE(missing.OpenDocument("x", &error));
  EXPECT_NE(error.find("/nonexistent/opener"), std::string::npos);
}

}  // namespace
