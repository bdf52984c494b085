// The notes file goes to the user's editor, or to the desktop's opener for text files,
// and a launch that fails is told with the command that was tried.
#include "script/notes_file.h"

#include <gtest/gtest.h>

#include "script/script_fixture.h"
#include "support/temp_dir.h"

namespace torva::script {
namespace {

TEST(NotesFile, GoesToTheEditorOrTheOpenerAndAFailedLaunchIsTold) {
  torva::testing::TempDir home;
  const platform::DataDir data(home.path());
  const std::string notes = (home.path() / "notes.txt").string();
  struct Case {
    std::string editor;
    bool starts;
    std::string call;
    std::optional<std::string> told;
  };
  const Case cases[] = {
      {"", true, "open " + notes, std::nullopt},
      {"gedit", true, "start gedit " + notes, std::nullopt},
      {"", false, "open " + notes, "Unable to load " + notes + " Error: 2"},
      {"gedit", false, "start gedit " + notes, "Unable to load gedit " + notes + " Error: 2"},
  };
  for (const auto& c : cases) {
    testing::Launcher launcher;
    launcher.succeed = c.starts;
    EXPECT_EQ(EditNotes(launcher, data, c.editor), c.told) << c.editor << " " << c.starts;
    EXPECT_EQ(launcher.calls, (std::vector<std::string>{c.call})) << c.editor;
  }
}

}  // namespace
}  // namespace torva::script
