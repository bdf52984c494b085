/*
 * Tests how the program's data directory is chosen from a command-line option and the environment,
 * and that it is created on first use with owner-only permissions. They also check how names
 * written in settings resolve to files that already exist there: case-insensitively, per path
 * part, with either separator, keeping names not found as given. When several files match, the
 * tests check which one is chosen.
 */
#include "platform/data_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <map>

#include "support/temp_dir.h"
#include "text/cp874.h"

namespace torva::platform {
namespace {

using namespace torva::text::literals;
using torva::testing::TempDir;
namespace fs = std::filesystem;

TEST(ChooseDataDirTest, OrderOfSources) {
  struct Case {
    const char* option;
    std::map<std::string, std::string> env;
    fs::path want;
  };
  // The cases check the order of sources: the option, then a non-empty TORVA_HOME, then an
  // absolute XDG_CONFIG_HOME plus "torva", then HOME plus ".config/torva". An empty TORVA_HOME and
  // a relative XDG_CONFIG_HOME both fall through.
  const Case cases[] = {
      {"/opt/h", {{"TORVA_HOME", "/t"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/home/u"}}, "/opt/h"},
      {"", {{"TORVA_HOME", "/t"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/home/u"}}, "/t"},
      {"", {{"TORVA_HOME", ""}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/home/u"}}, "/x/torva"},
      {"", {{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.config/torva"},
      {"", {{"HOME", "/home/u"}}, "/home/u/.config/torva"},
  };
  for (const Case& c : cases) {
    // This lookup returns nullopt for a name the case leaves out, which keeps "unset" apart from
    // "set but empty".
    const auto env = [&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(ChooseDataDir(c.option, env), c.want) << c.want;
  }
}

TEST(DataDirTest, CreatedOnFirstUseForTheUserOnly) {
  TempDir tmp;
  const DataDir dir(tmp.path() / "deep" / "torva");
  EXPECT_FALSE(fs::exists(dir.path()));
  // Only Resolve is called here, so resolving a name is what creates the missing directories.
  dir.Resolve("vizerazo.ini");
  ASSERT_TRUE(fs::is_directory(dir.path()));
  struct stat st {};
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  // The permission bits must be exactly 0700: read, write and search for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  TempDir other;
  other.Write("file", "x");
  // The path runs through a regular file, so the directory cannot be created and Ensure must
  // return false with a message.
  const DataDir blocked(other.path() / "file" / "torva");
  std::string error;
  EXPECT_FALSE(blocked.Ensure(&error));
  EXPECT_FALSE(error.empty());
}

TEST(DataDirTest, ResolvesNamesFromSettings) {
  TempDir tmp;
  const DataDir dir(tmp.path());
  fs::create_directories(tmp.path() / "Logs" / "Sub");
  tmp.Write("VIZERAZO.INI", "");
  tmp.Write("Logs/Sub/Chan.LOG", "");
  // The Thai name is given in CP874 and the file is written under its UTF-8 form, so Resolve has
  // to map the one to the other.
  const std::string thai_name = std::string("ห้อง"_cp874) + ".log";
  tmp.Write(text::Cp874ToUtf8(thai_name), "");
  struct Case {
    std::string name;
    fs::path want;
  };
  const Case cases[] = {
      {"vizerazo.ini", tmp.path() / "VIZERAZO.INI"},              // case-insensitive match
      {"VIZERAZO.INI", tmp.path() / "VIZERAZO.INI"},              // exact
      {"logs\\sub\\chan.log", tmp.path() / "Logs/Sub/Chan.LOG"},  // both separators, every part
      {"logs/sub/chan.log", tmp.path() / "Logs/Sub/Chan.LOG"},
      {"logs\\new.log", tmp.path() / "Logs/new.log"},  // to be created: kept as given
      {"Missing/Dir/X.ini", tmp.path() / "Missing/Dir/X.ini"},
      {thai_name, tmp.path() / text::Cp874ToUtf8(thai_name)},
      {(tmp.path() / "vizerazo.ini").string(), tmp.path() / "VIZERAZO.INI"},  // absolute
  };
  for (const Case& c : cases) EXPECT_EQ(dir.Resolve(c.name), c.want) << c.name;
}

TEST(DataDirTest, ExactNameWinsAndChoiceIsStable) {
  TempDir tmp;
  const DataDir dir(tmp.path());
  tmp.Write("servers.ini", "lower");
  tmp.Write("SERVERS.INI", "upper");
  tmp.Write("Servers.ini", "mixed");
  EXPECT_EQ(dir.Resolve("servers.ini"), tmp.path() / "servers.ini");
  // No file matches exactly, so the smallest of the three case-insensitive matches wins.
  // "SERVERS.INI" is smaller than "Servers.ini" because 'E' (0x45) sorts before 'e' (0x65).
  EXPECT_EQ(dir.Resolve("SeRvErS.iNi"), tmp.path() / "SERVERS.INI");  // smallest of the matches
}

TEST(DataDirTest, AsSettingEndsWithSeparator) {
  EXPECT_EQ(DataDir("/home/u/.config/torva").AsSetting(), "/home/u/.config/torva/");
}

}  // namespace
}  // namespace torva::platform
