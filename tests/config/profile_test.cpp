/*
 * Tests reading and writing a profile's user section, its auto-exec list and the data folder's
 * auto-connect list. Each test either writes through the Write* functions or hand-writes the file
 * with TempDir. It then reads back through the Read* functions and, where the stored form matters,
 * checks raw keys with IniFile.
 */
#include "config/profile.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "support/temp_dir.h"
#include "text/cp874.h"

namespace torva::config {
namespace {

using namespace torva::text::literals;
using torva::testing::TempDir;

// Members are built in declaration order, so tmp exists before data and profile take its path. The
// DataDir files and the profile therefore share one temp folder.
class ProfileTest : public ::testing::Test {
 protected:
  TempDir tmp;
  platform::DataDir data{tmp.path()};
  std::filesystem::path profile = tmp.path() / "me.ini";
};

// The whole struct is compared with operator==, so a field lost in writing or reading fails the
// test. Booleans are stored as the words "true" and "false": autoconn was set, mi was left at its
// default.
TEST_F(ProfileTest, UserSectionRoundTrip) {
  ProfileUser u;
  u.network_pref = "DALnet";
  u.server_pref = "irc.example.net:6668;Example";
  // A cp874 literal gives non-ASCII bytes in the name, which must come back unchanged.
  u.name = std::string("ชื่อจริง"_cp874);
  u.email = "me@example.net";
  u.nick1 = "me";
  u.nick2 = "me_";
  u.password = "secret";
  u.auto_connect = true;
  u.mode_wallops = true;
  std::string error;
  ASSERT_TRUE(WriteProfileUser(profile, u, &error)) << error;
  EXPECT_EQ(ReadProfileUser(profile), u);
  const auto ini = IniFile::Open(profile);
  EXPECT_EQ(ini->ReadString("User", "autoconn"), "true");
  EXPECT_EQ(ini->ReadString("User", "mi"), "false");
}

// With no file, reading yields a default-built struct. The hand-written file uses a lowercase
// "[user]" header and is still read. "True" and "1" do not count as true, and a 100-character nick
// is cut to 79.
TEST_F(ProfileTest, DefaultsAndHandWrittenValues) {
  EXPECT_EQ(ReadProfileUser(profile), ProfileUser{});
  EXPECT_EQ(ProfileUser{}.network_pref, "UNDERNET");
  tmp.Write("me.ini", "[user]\r\nautoconn=True\r\nmi=true\r\nms=1\r\nNick1=" + std::string(100, 'n') + "\r\n");
  const ProfileUser u = ReadProfileUser(profile);
  EXPECT_FALSE(u.auto_connect);  // only the exact "true"
  EXPECT_TRUE(u.mode_invisible);
  EXPECT_FALSE(u.mode_server_notices);
  EXPECT_EQ(u.nick1, std::string(79, 'n'));
}

TEST_F(ProfileTest, PasswordStoredScrambledAndReadBackByteExact) {
  // 0xA1 scrambles to a space, 0x81 to NUL, 0x8B to LF, 0x8E to CR, 0xA3 to '"'.
  const std::string passwords[] = {
      "secret",
      std::string("กขค"_cp874),
      "\xA1"
      "abc\xA1",
      "\xA3"
      "x\xA3",
      std::string("a\x81z", 3),
      "\x8B\x8E",
      "",
  };
  // Each password must come back byte for byte. Nick1 reads "" rather than the "?" default, which
  // shows the key still sits on its own line after the scrambled Pw.
  for (const std::string& pw : passwords) {
    ProfileUser u;
    u.password = pw;
    ASSERT_TRUE(WriteProfileUser(profile, u));
    EXPECT_EQ(ReadProfileUser(profile).password, pw) << pw;
    // Whatever the form, the file stays one key per line.
    EXPECT_EQ(IniFile::Open(profile)->ReadString("User", "Nick1", "?"), "");
  }
  ProfileUser u;
  u.password = "abc";
  ASSERT_TRUE(WriteProfileUser(profile, u));
  // The raw Pw value pins the exact stored bytes for "abc".
  EXPECT_EQ(IniFile::Open(profile)->ReadString("User", "Pw"), "\xE0\xE1\xE2");
}

// A Pw written by hand in scrambled form unscrambles to "secret", and scrambling "secret" yields
// those same bytes. The four-byte round trip covers both ends of each byte half.
TEST_F(ProfileTest, ExistingScrambledPasswordReadAsItStands) {
  tmp.Write("me.ini", "[User]\r\nPw=\xF2\xE4\xE2\xF1\xE4\xF3\r\n");
  EXPECT_EQ(ReadProfileUser(profile).password, "secret");
  EXPECT_EQ(ScramblePassword("secret"), "\xF2\xE4\xE2\xF1\xE4\xF3");
  EXPECT_EQ(UnscramblePassword(ScramblePassword(std::string("\x00\x7F\x80\xFF", 4))),
            std::string("\x00\x7F\x80\xFF", 4));
}

// autoCount=4 with auto3 missing: the run list stops at the gap (two entries), while the editor
// list skips it (three). WriteAutoExec drops the empty entry and renumbers, leaving a count of 2
// and no auto3. A non-numeric count gives an empty editor list.
TEST_F(ProfileTest, AutoExecRunStopsAtGapEditorShowsAll) {
  tmp.Write("me.ini", "[AutoExec]\r\nautoCount=4\r\nauto1=/join #a\r\nauto2=/join #b\r\nauto4=/msg x hi\r\n");
  EXPECT_EQ(ReadAutoExecToRun(profile), (std::vector<std::string>{"/join #a", "/join #b"}));
  EXPECT_EQ(ReadAutoExecForEdit(profile), (std::vector<std::string>{"/join #a", "/join #b", "/msg x hi"}));

  ASSERT_TRUE(WriteAutoExec(profile, {"/join #a", "", "/msg x hi"}));
  EXPECT_EQ(ReadAutoExecToRun(profile), (std::vector<std::string>{"/join #a", "/msg x hi"}));
  const auto ini = IniFile::Open(profile);
  EXPECT_EQ(ini->ReadInteger("AutoExec", "autoCount", -1), 2);
  EXPECT_FALSE(ini->KeyExists("AutoExec", "auto3"));

  tmp.Write("me.ini", "[AutoExec]\r\nautoCount=lots\r\nauto1=x\r\n");
  EXPECT_TRUE(ReadAutoExecForEdit(profile).empty());
}

// No file gives nullopt, and an empty file gives an empty vector. The file is found whatever the
// case of its name. Blank lines are skipped, leading spaces are trimmed and text after a comma is
// dropped. Writing reuses the existing upper-case file with CRLF line ends, and a name containing
// a newline is refused.
TEST_F(ProfileTest, AutoConnList) {
  EXPECT_EQ(ReadAutoConnList(data), std::nullopt);
  tmp.Write("autoconn.irc", "");
  EXPECT_EQ(ReadAutoConnList(data), std::vector<std::string>{});
  tmp.Write("AUTOCONN.IRC", "/home/u/a.ini\r\n\r\n  c:\\prof\\b.ini ,extra\n");
  std::filesystem::remove(tmp.path() / "autoconn.irc");
  EXPECT_EQ(ReadAutoConnList(data), (std::vector<std::string>{"/home/u/a.ini", "c:\\prof\\b.ini"}));
  ASSERT_TRUE(WriteAutoConnList(data, {"x.ini", "y.ini"}));
  EXPECT_EQ(tmp.Read("AUTOCONN.IRC"), "x.ini\r\ny.ini\r\n");  // the existing file, whatever its case
  EXPECT_FALSE(WriteAutoConnList(data, {"bad\nname"}));
}

}  // namespace
}  // namespace torva::config
