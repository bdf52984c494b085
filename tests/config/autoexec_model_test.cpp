/*
 * Tests the AutoExec section of a profile. The editor's view shows every numbered line up to
 * autoCount, skipping gaps, while ReadAutoExecToRun, the list run at login, stops at the first
 * missing number. Save renumbers the shown lines from 1 without gaps and leaves other sections
 * alone.
 */
#include "config/autoexec_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/ini_file.h"
#include "config/profile.h"
#include "support/temp_dir.h"

namespace torva::config {
namespace {

using torva::testing::TempDir;

class AutoExecModelTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::filesystem::path profile = tmp.path() / "me.ini";
};

// autoCount is 4 but auto3 is missing. The editor lists auto1, auto2 and auto4, joined with CRLF,
// while login runs only auto1 and auto2.
TEST_F(AutoExecModelTest, EditorShowsEveryLineUpToTheCountWhileLoginStopsAtTheGap) {
  tmp.Write("me.ini", "[AutoExec]\r\nautoCount=4\r\nauto1=/join #a\r\nauto2=/join #b\r\nauto4=/msg x hi\r\n");
  AutoExecModel m(profile);
  EXPECT_EQ(m.lines(), (std::vector<std::string>{"/join #a", "/join #b", "/msg x hi"}));
  EXPECT_EQ(m.Text(), "/join #a\r\n/join #b\r\n/msg x hi");
  EXPECT_EQ(ReadAutoExecToRun(profile), (std::vector<std::string>{"/join #a", "/join #b"}));

  // Saving what the editor shows closes the gap, so all three run from then on.
  ASSERT_TRUE(m.Save());
  EXPECT_EQ(ReadAutoExecToRun(profile), m.lines());
}

TEST_F(AutoExecModelTest, LongLinesAreKeptWhole) {
  // A line of 143 characters, which must survive a write, a read and a second save without being
  // cut.
  const std::string line = "/msg nickserv identify " + std::string(120, 'p');
  ASSERT_TRUE(WriteAutoExec(profile, {line}));
  AutoExecModel m(profile);
  ASSERT_EQ(m.lines(), std::vector<std::string>{line});
  m.SetText(m.Text() + "\r\n/join #b");
  ASSERT_TRUE(m.Save());
  EXPECT_EQ(ReadAutoExecToRun(profile), (std::vector<std::string>{line, "/join #b"}));
}

TEST_F(AutoExecModelTest, SaveRenumbersWithoutBlankLines) {
  tmp.Write("me.ini", "[AutoExec]\r\nautoCount=3\r\nauto1=old1\r\nauto2=old2\r\nauto3=old3\r\n[User]\r\nNick1=me\r\n");
  AutoExecModel m(profile);
  EXPECT_FALSE(m.modified());
  // Leading, doubled and trailing blank lines are dropped, and both LF and CRLF split lines. The
  // two lines left become auto1 and auto2, autoCount becomes 2, auto3 is removed and [User] stays
  // as it was.
  m.SetText("\n/join #a\r\n\r\n/join #b\n\n");
  EXPECT_TRUE(m.modified());
  std::string error;
  ASSERT_TRUE(m.Save(&error)) << error;
  EXPECT_FALSE(m.modified());
  const auto ini = IniFile::Open(profile);
  auto keys = ini->Keys("AutoExec");
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"auto1", "auto2", "autoCount"}));
  EXPECT_EQ(ini->ReadString("AutoExec", "auto2"), "/join #b");
  EXPECT_EQ(ini->ReadInteger("AutoExec", "autoCount", 0), 2);
  EXPECT_EQ(ini->ReadString("User", "Nick1"), "me");
}

}  // namespace
}  // namespace torva::config
