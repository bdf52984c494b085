// The events editor and the alias editor on the desktop (offscreen): they show their
// model, keep what is typed, answer through their question functions, and only Save
// reaches the file and the connections.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <fstream>

#include "config/ini_file.h"
#include "frame_fixture.h"
#include "platform/launcher.h"
#include "qt/script_editors.h"
#include "support/temp_dir.h"

using namespace torva;

namespace {

// Returns the file's bytes as config::ReadWholeFile leaves them, with no place for an error
// message; the tests compare these against whole expected contents.
std::string Read(const std::filesystem::path& path) {
  std::string bytes;
  config::ReadWholeFile(path, bytes, nullptr);
  return bytes;
}

// Each test starts from a profile p.ini naming the aliases file old.irc and the events file
// events.ini, all written into a fresh home folder before the connection files are bound.
class ScriptEditorsTest : public ::testing::Test {
 protected:
  ScriptEditorsTest() {
    home.Write("p.ini", "[Main]\r\nAliases=old.irc\r\nEvents=events.ini\r\n");
    home.Write("old.irc", "FIRST:/one\r\nSECOND:/two|/three\r\n");
    // Level a is enabled with one user mask and one event line; level b is disabled and empty, so
    // switching levels shows an empty user list.
    home.Write("events.ini",
               "[Levels]\r\nEnabled=1\r\nCount=2\r\nLevel1=a\r\nLevel2=b\r\naEnabled=1\r\nbEnabled=0\r\n\r\n"
               "[a]\r\nUserCount=1\r\nUser1=x!*@*\r\nEventCount=1\r\nEvent1=ON JOIN:#:/msg # hi\r\n\r\n"
               "[b]\r\nUserCount=0\r\nEventCount=0\r\n");
    // Bind runs only after the three files exist, because the tests read files.events() and
    // files.aliases() expecting their contents.
    files.Bind();
  }
  // Question functions that record every question in `asked` and answer from the fixture's state
  // instead of showing a box.
  qt::EditorQuestions Scripted() {
    qt::EditorQuestions q;
    // Records "caption|prompt", for example "Add Level|Enter new user level:"; the third argument
    // is ignored.
    q.ask_line = [this](std::string_view caption, std::string_view prompt, std::string_view) {
      asked.push_back(std::string(caption) + "|" + std::string(prompt));
      std::optional<std::string> a;
      // Answers are used front first; once they run out the function returns an empty optional.
      if (!answers.empty()) {
        a = answers.front();
        answers.erase(answers.begin());
      }
      return a;
    };
    q.ask_yes_no = [this](std::string_view question) {
      asked.emplace_back(question);
      return yes;
    };
    // Never picks a file.
    q.ask_file = [](std::string_view, std::string_view, const std::filesystem::path&, bool) {
      return std::optional<std::filesystem::path>();
    };
    q.inform = [this](std::string_view m) { informed.emplace_back(m); };
    return q;
  }

  // Declared before `files`, which uses home.path() and registry in its initializer; members are
  // built in declaration order.
  torva::testing::TempDir home;
  script::ScriptFiles registry;
  script::ConnectionFiles files{registry, platform::DataDir(home.path()), home.path() / "p.ini"};
  std::vector<std::string> answers, asked, informed;
  // The answer to every yes/no question; tests flip it before calls that ask.
  bool yes = true;
};

TEST_F(ScriptEditorsTest, EventsEditorShowsEditsAndSavesItsLevels) {
  // Snapshot used to show that edits stay in the editor until Save.
  const std::string original = Read(home.path() / "events.ini");
  qt::EventsEditor editor(registry, home.path() / "p.ini", *files.events());
  editor.questions = Scripted();
  ASSERT_EQ(editor.levels()->count(), 2);
  EXPECT_EQ(editor.levels()->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(editor.levels()->item(1)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(editor.events_enabled()->isChecked());
  EXPECT_EQ(editor.users()->item(0)->text(), "x!*@*");
  EXPECT_EQ(editor.lines()->toPlainText(), "ON JOIN:#:/msg # hi");

  // Known event names and unknown ones look different.
  editor.lines()->setPlainText("ON TEXT:*:#:x\nON TEXTS:*:#:x\n#g:ON TEXT:*:#:x");
  // Foreground colour of the first format range on block n, or an invalid QColor when the block
  // has no formats at all.
  const auto colour = [&](int n) {
    const auto formats = editor.lines()->document()->findBlockByNumber(n).layout()->formats();
    return formats.isEmpty() ? QColor() : formats.front().format.foreground().color();
  };
  EXPECT_TRUE(colour(0).isValid());
  EXPECT_TRUE(colour(1).isValid());
  EXPECT_NE(colour(0), colour(1));
  // The third line, beginning "#g:", gets no colouring.
  EXPECT_FALSE(colour(2).isValid());

  // Another level: what was typed in the first stays with it.
  editor.AddUser();
  // Switching to level b shows its own, empty user list; the user just added stays with level a.
  editor.levels()->setCurrentRow(1);
  EXPECT_EQ(editor.users()->count(), 0);
  // The first answer, "Levels", is refused with a message starting with kCreateLevelFailed; the
  // second, "c", becomes the third level.
  answers = {"Levels", "c"};
  editor.AddLevel();  // refused
  ASSERT_EQ(informed.size(), 1u);
  EXPECT_TRUE(informed[0].starts_with(std::string(script::kCreateLevelFailed)));
  editor.AddLevel();
  EXPECT_EQ(asked, (std::vector<std::string>{"Add Level|Enter new user level:", "Add Level|Enter new user level:"}));
  EXPECT_EQ(editor.levels()->count(), 3);
  // Enabling level b through its check box, which the saved level(1).enabled() confirms.
  editor.levels()->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(Read(home.path() / "events.ini"), original);  // nothing written yet

  editor.Save();
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  const auto& saved = files.events()->events;  // the connection read the file again
  ASSERT_EQ(saved.level_count(), 3u);
  // The user added by AddUser is saved as "*!*@*" next to the one read from the file.
  EXPECT_EQ(saved.level(0).UserTexts(), (std::vector<std::string>{"*!*@*", "x!*@*"}));
  // The three lines typed into level a above.
  EXPECT_EQ(saved.level(0).LineTexts().size(), 3u);
  EXPECT_TRUE(saved.level(1).enabled());
  EXPECT_EQ(saved.level(2).name(), "c");
}

TEST_F(ScriptEditorsTest, EventsEditorCancelKeepsRenamesAndDeletionsOffTheFile) {
  const std::string original = Read(home.path() / "events.ini");
  {
    qt::EventsEditor editor(registry, home.path() / "p.ini", *files.events());
    editor.questions = Scripted();
    answers = {"renamed"};
    // Renames the current level, a in row 0, to the next answer.
    editor.RenameLevel();
    editor.levels()->setCurrentRow(1);
    editor.DeleteLevel();
    EXPECT_EQ(editor.levels()->count(), 1);
    EXPECT_EQ(editor.levels()->item(0)->text(), "renamed");
    // The editor is destroyed at the end of this scope, before the file and the connection are
    // checked.
    editor.reject();
  }
  EXPECT_EQ(Read(home.path() / "events.ini"), original);
  EXPECT_EQ(files.events()->events.level_count(), 2u);
}

TEST_F(ScriptEditorsTest, AliasEditorSavesAsTafAfterAskingAndKeepsItsListWidth) {
  const auto settings = home.path() / "vizerazo.ini";
  {
    qt::AliasEditor editor(registry, home.path() / "p.ini", *files.aliases(), settings);
    editor.questions = Scripted();
    // Both aliases of old.irc are listed, and the first is selected with its body shown.
    ASSERT_EQ(editor.names()->count(), 2);
    EXPECT_EQ(editor.body()->toPlainText(), "/one");
    // The edit to FIRST must survive switching to SECOND; a body's "|"-separated commands are
    // shown one per line.
    editor.body()->setPlainText("/one\n/edited");
    editor.names()->setCurrentRow(1);
    EXPECT_EQ(editor.body()->toPlainText(), "/two\n/three");
    // Add takes "name:body" in one line; the name is upper-cased to GREET and the body is split at
    // "|".
    answers = {"greet:/msg $1 hi|/msg $1 bye"};
    editor.Add();
    EXPECT_EQ(editor.names()->currentItem()->text(), "GREET");
    EXPECT_EQ(editor.body()->toPlainText(), "/msg $1 hi\n/msg $1 bye");

    // Not a .taf file: asked, and No writes nothing.
    yes = false;
    editor.Save();
    EXPECT_EQ(asked.back(), script::kSaveAsTafQuestion);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "old.taf"));
    yes = true;
    // Yes writes a new file with the same stem and the .taf extension, leaving old.irc as it was.
    editor.Save();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
  }
  EXPECT_EQ(Read(home.path() / "old.taf"),
            "FIRST:/one|/edited\r\nSECOND:/two|/three\r\nGREET:/msg $1 hi|/msg $1 bye\r\n");
  EXPECT_EQ(Read(home.path() / "old.irc"), "FIRST:/one\r\nSECOND:/two|/three\r\n");
  // The connection of the profile now uses the new file.
  EXPECT_EQ(files.alias_path(), home.path() / "old.taf");
  EXPECT_TRUE(files.alias_store()->Contains("GREET"));
  // The list width has been stored by the time the editor was destroyed at the end of the scope
  // above.
  EXPECT_GT(config::IniFile::Open(settings)->ReadInteger("AliasWindow", "ListWidth", 0), 0);
}

class EditorMenus : public torva::testing::FrameFixture {};

// Records every path it is given and fails every call, writing no error message.
class FailingLauncher final : public platform::Launcher {
 public:
  bool OpenDocument(const std::filesystem::path& document, std::string*) override {
    calls.push_back(document.string());
    return false;
  }
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>&, std::string*) override {
    calls.push_back(program.string());
    return false;
  }
  std::vector<std::string> calls;
};

TEST_F(EditorMenus, OneEventsEditorAtATimeAndTheAliasItemIsOffWhileItsEditorIsOpen) {
  // Removes the data folder's alias file so that opening a connection has to report it.
  std::filesystem::remove(home.path() / "aliases.taf");
  irc::SessionSettings s;
  s.nick = "me";
  qt::ServerView* view = desktop->OpenConnection(std::move(s), false);
  ASSERT_NE(view, nullptr);
  // The data folder has no alias file: told in a box that does not wait for OK, so the
  // connection opened all the same.
  const auto boxes = frame->findChildren<QMessageBox*>("fileMessage");
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes.front()->text().startsWith("Alias file: ")) << boxes.front()->text().toStdString();
  EXPECT_TRUE(boxes.front()->isVisible());
  frame->EditEvents();
  qt::EventsEditor* first = frame->eventsEditor();
  ASSERT_NE(first, nullptr);
  // A second EditEvents brings back the same editor instead of making another.
  frame->EditEvents();
  EXPECT_EQ(frame->eventsEditor(), first);

  QAction* aliases = frame->FindMenuItem("aliasEditor");
  ASSERT_NE(aliases, nullptr);
  EXPECT_TRUE(aliases->isEnabled());
  frame->EditAliases();
  ASSERT_NE(frame->aliasEditor(), nullptr);
  EXPECT_FALSE(aliases->isEnabled());
  frame->aliasEditor()->reject();  // deleted on close
  // The item is enabled again only once the closed editor has been deleted, which needs the event
  // loop to run.
  ASSERT_TRUE(loop.RunUntil([&] { return aliases->isEnabled(); }, 5000));

  // The notes file goes to the opener; when that fails, the active window says so.
  FailingLauncher launcher;
  // Reset to nullptr at the end, before the local launcher goes out of scope.
  desktop->SetLauncher(&launcher);
  QAction* notes = frame->FindMenuItem("editNotes");
  ASSERT_NE(notes, nullptr);
  notes->trigger();
  EXPECT_EQ(launcher.calls, std::vector<std::string>{(home.path() / "notes.txt").string()});
  EXPECT_TRUE(torva::testing::Shows(view->text(), "Unable to load " + (home.path() / "notes.txt").string()));
  desktop->SetLauncher(nullptr);
}

}  // namespace
