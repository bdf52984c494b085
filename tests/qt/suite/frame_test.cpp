// The desktop frame offscreen against a real ngircd: connecting, joining, another
// client's line in the text view, tabs marked on activity and cleared on activation, a
// link file handed over by a second start, and the menus built from the settings files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>

#include "config/options.h"
#include "config/options_apply.h"
#include "config/profile.h"
#include "frame_fixture.h"
#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "qt/connect_dialog.h"
#include "qt/desktop.h"
#include "qt/main_window.h"
#include "qt/message_view.h"
#include "qt/qt_loop.h"
#include "qt/server_view.h"
#include "qt/text_view.h"
#include "support/net_peer.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"
#include "text/cp874.h"
#include "windows/frame_instance.h"

using namespace torva;
using namespace torva::text::literals;
using torva::qt::MainWindow;
using torva::qt::ServerView;

namespace {

using torva::testing::Shows;

// FrameFixture supplies a shown frame, a running test server and the Connect and FindView helpers.
class FrameTest : public torva::testing::FrameFixture {};

TEST_F(FrameTest, AJoinedChannelGetsItsWindowWithAnotherClientsThaiLine) {
  ServerView* alice = Connect("alice", "#room");
  qt::MessageView* room = nullptr;
  // The channel window appears only once the server's JOIN has arrived, so the test waits for it.
  ASSERT_TRUE(loop.RunUntil([&] { return (room = FindView("#room")) != nullptr; }, 10000)) << "opened on JOIN";
  // One tab for the server window and one for the channel.
  ASSERT_EQ(frame->tabBar()->count(), 2);
  EXPECT_TRUE(frame->windowMenu()->actions().value(0)->isEnabled());
  EXPECT_TRUE(frame->tabBar()->tabText(0).contains("alice"));
  EXPECT_TRUE(frame->tabBar()->tabText(1).contains("#room"));

  // bob is a raw socket client that joins and writes cp874 bytes directly, so alice's view must
  // show those bytes as they came.
  torva::testing::Peer bob(loop, server.port(), "bob");
  bob.Send("JOIN #room\r\nPRIVMSG #room :" + std::string("สวัสดี alice"_cp874) + "\r\n");
  EXPECT_TRUE(loop.RunUntil([&] { return Shows(room->text(), "สวัสดี alice"_cp874); }, 10000));
  EXPECT_EQ(room->memberList()->count(), 2) << "alice and bob";

  // What alice types is a message to the channel, and shows in her window too.
  room->input()->setText(QString::fromUtf8("ไทย hello"));
  emit room->input()->returnPressed();
  EXPECT_TRUE(bob.WaitFor("PRIVMSG #room :" + std::string("ไทย hello"_cp874) + "\r\n"));
  EXPECT_TRUE(room->input()->text().isEmpty());
  // A command typed there runs as a command: /query opens a window with its widgets.
  room->input()->setText("/query bob hi there");
  emit room->input()->returnPressed();
  EXPECT_TRUE(bob.WaitFor("PRIVMSG bob :hi there\r\n"));
  qt::MessageView* query = nullptr;
  // The query window is searched among all of the frame's children rather than by FindView.
  for (QWidget* w : frame->findChildren<QWidget*>())
    if (auto* v = dynamic_cast<qt::MessageView*>(w); v && v->window() && v->window()->Name() == "bob") query = v;
  ASSERT_NE(query, nullptr);
  // The first entry of the recent menu is the joined channel.
  EXPECT_EQ(frame->recentMenu()->actions().value(0)->text(), "#room") << "joined channels are recent";
  (void)alice;
}

TEST_F(FrameTest, BothNicksTakenAsksForAnotherInADialog) {
  // The two peers take alice and alice_, so both of alice's nicks are refused.
  torva::testing::Peer first(loop, server.port(), "alice");
  torva::testing::Peer second(loop, server.port(), "alice_");
  // The dialog comes up once the server's answer has been read; the user types a nick.
  int asked = 0;
  // Polls every 20 ms for a visible input dialog, types alice2 and accepts it. The dialog is
  // opened from within the connection, so polling is used rather than a direct call.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QInputDialog*>(w); d && d->isVisible()) {
        ++asked;
        d->setTextValue("alice2");
        d->accept();
      }
  });
  answer.start(20);
  ServerView* alice = Connect("alice", "");
  ASSERT_TRUE(loop.RunUntil([&] { return alice->window().logged_in(); }, 10000));
  // The nick typed into the dialog is the one logged in with, and the dialog is shown only once.
  EXPECT_EQ(alice->window().CurrentNick(), "alice2");
  EXPECT_EQ(asked, 1);
}

TEST_F(FrameTest, ChangedOptionsReachEveryTextViewOfTheConnection) {
  ServerView* alice = Connect("alice", "#room");
  qt::MessageView* room = nullptr;
  ASSERT_TRUE(loop.RunUntil([&] { return (room = FindView("#room")) != nullptr; }, 10000));
  // 128 rows is the default scroll-back before any change.
  EXPECT_EQ(alice->text().scroller().MaxLines(), 128);
  // ApplyOptionsChange works from the old and new records, so a copy is taken before editing.
  const config::OptionsRecord before = alice->window().settings().options;
  alice->window().settings().options.scroll_buffer_size = 500;
  config::ApplyOptionsChange(before, alice->window().settings().options, alice->connection()->live_options());
  EXPECT_EQ(alice->text().scroller().MaxLines(), 500);
  EXPECT_EQ(room->text().scroller().MaxLines(), 500);

  // Fonts: each window takes the setting of its kind.
  const config::OptionsRecord before_fonts = alice->window().settings().options;
  // The third field, 1000, becomes the bold style in the channel view. The server view keeps the
  // empty default font, with size 9 and no style.
  alice->window().settings().options.channel_font = "Loma,12,1000";
  config::ApplyOptionsChange(before_fonts, alice->window().settings().options, alice->connection()->live_options());
  EXPECT_EQ(room->text().scroller().TextFont(), (display::BaseFont{"Loma", 12, display::kStyleBold}));
  EXPECT_EQ(alice->text().scroller().TextFont(), (display::BaseFont{"", 9, 0}));
}

TEST_F(FrameTest, ModeAndAwayButtonsOfTheServerWindow) {
  ServerView* alice = Connect("alice", "");
  ASSERT_TRUE(loop.RunUntil([&] { return alice->window().logged_in(); }, 10000));
  ASSERT_TRUE(alice->modeButton()->isEnabled());
  // Checks only Invisible and Wallops. accept runs on the next turn of the loop, after the dialog
  // has started.
  alice->mode_dialog_hook = [](QDialog& dialog) {
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
      box->setChecked(box->text() == "Invisible" || box->text() == "Wallops");
    QTimer::singleShot(0, &dialog, &QDialog::accept);
  };
  alice->EditUserModes();
  // The server's answer is what sets the flags.
  ASSERT_TRUE(loop.RunUntil([&] { return alice->window().user_modes().wallops; }, 10000));
  EXPECT_TRUE(alice->window().user_modes().invisible);
  EXPECT_FALSE(alice->window().user_modes().server_notices);

  // A hook stands in for the away prompt; setting ok to true sends the reason.
  alice->ask_away = [](bool* ok) {
    *ok = true;
    return QString::fromUtf8("ไปกินข้าว");
  };
  alice->SetAway();
  EXPECT_TRUE(loop.RunUntil([&] { return Shows(alice->text(), "marked as being away"); }, 10000));
  // With ok false, SetAway sends nothing.
  alice->ask_away = [](bool* ok) {
    *ok = false;
    return QString();
  };
  alice->SetAway();  // Cancel sends nothing
}

TEST_F(FrameTest, ActivityMarksAnInactiveTabActivationClearsItClosingParts) {
  ServerView* alice = Connect("alice", "#room");
  qt::MessageView* room = nullptr;
  ASSERT_TRUE(loop.RunUntil([&] { return (room = FindView("#room")) != nullptr; }, 10000));
  torva::testing::Peer bob(loop, server.port(), "bob");
  bob.Send("JOIN #room\r\n");
  ASSERT_TRUE(loop.RunUntil([&] { return room->memberList()->count() == 2; }, 10000));

  // Making the server tab current leaves the channel tab inactive, so activity can mark it.
  frame->tabBar()->setCurrentIndex(0);  // the user picks the server window
  ASSERT_EQ(frame->ActiveTabWindow(), alice);
  bob.Send("PRIVMSG #room :are you there?\r\nTOPIC #room :" + std::string("หัวข้อของห้อง"_cp874) + "\r\n");
  ASSERT_TRUE(loop.RunUntil([&] { return Shows(room->text(), "are you there?"); }, 10000));
  EXPECT_TRUE(frame->tabs().tabs()[1].attention);
  // The mark blinks. If it was caught in the off phase, one Tick moves it to the red phase.
  if (frame->tabs().tabs()[1].color_state == 0) frame->Tick();  // caught in the blink's off phase
  EXPECT_EQ(frame->tabBar()->tabTextColor(1), QColor(Qt::red));
  EXPECT_FALSE(frame->tabs().tabs()[0].attention);

  // Activating the tab clears both the mark and the red colour.
  frame->tabBar()->setCurrentIndex(1);
  EXPECT_EQ(frame->ActiveTabWindow(), room);
  EXPECT_FALSE(frame->tabs().tabs()[1].attention);
  EXPECT_NE(frame->tabBar()->tabTextColor(1), QColor(Qt::red));

  // In creation order, index 0 is the server window and index 1 is the channel.
  QMdiSubWindow* room_sub = frame->mdiArea()->subWindowList(QMdiArea::CreationOrder)[1];
  EXPECT_TRUE(loop.RunUntil([&] { return room_sub->windowTitle().contains(QString::fromUtf8("หัวข้อของห้อง")); }, 10000))
      << "the caption shows the topic";
  // Closing the channel's sub-window removes its tab and parts the channel on the server.
  room_sub->close();
  EXPECT_TRUE(loop.RunUntil([&] { return frame->tabBar()->count() == 1; }, 5000));
  EXPECT_TRUE(bob.WaitFor("PART #room"));
}

TEST_F(FrameTest, StartUpOpensTheConnectionsOfAutoconnOnce) {
  // first.ini connects at start-up, while second.ini is opened without connecting. The text after
  // the comma in autoconn.irc does not stop second.ini from opening.
  const platform::DataDir data(home.path());
  config::ProfileUser user;
  user.nick1 = "auto";
  user.network_pref = "Test";
  user.server_pref = "127.0.0.1:" + std::to_string(server.port());
  user.auto_connect = true;
  ASSERT_TRUE(config::WriteProfileUser(config::ProfilePath("first.ini", data), user));
  user.nick1 = "manual";
  user.auto_connect = false;  // opened, not connected
  ASSERT_TRUE(config::WriteProfileUser(config::ProfilePath("second.ini", data), user));
  home.Write("autoconn.irc", "first.ini\r\nsecond.ini, a comment\r\n");
  desktop->DeferredStartup(std::nullopt);
  ASSERT_EQ(frame->serverViews().size(), 2u);
  EXPECT_TRUE(loop.RunUntil([&] { return frame->serverViews()[0]->window().logged_in(); }, 10000));
  EXPECT_FALSE(frame->serverViews()[1]->window().connecting() || frame->serverViews()[1]->window().connected());
  // A second call opens nothing new.
  desktop->DeferredStartup(std::nullopt);  // once only
  EXPECT_EQ(frame->serverViews().size(), 2u);
}

TEST_F(FrameTest, ASecondStartHandsALinkFileOver) {
  // The user's default profile names who connects.
  config::ProfileUser user;
  user.nick1 = "linker";
  ASSERT_TRUE(config::WriteProfileUser(config::DefaultProfilePath(platform::DataDir(home.path())), user));
  // Each path handed over by a second start is opened as a link file on this desktop.
  windows::InstanceServer instance(loop, [&](std::filesystem::path f) { desktop->OpenLinkFile(f); });
  const auto sock = home.path() / "run" / "instance";
  ASSERT_TRUE(instance.Listen(sock));
  home.Write("room.chat", "[Link]\r\nSERVER=127.0.0.1\r\nPORT=" + std::to_string(server.port()) +
                              "\r\nCHANNEL=linked\r\nTITLE=Linked room\r\n");
  std::atomic<bool> done{false};
  windows::HandOverResult result{};
  // HandOver runs on a second thread while this loop serves the socket. Post wakes the loop so
  // that RunUntil sees done.
  std::thread second([&] {
    result = windows::HandOver(sock, home.path() / "room.chat");
    done = true;
    loop.Post([] {});
  });
  ASSERT_TRUE(loop.RunUntil([&] { return done.load(); }, 10000));
  second.join();
  EXPECT_EQ(result, windows::HandOverResult::kDelivered);
  ASSERT_TRUE(loop.RunUntil([&] { return frame->serverViews().size() == 1; }, 5000));
  ServerView* view = frame->serverViews()[0];
  // A connection opened from a link file gets a WEB: entry built from the file's server and port.
  EXPECT_EQ(view->window().settings().connection_entry, "WEB:127.0.0.1:" + std::to_string(server.port()));
  // CHANNEL=linked is joined as #linked.
  EXPECT_TRUE(loop.RunUntil([&] { return FindView("#linked") != nullptr; }, 10000)) << "joined";
}

}  // namespace

// Menus need no server.
TEST(FrameMenus, ServerMenuOfThirtyShowsTwentyTwoAndRecentKeepsTwelve) {
  torva::testing::TempDir home;
  // One network with thirty servers.
  std::string ini = "[Networks]\r\nCount=1\r\n1=BigNet\r\n[BigNet]\r\nCount=30\r\n";
  for (int i = 1; i <= 30; ++i)
    ini += std::to_string(i) + "=irc" + std::to_string(i) + ".big.test;Server " + std::to_string(i) + "\r\n";
  home.Write("servers.ini", ini);
  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  qt::Desktop frame_desktop(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
  qt::MainWindow& frame = frame_desktop.frame();
  // No window exists yet, so each item of the window menu is disabled.
  for (QAction* a : frame.windowMenu()->actions()) EXPECT_FALSE(a->isEnabled()) << "no window yet";
  const auto networks = frame.serverMenu()->actions();
  ASSERT_EQ(networks.size(), 1);
  const auto items = networks[0]->menu()->actions();
  // 23 items: the first 22 servers plus "More...".
  ASSERT_EQ(items.size(), 23);
  EXPECT_EQ(items[21]->text(), "Server 22");
  EXPECT_EQ(items[22]->text(), "More...");
  // Thirteen channels are added to a menu that keeps twelve. #C1 is dropped, the names are
  // lower-cased, and the oldest kept entry comes first.
  for (int i = 1; i <= 13; ++i) frame.AddRecentChannel("#C" + std::to_string(i));
  const auto recent = frame.recentMenu()->actions();
  ASSERT_EQ(recent.size(), 12);
  EXPECT_EQ(recent[0]->text(), "#c2");
  EXPECT_EQ(recent[11]->text(), "#c13");
}

TEST(FrameSettingsInUse, TabsFollowTheSettingsWhichAreWrittenBackAtClose) {
  torva::testing::TempDir home;
  // A settings file that puts the tabs on top and hides the status bar.
  home.Write("vizerazo.ini", "[General]\r\nTabAlign=1\r\nTabOption=1\r\nhintbar=0\r\ndeskcolor=255\r\n");
  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  {
    qt::Desktop frame_desktop(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
    qt::MainWindow& frame = frame_desktop.frame();
    frame.show();
    EXPECT_EQ(frame.tabBar()->shape(), QTabBar::RoundedNorth);
    EXPECT_FALSE(frame.statusBar()->isVisible());
    // deskcolor 255 is 0x000000FF, whose low byte is red, so the desk background comes out as
    // (255, 0, 0).
    EXPECT_EQ(frame.mdiArea()->background().color(), QColor(255, 0, 0)) << "the desk colour, 0x00BBGGRR";
    frame.close();
  }
  const std::string written = home.Read("vizerazo.ini");
  EXPECT_NE(written.find("TabAlign=1\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("TabOption=1\r\n"), std::string::npos);
  // TabBlink was not in the file but is written at close with its default.
  EXPECT_NE(written.find("TabBlink=1\r\n"), std::string::npos) << "the default is written too";
}
