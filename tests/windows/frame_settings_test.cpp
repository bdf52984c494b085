/*
 * Round-trips the main frame settings through an INI file in the data directory. Reading a missing
 * file gives the defaults, and reading clamps the tab alignment. Writing saves only the tab and
 * toolbar keys, so other fields read back from what the file already held, not from the struct
 * passed in.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "windows/frame_settings.h"

using namespace torva;
using namespace torva::windows;

namespace {

TEST(FrameSettings, DefaultsReadBackAndOnlyTabAndToolbarKeysAreWritten) {
  torva::testing::TempDir dir;
  const platform::DataDir data(dir.path());
  const auto file = MainSettingsPath(data);
  EXPECT_EQ(ReadFrameSettings(file), FrameSettings{}) << "a missing file gives the defaults";

  dir.Write(
      "vizerazo.ini",
      "[General]\r\nTabAlign=7\r\nhintbar=0\r\nWindowTabs=0\r\nTabOption=1\r\ndeskcolor=255\r\nBitmap=desk.png\r\n");
  FrameSettings s = ReadFrameSettings(file);
  EXPECT_EQ(s.deskcolor, 255);
  EXPECT_EQ(s.bitmap, "desk.png");
  EXPECT_EQ(s.tab_align, 2) << "values other than 1 or 2 become 2";
  EXPECT_FALSE(s.hintbar);
  EXPECT_FALSE(s.window_tabs);
  EXPECT_EQ(s.tab_option, 1);

  s.tab_align = 1;
  s.tab_blink = false;
  s.hintbar = true;  // not one of the keys written back
  ASSERT_TRUE(WriteFrameSettings(file, s));
  const FrameSettings back = ReadFrameSettings(file);
  EXPECT_EQ(back.tab_align, 1);
  EXPECT_FALSE(back.tab_blink);
  // hintbar was true in memory, but the file still holds 0 because writing skipped that key.
  EXPECT_FALSE(back.hintbar);
  EXPECT_NE(dir.Read("vizerazo.ini").find("TabBlink=0\r\n"), std::string::npos);
  // A data directory with no settings file gives a desk colour of 0.
  EXPECT_FALSE(ReadFrameSettings(MainSettingsPath(platform::DataDir(dir.path() / "none"))).deskcolor)
      << "no desk colour: the frame's own";
}

}  // namespace
