// The events editor and the alias editor without their widgets: they change a copy, and
// only Save reaches the file (byte for byte what was there when nothing changed) and the
// connections that use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "config/ini_file.h"
#include "script/script_editors.h"
#include "support/temp_dir.h"

using namespace torva;
using namespace torva::script;

namespace {

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : registry([this](std::string_view m) { reports.emplace_back(m); }) {
    dir.Write("p.ini", "[Main]\r\nAliases=aliases.taf\r\nEvents=events.ini\r\n");
  }
  std::filesystem::path Path(std::string_view name) const { return dir.path() / name; }
  // A connection of the profile, bound to its files.
  std::unique_ptr<ConnectionFiles> Connect() {
    auto c = std::make_unique<ConnectionFiles>(registry, platform::DataDir(dir.path()), Path("p.ini"));
    c->Bind();
    return c;
  }

  torva::testing::TempDir dir;
  std::vector<std::string> reports;
  ScriptFiles registry;
};

TEST(EventLineLookTest, LinesNamingEventsKnownOrNot) {
  EXPECT_EQ(LookOfEventLine("ON TEXT:*:#:x"), EventLineLook::kKnownEvent);
  EXPECT_EQ(LookOfEventLine("on  join:#:x"), EventLineLook::kKnownEvent);
  EXPECT_EQ(LookOfEventLine("ON TEXTS:*:#:x"), EventLineLook::kUnknownEvent);
  EXPECT_EQ(LookOfEventLine("ON"), EventLineLook::kUnknownEvent);
  EXPECT_EQ(LookOfEventLine("#grp:ON TEXT:*:#:x"), EventLineLook::kOther);
  EXPECT_EQ(LookOfEventLine("VERSION:/notice $nick v1"), EventLineLook::kOther);
}

TEST_F(EditorTest, EventsEditorChangesNothingUntilSave) {
  // A file as the events commands and the editor write it.
  dir.Write("events.ini",
            "[Levels]\r\nEnabled=1\r\nCount=2\r\nLevel1=a\r\nLevel2=b\r\naEnabled=1\r\nbEnabled=1\r\n\r\n"
            "[a]\r\nUserCount=1\r\nUser1=x!*@*\r\nEventCount=1\r\nEvent1=ON JOIN:#:/msg # hi\r\n\r\n"
            "[b]\r\nUserCount=0\r\nEventCount=0\r\n");
  const std::string original = dir.Read("events.ini");
  auto connection = Connect();
  {
    EventsEditorModel editor(registry, Path("p.ini"), *connection->events());
    std::string error;
    EXPECT_TRUE(editor.RenameLevel(0, "renamed", &error));
    editor.DeleteLevel(1);
    EXPECT_TRUE(editor.AddLevel("c", &error));
    // Cancel: the model goes, the file and the connection's copy stay.
  }
  EXPECT_EQ(dir.Read("events.ini"), original);
  EXPECT_EQ(connection->events()->events.level(0).name(), "a");

  EventsEditorModel editor(registry, Path("p.ini"), *connection->events());
  // Saved unchanged, the file is the same byte for byte.
  EXPECT_TRUE(editor.Save().messages.empty());
  EXPECT_EQ(dir.Read("events.ini"), original);

  std::string error;
  for (const char* bad : {"", "levels", "B", "x]"}) {
    EXPECT_FALSE(editor.AddLevel(bad, &error)) << bad;
    EXPECT_TRUE(error.starts_with(kCreateLevelFailed)) << error;
  }
  EXPECT_FALSE(editor.RenameLevel(0, "b", &error));
  ASSERT_TRUE(editor.RenameLevel(0, "renamed", &error));
  editor.DeleteLevel(1);
  editor.SetLines(0, {"ON TEXT:*:#:/msg # changed"});
  EXPECT_TRUE(editor.Save().messages.empty());
  // The renamed and deleted levels' sections are gone; the connection reads the file again.
  EXPECT_EQ(config::IniFile::Open(Path("events.ini"))->Sections(), (std::vector<std::string>{"Levels", "renamed"}));
  ASSERT_EQ(connection->events()->events.level_count(), 1u);
  EXPECT_EQ(connection->events()->events.level(0).LineTexts(), std::vector<std::string>{"ON TEXT:*:#:/msg # changed"});
  EXPECT_EQ(dir.Read("events.bak"), original);
}

TEST_F(EditorTest, AFileThatCouldNotBeReadIsNeverOverwritten) {
  std::filesystem::create_directory(Path("events.ini"));  // there, but no file to read
  auto connection = Connect();
  EXPECT_TRUE(connection->events()->load_failed);
  EXPECT_NE(std::find(reports.begin(), reports.end(), "Unable to load events file"), reports.end());
  EventsEditorModel editor(registry, Path("p.ini"), *connection->events());
  std::string error;
  editor.AddLevel("new", &error);
  EXPECT_EQ(editor.Save().messages.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(Path("events.ini")));
  EXPECT_FALSE(editor.Load(Path("events.ini"), &error));
  EXPECT_EQ(error, kLoadEventsFailed);
}

TEST_F(EditorTest, AliasEditorAddsRenamesAndSavesAsTaf) {
  dir.Write("aliases.taf", "FIRST:/one\r\nSECOND:/two|/three\r\n");
  const std::string original = dir.Read("aliases.taf");
  auto connection = Connect();
  AliasEditorModel editor(registry, Path("p.ini"), *connection->aliases());
  EXPECT_EQ(editor.names(), (std::vector<std::string>{"FIRST", "SECOND"}));
  ASSERT_TRUE(editor.Add("greet: /msg $1 hi|/msg $1 bye"));
  EXPECT_EQ(editor.body(), (std::vector<std::string>{"/msg $1 hi", "/msg $1 bye"}));
  ASSERT_TRUE(editor.Add("lonely"));
  EXPECT_EQ(editor.body(), std::vector<std::string>{""});
  EXPECT_FALSE(editor.Add(":nameless"));
  editor.Select(0);
  EXPECT_FALSE(editor.RenameSelected("second"));
  ASSERT_TRUE(editor.RenameSelected("first2"));
  editor.SetBody({"/one", "/changed"});
  editor.Select(3);
  editor.DeleteSelected();
  EXPECT_EQ(editor.names(), (std::vector<std::string>{"FIRST2", "SECOND", "GREET"}));
  EXPECT_EQ(dir.Read("aliases.taf"), original);  // nothing written yet

  bool changed = false;
  EXPECT_EQ(AliasEditorModel::TafName(Path("mine.IRC"), &changed), Path("mine.taf"));
  EXPECT_TRUE(changed);
  EXPECT_EQ(AliasEditorModel::TafName(Path("Mine.TAF"), &changed), Path("Mine.TAF"));
  EXPECT_FALSE(changed);

  EXPECT_TRUE(editor.Save(editor.file()).messages.empty());
  EXPECT_EQ(dir.Read("aliases.taf"), "FIRST2:/one|/changed\r\nSECOND:/two|/three\r\nGREET:/msg $1 hi|/msg $1 bye\r\n");
  EXPECT_EQ(dir.Read("aliases.bak"), original);
  EXPECT_TRUE(connection->alias_store()->Contains("GREET"));

  // A line holding "|" would split on reading: refused, the file kept.
  editor.Select(2);
  editor.SetBody({"/msg $1 a|b"});
  const auto refused = editor.Save(editor.file()).messages;
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("GREET"), std::string::npos);
  EXPECT_TRUE(dir.Read("aliases.taf").find("a|b") == std::string::npos);

  // Saved under a new name, the profile's connections take that file.
  editor.SetBody({"/msg $1 fine"});
  EXPECT_TRUE(editor.Save(Path("new.taf")).messages.empty());
  EXPECT_EQ(connection->alias_path(), Path("new.taf"));
  EXPECT_EQ(config::IniFile::Open(Path("p.ini"))->ReadString("Main", "Aliases"), "new.taf");
}

}  // namespace
