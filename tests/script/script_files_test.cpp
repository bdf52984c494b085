// Alias and events files on disk: their formats read and written back, the backup kept
// beside them, what is refused rather than written wrong, and the registry that reads a
// file once for every connection naming it and reads it again after an editor saved it.
#include <gtest/gtest.h>

#include <fstream>

#include "config/ini_file.h"
#include "script/file_backup.h"
#include "script/script_files.h"
#include "support/temp_dir.h"

using namespace torva;
using namespace torva::script;

namespace {

// Each test writes its files into a temporary directory of its own, and Path builds names inside
// it.
class ScriptFilesTest : public ::testing::Test {
 protected:
  std::filesystem::path Path(std::string_view name) const { return dir.path() / name; }
  torva::testing::TempDir dir;
};

// ---- alias files ------------------------------------------------------------------------------

TEST_F(ScriptFilesTest, AliasLinesReadAndWriteBack) {
  AliasStore store;
  // The name ends at the first ":" and is trimmed and upper-cased, so "greet" becomes "GREET". The
  // body is split on "|", and leading blanks are dropped from each piece.
  ASSERT_TRUE(ReadAliasLine("greet: /msg $1 hello|  /msg $1 bye", store));
  // An empty body is stored as a single empty line, not as no lines.
  ASSERT_TRUE(ReadAliasLine("Empty:", store));
  // The expected body shows that the blank before the colon is trimmed from the name, the second
  // colon and the blank after it do not reach the body, and "||" keeps an empty line between x and
  // y.
  ASSERT_TRUE(ReadAliasLine("spaced :: x||y", store));
  // A line with nothing before its colon is refused.
  EXPECT_FALSE(ReadAliasLine(": no name", store));
  ASSERT_EQ(store.size(), 3u);
  EXPECT_EQ(store.Find("GREET")->body, (Lines{"/msg $1 hello", "/msg $1 bye"}));
  EXPECT_EQ(store.Find("EMPTY")->body, Lines{""});
  EXPECT_EQ(store.Find("SPACED")->body, (Lines{"x", "", "y"}));
  // Writing the alias back drops the blanks that reading trimmed.
  EXPECT_EQ(AliasLine(*store.Find("GREET")), "GREET:/msg $1 hello|/msg $1 bye");

  // A file written and read again is the same file, byte for byte.
  const std::string bytes = "GREET:/msg $1 hello|/msg $1 bye\r\n[SCRIPT]:program p;|begin|end.\r\nX:\r\n";
  dir.Write("a.taf", bytes);
  AliasFile record;
  record.file = Path("a.taf");
  EXPECT_TRUE(LoadAliasFile(record).empty());
  // The third argument asks for a backup, which BackupsKeepOnlyThePreviousVersion shows. It is
  // false here, so only b.taf is written.
  EXPECT_TRUE(SaveAliasFile(Path("b.taf"), record.aliases, false).messages.empty());
  EXPECT_EQ(dir.Read("b.taf"), bytes);
}

TEST_F(ScriptFilesTest, AliasFilesByExtensionAndWhatTheyRefuse) {
  AliasFile record;
  record.aliases.Set("OLD", {"x"});
  record.file = Path("mine.ini");
  // An ".ini" alias file is refused with a message instead of being read.
  EXPECT_EQ(LoadAliasFile(record), std::vector<std::string>{"Sorry, importing of mirc ini files is not supported"});
  EXPECT_EQ(record.aliases.size(), 0u);  // cleared in any case
  record.file = Path("missing.taf");
  // A missing file is reported by its name as FileNameText shows it.
  EXPECT_EQ(LoadAliasFile(record),
            std::vector<std::string>{"Alias file: " + FileNameText(Path("missing.taf")) + " not found."});
  // An ".IRC" file, with its extension in upper case, is read in the same format as a .taf file.
  dir.Write("old.IRC", "A:/b\r\n");
  record.file = Path("old.IRC");
  EXPECT_TRUE(LoadAliasFile(record).empty());
  EXPECT_TRUE(record.aliases.Contains("A"));

  // A script line holding "|" would come back as two lines: nothing is written.
  dir.Write("s.taf", "KEEP:me\r\n");
  AliasStore store;
  store.Set("[PIPES]", {"if a | b then", "x := 1;"});
  const auto messages = SaveAliasFile(Path("s.taf"), store, true).messages;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("[PIPES]"), std::string::npos);
  // The save is refused before anything is written, so the file keeps its bytes and no backup is
  // made, even though one was asked for.
  EXPECT_EQ(dir.Read("s.taf"), "KEEP:me\r\n");
  EXPECT_FALSE(std::filesystem::exists(Path("s.bak")));
}

// ---- events files -----------------------------------------------------------------------------

TEST_F(ScriptFilesTest, EventsFilesReadAndWriteBackByteForByte) {
  EventSystem events;
  events.SetEnabled(true);
  UserLevel& friends = events.AddLevel("friends");
  // On reload the empty user is gone and the users come back sorted, so a.example is listed before
  // b.example.
  friends.SetUsers({"*!*@b.example", "*!*@a.example:#c", ""});
  // The empty event line is not stored, while a line's padding and quotes survive both the save
  // and the reload.
  friends.SetEventLines({"ON JOIN:#:/msg # hello $nick", "", " padded line ", "\"quoted\""});
  events.AddLevel("ops").SetEnabled(false);
  ASSERT_TRUE(SaveEventsFile(Path("events.ini"), events, false).messages.empty());
  const std::string first = dir.Read("events.ini");

  EventSystem loaded;
  // failed starts true, so the EXPECT_FALSE below shows that LoadEventsFile cleared it.
  bool failed = true;
  EXPECT_TRUE(LoadEventsFile(Path("events.ini"), loaded, failed).empty());
  EXPECT_FALSE(failed);
  EXPECT_TRUE(loaded.enabled());
  ASSERT_EQ(loaded.level_count(), 2u);
  EXPECT_EQ(loaded.level(0).UserTexts(), (std::vector<std::string>{"*!*@a.example:#c", "*!*@b.example"}));
  EXPECT_EQ(loaded.level(0).LineTexts(),
            (std::vector<std::string>{"ON JOIN:#:/msg # hello $nick", " padded line ", "\"quoted\""}));
  EXPECT_FALSE(loaded.level(1).enabled());
  ASSERT_TRUE(SaveEventsFile(Path("events.ini"), loaded, false).messages.empty());
  // Saving what was loaded gives the same bytes as the first save.
  EXPECT_EQ(dir.Read("events.ini"), first);

  // The file's own keys and sections, as stored.
  const auto ini = config::IniFile::Open(Path("events.ini"));
  // Levels are numbered from 1, each level's enabled flag is stored as the key "<name>Enabled"
  // with 0 or 1, and the EventCount of 3 shows the dropped empty line.
  EXPECT_EQ(ini->ReadString("Levels", "Count"), "2");
  EXPECT_EQ(ini->ReadString("Levels", "Level2"), "ops");
  EXPECT_EQ(ini->ReadString("Levels", "opsEnabled"), "0");
  EXPECT_EQ(ini->ReadString("friends", "EventCount"), "3");
  EXPECT_EQ(ini->ReadString("friends", "User1"), "*!*@a.example:#c");
}

TEST_F(ScriptFilesTest, SavingKeepsOtherSectionsAndErasesRemovedLevels) {
  dir.Write("e.ini",
            "[Levels]\r\nCount=2\r\nLevel1=a\r\nLevel2=b\r\n[a]\r\nUserCount=1\r\nUser1=x!*@*\r\n"
            "[b]\r\nEventCount=1\r\nEvent1=ON JOIN:#:hi\r\n[Mine]\r\nKey=kept\r\n");
  EventSystem events;
  bool failed = false;
  LoadEventsFile(Path("e.ini"), events, failed);
  events.RemoveLevel(1);
  events.EditLevel(0).SetName("renamed");
  // The last argument lists the level names the file held before. Sections no longer used, "a"
  // under its old name and the removed "b", are erased, while the unrelated section [Mine] stays
  // with its key.
  ASSERT_TRUE(SaveEventsFile(Path("e.ini"), events, true, {"a", "b"}).messages.empty());
  const auto ini = config::IniFile::Open(Path("e.ini"));
  EXPECT_EQ(ini->Sections(), (std::vector<std::string>{"Levels", "renamed", "Mine"}));
  EXPECT_EQ(ini->ReadString("renamed", "User1"), "x!*@*");
  EXPECT_EQ(ini->ReadString("Mine", "Key"), "kept");
}

TEST_F(ScriptFilesTest, LevelNamesThatCollideWithTheFileAreRefused) {
  EventSystem events;
  events.AddLevel("Ops");
  // The refused names are an empty name, "Levels" in any case, a case variant of the existing
  // "Ops", names holding brackets or "=", a leading ";" or blank, and a 26-character name.
  for (const char* bad :
       {"", "Levels", "LEVELS", "ops", "a]b", "[x", "k=v", ";c", " pad", "12345678901234567890123456"})
    EXPECT_FALSE(events.LevelNameProblem(bad).empty()) << bad;
  // The index given excludes that level from the duplicate check, so a level may be renamed to its
  // own name in another case.
  EXPECT_TRUE(events.LevelNameProblem("ops", 0).empty());  // its own name, renamed in case only
  EXPECT_TRUE(events.LevelNameProblem("friends").empty());

  // A file naming such levels loads the others and says which were left out.
  dir.Write("e.ini", "[Levels]\r\nCount=3\r\nLevel1=good\r\nLevel2=Levels\r\nLevel3=GOOD\r\n");
  EventSystem loaded;
  bool failed = false;
  EXPECT_EQ(LoadEventsFile(Path("e.ini"), loaded, failed).size(), 2u);
  EXPECT_EQ(loaded.level_count(), 1u);
}

TEST_F(ScriptFilesTest, BackupsKeepOnlyThePreviousVersion) {
  EventSystem events;
  events.AddLevel("a");
  // No file existed before this save, so there is nothing to copy to events.bak.
  EXPECT_TRUE(SaveEventsFile(Path("events.ini"), events, true).messages.empty());  // nothing to back up yet
  EXPECT_FALSE(std::filesystem::exists(Path("events.bak")));
  const std::string v1 = dir.Read("events.ini");
  events.AddLevel("b");
  EXPECT_TRUE(SaveEventsFile(Path("events.ini"), events, true).messages.empty());
  const std::string v2 = dir.Read("events.ini");
  events.AddLevel("c");
  EXPECT_TRUE(SaveEventsFile(Path("events.ini"), events, true).messages.empty());
  // After the third save the backup holds v2, not v1, so each save replaces the previous backup.
  EXPECT_EQ(dir.Read("events.bak"), v2);
  EXPECT_NE(v1, v2);

  // A backup that cannot be made is reported; the file is written all the same.
  std::filesystem::remove(Path("events.bak"));
  std::filesystem::create_directory(Path("events.bak"));
  // A directory holding a file cannot be erased, so the old backup cannot be removed.
  dir.Write("events.bak/inside", "x");
  events.AddLevel("d");
  const auto messages = SaveEventsFile(Path("events.ini"), events, true).messages;
  EXPECT_EQ(messages, std::vector<std::string>{"Unable to erase old backup file: " + FileNameText(Path("events.bak"))});
  EventSystem loaded;
  bool failed = false;
  LoadEventsFile(Path("events.ini"), loaded, failed);
  // All four levels, a to d, were read back, so events.ini was written although the backup failed.
  EXPECT_EQ(loaded.level_count(), 4u);
}

// ---- the registry -----------------------------------------------------------------------------

TEST_F(ScriptFilesTest, ConnectionsNamingOneFileShareOneCopy) {
  dir.Write("aliases.taf", "HI:/msg $1 hi\r\n");
  // The two profiles spell the same file in different case, and p2 names its own events file.
  dir.Write("p1.ini", "[Main]\r\nAliases=Aliases.TAF\r\n");
  dir.Write("p2.ini", "[Main]\r\nAliases=aliases.taf\r\nEvents=other.ini\r\n");
  std::vector<std::string> messages;
  ScriptFiles registry([&](std::string_view m) { messages.emplace_back(m); });
  const platform::DataDir data(dir.path());
  int bound = 0;
  {
    ConnectionFiles one(registry, data, Path("p1.ini")), two(registry, data, Path("p2.ini"));
    // Only the first connection has a callback, so bound counts its Bind alone.
    one.on_bound = [&] { ++bound; };
    one.Bind();
    two.Bind();
    // Path comparison ignores case here, so both connections hold one shared copy of the aliases.
    EXPECT_EQ(one.aliases(), two.aliases());
    EXPECT_TRUE(one.alias_store()->Contains("HI"));
    // p1 has no Events key and falls back to events.ini, which differs from p2's other.ini. No
    // message is reported, even though neither events file exists.
    EXPECT_NE(one.events(), two.events());
    EXPECT_EQ(one.events_path(), Path("events.ini"));
    EXPECT_EQ(registry.LookupAliases(Path("ALIASES.taf")), one.aliases());
    EXPECT_EQ(bound, 1);
  }
  // The copy goes with the last connection bound to it.
  EXPECT_EQ(registry.LookupAliases(Path("aliases.taf")), nullptr);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ScriptFilesTest, SavingFromAnEditorRebindsTheConnections) {
  dir.Write("aliases.taf", "A:/one\r\n");
  dir.Write("p1.ini", "[Main]\r\nAliases=aliases.taf\r\n");
  dir.Write("p2.ini", "[Main]\r\nAliases=aliases.taf\r\n");
  ScriptFiles registry;
  const platform::DataDir data(dir.path());
  ConnectionFiles one(registry, data, Path("p1.ini")), two(registry, data, Path("p2.ini"));
  int rebound_one = 0, rebound_two = 0;
  one.on_bound = [&] { ++rebound_one; };
  two.on_bound = [&] { ++rebound_two; };
  one.Bind();
  two.Bind();

  // Saved under the same name: both read the new file (once) and share it.
  dir.Write("aliases.taf", "A:/two\r\n");
  // The arguments are the kind, the editor's profile, and the old and new file paths. With the
  // same path, both connections are bound again, so each callback has now run twice.
  registry.RebindAfterSave(ScriptFileKind::kAliases, Path("p1.ini"), Path("aliases.taf"), Path("aliases.taf"));
  EXPECT_EQ(one.alias_store()->Find("A")->body, Lines{"/two"});
  EXPECT_EQ(one.aliases(), two.aliases());
  EXPECT_EQ(rebound_one, 2);
  EXPECT_EQ(rebound_two, 2);

  // Saved under another name: the editor's profile takes it and writes it down; the
  // other connection keeps its file.
  dir.Write("new.taf", "B:/three\r\n");
  // With a new path, only the editor's profile takes the new file and has its Aliases key
  // rewritten. p2 keeps the old file and its old content.
  registry.RebindAfterSave(ScriptFileKind::kAliases, Path("p1.ini"), Path("aliases.taf"), Path("new.taf"));
  EXPECT_TRUE(one.alias_store()->Contains("B"));
  EXPECT_TRUE(two.alias_store()->Contains("A"));
  EXPECT_EQ(config::IniFile::Open(Path("p1.ini"))->ReadString("Main", "Aliases"), "new.taf");
  EXPECT_EQ(config::IniFile::Open(Path("p2.ini"))->ReadString("Main", "Aliases"), "aliases.taf");
}

}  // namespace
