/*
 * Tests the editor for the list of profiles connected at startup, backed by a temp data directory.
 * Edits stay in memory until Close with kYes writes them. While there are changes, kCancel keeps
 * the editor open, and kNo closes it without writing. ReadAutoConnList gives nullopt when nothing
 * has been saved, and a failed save leaves the model modified with an error text set.
 */
#include "config/autoconn_model.h"

#include <gtest/gtest.h>

#include "config/profile.h"
#include "support/temp_dir.h"

namespace torva::config {
namespace {

using torva::testing::TempDir;

class AutoConnModelTest : public ::testing::Test {
 protected:
  TempDir tmp;
  platform::DataDir data{tmp.path()};
};

TEST_F(AutoConnModelTest, AddDeleteAndTheQuestionOnClosing) {
  AutoConnModel m(data);
  EXPECT_TRUE(m.profiles().empty());
  EXPECT_EQ(m.CloseQuestion(), std::nullopt);
  EXPECT_TRUE(m.Close(CloseAnswer::kCancel));  // nothing changed: nothing to ask

  ASSERT_TRUE(m.Add("/home/Me/Profiles/EFnet.ini"));
  ASSERT_TRUE(m.Add("other.ini"));
  EXPECT_FALSE(m.Add("  "));
  EXPECT_FALSE(m.Add("a,b.ini"));  // would read back as "a"
  EXPECT_FALSE(m.Add("a\nb.ini"));
  EXPECT_EQ(m.CloseQuestion(), "Save startup connection settings?");
  EXPECT_FALSE(m.Close(CloseAnswer::kCancel));
  EXPECT_EQ(ReadAutoConnList(data), std::nullopt);
  ASSERT_TRUE(m.Close(CloseAnswer::kYes));
  EXPECT_EQ(ReadAutoConnList(data), (std::vector<std::string>{"/home/Me/Profiles/EFnet.ini", "other.ini"}));

  AutoConnModel again(data);
  EXPECT_EQ(again.profiles(), m.profiles());
  ASSERT_TRUE(again.Delete(0));
  // After index 0 is deleted, one entry remains, so index 1 is out of range.
  EXPECT_FALSE(again.Delete(1));
  EXPECT_TRUE(again.Close(CloseAnswer::kNo));
  EXPECT_EQ(ReadAutoConnList(data)->size(), 2u);  // No leaves the file alone
}

TEST_F(AutoConnModelTest, FailedSaveKeepsTheEditorOpen) {
  tmp.Write("file", "");
  // The data directory lies under a regular file, so creating it while saving fails.
  AutoConnModel m(platform::DataDir(tmp.path() / "file" / "sub"));
  ASSERT_TRUE(m.Add("a.ini"));
  std::string error;
  EXPECT_FALSE(m.Close(CloseAnswer::kYes, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(m.modified());
}

}  // namespace
}  // namespace torva::config
