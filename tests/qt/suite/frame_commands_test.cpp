// The frame's part of the command language and its own settings: window commands typed
// in a window act on the frame's child windows, /ASERV reaches every connection, media
// goes to the desktop's player, /SET switches the frame's bars, the View menu changes the
// tabs and the frame's place is kept across runs.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>

#include <string>
#include <vector>

#include "display/categories.h"
#include "frame_fixture.h"
#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "platform/launcher.h"
#include "qt/channel_list_pane.h"
#include "qt/color_setup_dialog.h"
#include "qt/desktop.h"
#include "qt/main_window.h"
#include "qt/message_view.h"
#include "qt/qt_loop.h"
#include "qt/server_view.h"
#include "qt/text_view.h"
#include "support/temp_dir.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::text::literals;

namespace {

// Stands in for the desktop's launcher so that nothing really runs: it records each document
// opened and each program started, in call order. Opening always succeeds. Starting fails only for
// the program "broken", which the speech settings written later name to reach the failure message.
class RecordingLauncher final : public platform::Launcher {
 public:
  bool OpenDocument(const std::filesystem::path& document, std::string*) override {
    opened.push_back(document);
    return true;
  }
  // The arguments are stored as given, so tests can check that text was passed as a single
  // argument.
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args, std::string*) override {
    started.emplace_back(program, args);
    return program != "broken";
  }
  // Paths given to OpenDocument, oldest first.
  std::vector<std::filesystem::path> opened;
  // Each program with its argument list, oldest first.
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> started;
};

using torva::testing::Shows;

// A view opened through the desktop sits directly inside its MDI sub-window. qobject_cast yields
// nullptr for any other parent, and callers dereference the result without checking.
QMdiSubWindow* SubOf(QWidget* view) { return qobject_cast<QMdiSubWindow*>(view->parentWidget()); }

class FrameCommandsTest : public torva::testing::FrameFixture {};

TEST_F(FrameCommandsTest, WindowCommandsActOnTheNamedWindowOrTheSource) {
  qt::ServerView* alice = Connect("alice", "");
  qt::MessageView* room = desktop->OpenMessageWindow(*alice, "#room", windows::WindowKind::kChannel);
  qt::MessageView* query = desktop->OpenMessageWindow(*alice, "bob", windows::WindowKind::kQuery);
  auto& processor = alice->commands().processor();

  // The line comes from the query window but names #room, so only the channel's sub-window may
  // change.
  processor.ExecuteLine(query->window(), "/min #room");
  EXPECT_TRUE(SubOf(room)->isMinimized()) << "the named window";
  EXPECT_FALSE(SubOf(query)->isMinimized());
  processor.ExecuteLine(room->window(), "/restore");
  EXPECT_FALSE(SubOf(room)->isMinimized()) << "without a name: the source";
  // A null source stands for the server window, which is what gets maximized.
  processor.ExecuteLine(nullptr, "/max");
  EXPECT_TRUE(SubOf(alice)->isMaximized()) << "typed in the server window: the server window";
  processor.ExecuteLine(nullptr, "/restore");
  // The check reads the server window's rows, because that is where an error line for an unknown
  // name would be shown.
  processor.ExecuteLine(nullptr, "/min #nowhere");  // no such window: nothing happens
  EXPECT_FALSE(Shows(alice->text(), "not available"));

  // Only a change of geometry is checked, so any cascade position that differs from the tiled one
  // passes.
  processor.ExecuteLine(nullptr, "/tile");
  const QRect tiled = SubOf(room)->geometry();
  processor.ExecuteLine(nullptr, "/cascade");
  EXPECT_NE(SubOf(room)->geometry(), tiled);

  // /CLEAR empties the view of the window it was typed in, and only that one.
  room->text().AddLine("\x01some text");
  // A row in the server window shows that /clear typed in the channel leaves the other views
  // alone.
  alice->text().AddLine("\x01server text");
  processor.ExecuteLine(room->window(), "/clear");
  EXPECT_EQ(room->text().scroller().TextCount(), 0);
  EXPECT_TRUE(Shows(alice->text(), "server text"));
  // A null source clears the server window, as with /max above.
  processor.ExecuteLine(nullptr, "/clear");
  EXPECT_EQ(alice->text().scroller().TextCount(), 0);

  // The window switches of /SET act on the window the line came from.
  processor.ExecuteLine(room->window(), "/set oppanel on");
  // isVisibleTo asks only about visibility up to the view itself, so the result does not depend on
  // the frame being on screen.
  EXPECT_TRUE(room->opPanel()->isVisibleTo(room));
  EXPECT_FALSE(query->opPanel()->isVisibleTo(query));
  processor.ExecuteLine(room->window(), "/set tag on");
  // The Header switch is found by its caption in the window's own menu, and the ASSERT stops the
  // test if that caption is absent.
  QAction* header = nullptr;
  for (QAction* a : room->windowMenu()->actions())
    if (a->text() == "Header") header = a;
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->isChecked()) << "shown once the window has a header";
  // The current setting is read first and then flipped, so the test holds whichever default the
  // window starts with. The query window must keep the old value.
  const bool stamps = room->text().scroller().UseTimeStamps();
  processor.ExecuteLine(room->window(), std::string("/set timestamps ") + (stamps ? "off" : "on"));
  EXPECT_NE(room->text().scroller().UseTimeStamps(), stamps);
  EXPECT_EQ(query->text().scroller().UseTimeStamps(), stamps);
  // Logging is switched both ways to show that off is honoured too, not just on.
  processor.ExecuteLine(room->window(), "/set logs on");
  EXPECT_TRUE(room->window()->logging());
  processor.ExecuteLine(room->window(), "/set logs off");
  EXPECT_FALSE(room->window()->logging());
  // chanlist and cmdbar both land on the server window: the first because of a null source, the
  // second although it was typed in the channel.
  processor.ExecuteLine(nullptr, "/set chanlist on");
  EXPECT_TRUE(alice->channelList()->isVisibleTo(alice));
  processor.ExecuteLine(room->window(), "/set cmdbar off");
  EXPECT_FALSE(alice->commandBar()->isVisibleTo(alice)) << "the connection's server window";

  // Identifiers read the frame and the window: the active window, the selected nick.
  room->window()->SetMembers({"bob", "carol"});
  // With row 1 selected, $snick gives carol and $members gives 2. The expected line is therefore
  // "#room carol 2", with #room coming from $activewin.
  room->memberList()->item(1)->setSelected(true);
  frame->mdiArea()->setActiveSubWindow(SubOf(room));
  SubOf(room)->showMaximized();  // one row for the line
  processor.ExecuteLine(room->window(), "// /display $activewin $snick $members");
  EXPECT_TRUE(Shows(room->text(), "#room carol 2"));

  // /CHANMODE opens the mode dialog of a channel window only.
  processor.ExecuteLine(query->window(), "/chanmode");
  EXPECT_EQ(query->modeDialog(), nullptr);
  processor.ExecuteLine(room->window(), "/chanmode");
  EXPECT_NE(room->modeDialog(), nullptr);
}

// Covers /aserv over two connections, media and sounds through the launcher, /login with a profile
// file, and /exit.
TEST_F(FrameCommandsTest, AservLoginExitAndMedia) {
  qt::ServerView* alice = Connect("alice", "");
  qt::ServerView* carol = Connect("carol", "");
  // Both logins are awaited so that /aserv finds two registered connections to run /join on.
  ASSERT_TRUE(loop.RunUntil([&] { return alice->window().logged_in() && carol->window().logged_in(); }, 10000));
  alice->commands().processor().ExecuteLine(nullptr, "/aserv /join #both");
  // Counts the MDI windows named #both. Two means one joined window per connection.
  EXPECT_TRUE(loop.RunUntil(
      [&] {
        int n = 0;
        for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
          if (auto* v = dynamic_cast<qt::MessageView*>(sub->widget());
              v && v->window() && v->window()->Name() == "#both")
            ++n;
        return n == 2;
      },
      10000))
      << "every connection joined";

  // Media goes to the desktop's player: found in the sound folder, else reported.
  RecordingLauncher launcher;
  // The launcher is a local of this test, and the desktop only holds it. It is therefore detached
  // at the end of each section, before the local goes away and before TearDown destroys the
  // desktop.
  desktop->SetLauncher(&launcher);
  std::filesystem::create_directories(home.path() / "sounds");
  // The file only has to exist for the lookup to find it.
  home.Write("sounds/ding.wav", "RIFF");
  // Points the media lookup at the folder just created, so that a bare file name resolves there.
  alice->window().settings().options.sound_path = (home.path() / "sounds").string();
  alice->commands().processor().ExecuteLine(nullptr, "/playmedia ding.wav");
  ASSERT_EQ(launcher.opened.size(), 1u);
  EXPECT_EQ(launcher.opened[0], home.path() / "sounds" / "ding.wav");
  // A name that is not in the folder is reported in the server window, and nothing is opened; the
  // later size check still sees one document.
  alice->commands().processor().ExecuteLine(nullptr, "/playmedia missing.mid");
  EXPECT_TRUE(Shows(alice->text(), "File not found: missing.mid"));
  // A sound sent to someone is heard here only with sounds on.
  alice->commands().processor().ExecuteLine(nullptr, "/sound carol ding");
  EXPECT_TRUE(launcher.started.empty());
  alice->window().settings().options.enable_sounds = true;
  // With sounds on, "ding" gets ".wav" added, resolves in the sound folder, and becomes the
  // player's only argument. The trailing "hello" is not passed to it.
  alice->commands().processor().ExecuteLine(nullptr, "/sound carol ding hello");
  ASSERT_EQ(launcher.started.size(), 1u) << "a sound goes to a sound player";
  EXPECT_EQ(launcher.started[0].first, "paplay");
  EXPECT_EQ(launcher.started[0].second, std::vector<std::string>{(home.path() / "sounds" / "ding.wav").string()})
      << "the .wav is added";
  // Sounds go through StartProgram, so the single document opened earlier is still the only one.
  EXPECT_EQ(launcher.opened.size(), 1u);
  desktop->SetLauncher(nullptr);

  // /LOGIN opens a profile of the data directory and connects with it.
  alice->commands().processor().ExecuteLine(nullptr, "/login nosuch.ini");
  EXPECT_TRUE(Shows(alice->text(), "Connection profile not found: nosuch.ini"));
  // A profile whose server is the test server's port, with nick dave.
  home.Write("dave.ini",
             "[User]\r\nNick1=dave\r\nNick2=dave_\r\nEMail=dave@example.test\r\nNetworkPref=Test\r\n"
             "ServerPref=127.0.0.1:" +
                 std::to_string(server.port()) + "\r\n");
  // The count is taken before /login, so exactly one new server view is awaited.
  const auto before = frame->serverViews().size();
  alice->commands().processor().ExecuteLine(nullptr, "/login dave.ini");
  ASSERT_TRUE(loop.RunUntil([&] { return frame->serverViews().size() == before + 1; }, 5000));
  // The new connection is taken to be the last server view.
  qt::ServerView* dave = frame->serverViews().back();
  EXPECT_TRUE(loop.RunUntil([&] { return dave->window().logged_in(); }, 10000)) << "it connects";
  EXPECT_EQ(dave->window().CurrentNick(), "dave");

  // /exit closes the whole frame, which the loop sees as the frame being hidden.
  alice->commands().processor().ExecuteLine(nullptr, "/exit");
  EXPECT_TRUE(loop.RunUntil([&] { return !frame->isVisible(); }, 5000)) << "the program ends";
}

// Covers desktop-backed words of the command language: /write, /runmenu, /speak, /savebuffer and
// the window's View log item.
TEST_F(FrameCommandsTest, RunMenuSpeakAndSaveBuffer) {
  qt::ServerView* alice = Connect("alice", "");
  qt::MessageView* room = desktop->OpenMessageWindow(*alice, "#Room", windows::WindowKind::kChannel);
  auto& processor = alice->commands().processor();

  // The command language's words reach it from the desktop, with files in the data directory.
  processor.ExecuteLine(room->window(), "/write desk.txt a line");
  EXPECT_EQ(home.Read("desk.txt"), "a line\r\n");
  EXPECT_FALSE(Shows(alice->text(), "Command not available"));

  // /RUNMENU chooses a main-menu item by its name once the command is over.
  processor.ExecuteLine(nullptr, "/runmenu TABALIGN1");
  EXPECT_TRUE(loop.RunUntil([&] { return frame->tabBar()->shape() == QTabBar::RoundedNorth; }, 2000));
  // Messages show the item's name upper-cased, as traced by the lower-case input in both of these
  // calls.
  processor.ExecuteLine(nullptr, "/runmenu viewmenu");
  EXPECT_TRUE(Shows(alice->text(), "Menu item has no command: VIEWMENU"));
  processor.ExecuteLine(nullptr, "/runmenu nosuchitem");
  EXPECT_TRUE(Shows(alice->text(), "Menu item not found: NOSUCHITEM"));

  // /SPEAK hands the text to the speech program as one argument, in UTF-8.
  RecordingLauncher launcher;
  desktop->SetLauncher(&launcher);
  // The line is built from cp874 bytes, but the launcher is expected to receive UTF-8, so /speak
  // converts the text.
  processor.ExecuteLine(room->window(), "/speak " + std::string("สวัสดี ครับ"_cp874));
  // Text that looks like an option still follows "--", so the speech program takes it as words.
  processor.ExecuteLine(room->window(), "/speak -w /tmp/x");
  ASSERT_EQ(launcher.started.size(), 2u);
  EXPECT_EQ(launcher.started[0].first, "spd-say");
  EXPECT_EQ(launcher.started[0].second, (std::vector<std::string>{"--", "สวัสดี ครับ"}));
  EXPECT_EQ(launcher.started[1].second, (std::vector<std::string>{"--", "-w /tmp/x"})) << "spoken, not an option";
  // The settings file is written after start-up and still takes effect, so the speech program's
  // name is read when /speak runs. "broken" makes the recording launcher fail.
  home.Write("vizerazo.ini", "[TextToSpeech]\r\nSpeechAppName=broken\r\n");
  processor.ExecuteLine(nullptr, "/speak hello");
  EXPECT_TRUE(Shows(alice->text(), "Unable to speak text."));
  desktop->SetLauncher(nullptr);

  // /SAVEBUFFER: the rows as stored, one per CR LF line; an existing file only with a yes.
  room->text().AddLine(
      "\x01"
      "first line");
  room->text().AddLine(
      "\x14"
      "second \x02"
      "bold");
  processor.ExecuteLine(room->window(), "/savebuffer room.txt");
  // The expected file is rebuilt from the stored rows, each followed by CR LF.
  std::string stored;  // with the time stamps the window put in front
  for (int i = 0; i < room->text().scroller().TextCount(); ++i)
    stored += std::string(room->text().scroller().Text(i)) + "\r\n";
  EXPECT_EQ(home.Read("room.txt"), stored);
  EXPECT_NE(stored.find("\x01"
                        "first line\r\n"),
            std::string::npos);
  EXPECT_NE(stored.find("\x14"
                        "second \x02"
                        "bold\r\n"),
            std::string::npos);
  int asked = 0;
  // Answering No: the file must keep its old content, and the question is asked exactly once.
  frame->save_buffer_overwrite = [&](const QString& question) {
    ++asked;
    EXPECT_TRUE(question.endsWith(" already exists. Overwrite?"));
    return false;
  };
  room->text().AddLine(
      "\x01"
      "third");
  processor.ExecuteLine(room->window(), "/savebuffer room.txt");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(home.Read("room.txt").find("third"), std::string::npos) << "No keeps the file";
  // Without a name the user is asked, starting from the window's name.
  frame->save_buffer_ask = [&](const QString& preset) {
    EXPECT_TRUE(preset.endsWith("#room.txt")) << preset.toStdString();
    return QString::fromStdString((home.path() / "chosen.txt").string());
  };
  processor.ExecuteLine(room->window(), "/savebuffer");
  EXPECT_NE(home.Read("chosen.txt").find("third\r\n"), std::string::npos);

  // View log: the log goes to the editor /SET EDITOR named, whenever it was set.
  RecordingLauncher editor;
  // The editor named by /set editor is used even though the set comes after the window was opened.
  desktop->SetLauncher(&editor);
  // An empty file gives the editor path something that exists.
  home.Write("ed", "");
  processor.ExecuteLine(nullptr, "/set editor " + (home.path() / "ed").string());
  for (QAction* a : room->windowMenu()->actions())
    if (a->text() == "View log") a->trigger();
  ASSERT_EQ(editor.started.size(), 1u);
  EXPECT_EQ(editor.started[0].first, home.path() / "ed");
  // The window's log path is the editor's first argument.
  EXPECT_EQ(editor.started[0].second.at(0), room->window()->LogPath().string());
  desktop->SetLauncher(nullptr);
}

// Builds its own desktop without a server, over a profile that sets only Kick=255 in [Color].
TEST(FrameColors, TheConnectionsSchemeIsLoadedEditedSavedAndShownByItsWindows) {
  torva::testing::TempDir home;
  home.Write("alice.ini", "[Color]\r\nKick=255\r\n");
  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  qt::Desktop frame_desktop(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
  qt::MainWindow& frame = frame_desktop.frame();
  frame.show();
  irc::SessionSettings settings;
  settings.profile = home.path() / "alice.ini";
  qt::ServerView* alice = frame_desktop.OpenConnection(std::move(settings), false);
  const int kick = display::kKick;
  // The profile value 255 reaches the server view's scheme.
  EXPECT_EQ(alice->text().scroller().GetColorScheme().category[kick], 255u) << "read from the profile";
  // ColorIgnore was absent from the file, so finding it shows the whole colour table was written
  // back on opening.
  EXPECT_NE(home.Read("alice.ini").find("ColorIgnore="), std::string::npos) << "the whole table written back";
  qt::MessageView* room = frame_desktop.OpenMessageWindow(*alice, "#room", windows::WindowKind::kChannel);
  // The channel window starts with a copy of the connection's scheme.
  EXPECT_EQ(room->text().scroller().GetColorScheme(), alice->colorScheme()) << "copied at creation";

  // The colour command works on the active window's connection: here the channel's.
  int shown = 0;
  // Drives the dialog when it opens: it picks the Kick entry, clicks grid button 13 and confirms
  // with OK.
  frame.color_dialog_hook = [&](qt::ColorSetupDialog& d) {
    ++shown;
    d.entryList()->setCurrentRow(kick);
    d.gridButton(13)->click();  // fuchsia
    d.buttons()->button(QDialogButtonBox::Ok)->click();
  };
  // EditColors works on the active window's connection, which is alice's here.
  frame.EditColors();
  ASSERT_EQ(shown, 1);
  const display::ColorScheme& edited = alice->colorScheme();
  // The edit replaced the 255 read from the profile.
  EXPECT_NE(edited.category[kick], 255u);
  EXPECT_EQ(room->text().scroller().GetColorScheme(), edited);
  EXPECT_EQ(alice->text().scroller().GetColorScheme(), edited);
  // The saved value is the entry cast to a signed 32-bit number, so the comparison matches the
  // file's signed form.
  EXPECT_NE(home.Read("alice.ini").find("Kick=" + std::to_string(static_cast<std::int32_t>(edited.category[kick]))),
            std::string::npos);
}

// The inner scope lets the first desktop close and be destroyed, writing vizerazo.ini, before a
// second desktop reads that file back.
TEST(FrameView, MenuChoicesAndSetSwitchesShapeTheFrameWhichKeepsItsPlace) {
  torva::testing::TempDir home;
  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  {
    qt::Desktop frame_desktop(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
    qt::MainWindow& frame = frame_desktop.frame();
    frame.show();
    // With no settings file, the tabs start at the bottom.
    EXPECT_EQ(frame.tabBar()->shape(), QTabBar::RoundedSouth);
    // Menu items are found by object name, so the ASSERT guards the trigger on the next line.
    ASSERT_NE(frame.menuBar()->findChild<QAction*>("tabAlign1"), nullptr);
    frame.menuBar()->findChild<QAction*>("tabAlign1")->trigger();
    EXPECT_EQ(frame.tabBar()->shape(), QTabBar::RoundedNorth);
    // The tab style changes the tab bar's style sheet and is recorded as 2 in the frame's
    // settings.
    frame.menuBar()->findChild<QAction*>("tabStyle2")->trigger();
    EXPECT_FALSE(frame.tabBar()->styleSheet().isEmpty());
    EXPECT_EQ(frame.settings().tab_style, 2);

    // The frame's /SET switches, and the View menu follows them.
    qt::ServerView* view = frame_desktop.OpenConnection({}, false);
    ASSERT_TRUE(frame.toolBar()->isVisible());
    view->commands().processor().ExecuteLine(nullptr, "/set toolbar off");
    EXPECT_FALSE(frame.toolBar()->isVisible());
    // The View menu's check mark follows /set, not just the bar itself.
    EXPECT_FALSE(frame.menuBar()->findChild<QAction*>("showToolbar")->isChecked());
    view->commands().processor().ExecuteLine(nullptr, "/set statusbar off");
    EXPECT_FALSE(frame.statusBar()->isVisible());
    view->commands().processor().ExecuteLine(nullptr, "/set tabs off");
    EXPECT_FALSE(frame.tabBar()->isVisible());
    // Triggering the menu item shows the tabs again after /set hid them.
    frame.menuBar()->findChild<QAction*>("showTabs")->trigger();
    EXPECT_TRUE(frame.tabBar()->isVisible());
    view->commands().processor().ExecuteLine(nullptr, "/set title working");
    EXPECT_EQ(frame.windowTitle(), "TORVAXP - working");

    // The gauge: busy without an end, a range during a channel list, hidden after.
    frame.SetActivity(true);
    EXPECT_FALSE(frame.gauge()->isHidden());
    EXPECT_EQ(frame.gauge()->maximum(), 0);
    // Value 150 lies outside the bar's default 0–100 range, so the maximum of 400 must be set for
    // the value to stick.
    frame.SetGauge(150, 400);
    EXPECT_EQ(frame.gauge()->maximum(), 400);
    EXPECT_EQ(frame.gauge()->value(), 150) << "beyond the bar's first range";
    // The gauge is reset before activity stops, and the bar is then hidden.
    frame.ResetGauge();
    frame.SetActivity(false);
    EXPECT_TRUE(frame.gauge()->isHidden());

    // The frame is given a known size that the second desktop must restore.
    frame.setGeometry(40, 50, 700, 500);
    frame.close();
  }
  const std::string written = home.Read("vizerazo.ini");
  EXPECT_NE(written.find("TabAlign=1\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("TabStyle=2\r\n"), std::string::npos) << written;
  // A fresh desktop over the same data directory reads back the tab alignment and the frame's
  // size.
  qt::Desktop again_desktop(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
  qt::MainWindow& again = again_desktop.frame();
  EXPECT_EQ(again.tabBar()->shape(), QTabBar::RoundedNorth);
  EXPECT_EQ(again.geometry().size(), QSize(700, 500)) << "the place is kept";
}

}  // namespace
