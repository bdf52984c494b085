// The desktop frame offscreen against a real ngircd: connecting, joining, another
// client's line in the text view, tabs marked on activity and cleared on activation, a
// link file handed over by a second start, and the menus built from the settings files.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>

#include <memory>
#include <string>
#include <thread>

#include "config/options.h"
#include "config/profile.h"
#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/zelq_socket.h"
#include "qt/connect_dialog.h"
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

// Another user, on a plain socket watched by the loop.
class OtherClient {
 public:
  OtherClient(net::EventLoop& loop, std::uint16_t port, std::string nick) : loop_(loop) {
    fd_ = torva::testing::PlainConnect(port);
    watch_ = loop_.Watch(fd_.get(), net::kIoRead, [this](unsigned) {
      if (!torva::testing::PlainRead(fd_.get(), in_)) loop_.SetEvents(watch_, 0);
      Pong();
    });
    EXPECT_TRUE(loop_.RunUntil([&] { return torva::testing::PlainConnected(fd_.get()); }, 5000));
    Send("NICK " + nick + "\r\nUSER " + nick + " 0 * :Other user\r\n");
    EXPECT_TRUE(WaitFor(" 001 "));
  }
  ~OtherClient() { loop_.Unwatch(watch_); }
  void Send(const std::string& s) { ASSERT_EQ(torva::testing::PlainWrite(fd_.get(), s), s.size()); }
  bool WaitFor(const std::string& needle) {
    return loop_.RunUntil([&] { return in_.find(needle) != std::string::npos; }, 10000);
  }

 private:
  void Pong() {
    const auto at = in_.find("PING ");
    if (at != std::string::npos && (at == 0 || in_[at - 1] == '\n')) {
      Send("PONG " + in_.substr(at + 5, in_.find('\n', at) - at - 5) + "\n");
      in_.erase(at, 4);
    }
  }
  net::EventLoop& loop_;
  torva::testing::PlainFd fd_;
  net::EventLoop::WatchId watch_ = 0;
  std::string in_;
};

bool ViewShows(ServerView& view, std::string_view needle) {
  auto& s = view.text().scroller();
  for (int i = 0; i < s.TextCount(); ++i)
    if (s.Text(i).find(needle) != std::string_view::npos) return true;
  return false;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!torva::testing::NgircdServer::Available()) GTEST_SKIP() << "ngircd is not installed";
    ASSERT_TRUE(server.running()) << server.error();
    frame = std::make_unique<MainWindow>(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
    frame->resize(1200, 800);
    frame->show();
  }
  void TearDown() override { frame.reset(); }

  ServerView* Connect(const std::string& nick, const std::string& channel) {
    irc::SessionSettings s;
    s.ConnectionEntry = "Test:127.0.0.1:" + std::to_string(server.port());
    s.Nick = nick;
    s.AlternateNick = nick + "_";
    ServerView* view = frame->OpenConnection(std::move(s), false);
    if (!channel.empty()) view->window().rejoin_list().push_back(channel);
    view->window().ConnectBtnClick();
    return view;
  }
  bool WaitShows(ServerView* view, std::string_view needle) {
    return loop.RunUntil([&] { return ViewShows(*view, needle); }, 10000);
  }

  torva::testing::TempDir home;
  torva::testing::NgircdServer server;
  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  std::unique_ptr<MainWindow> frame;
};

TEST_F(FrameTest, JoinsAndShowsAnotherClientsThaiLine) {
  ServerView* alice = Connect("alice", "#room");
  ASSERT_TRUE(WaitShows(alice, "366 alice")) << "joined after connecting";
  ASSERT_EQ(frame->tabBar()->count(), 1);
  EXPECT_TRUE(frame->tabBar()->tabText(0).contains("alice"));

  OtherClient bob(loop, server.port(), "bob");
  bob.Send("JOIN #room\r\nPRIVMSG #room :" + std::string("สวัสดี alice"_cp874) + "\r\n");
  // (the channel name is marked as a link in the row)
  EXPECT_TRUE(WaitShows(alice, "สวัสดี alice"_cp874));

  // What alice types goes to the server.
  alice->input()->setText(QString::fromUtf8("/PRIVMSG #room :ไทย hello"));
  emit alice->input()->returnPressed();
  EXPECT_TRUE(bob.WaitFor("PRIVMSG #room :" + std::string("ไทย hello"_cp874)));
}

TEST_F(FrameTest, ActivityMarksAnInactiveTabAndActivationClearsIt) {
  ServerView* alice = Connect("alice", "");
  ASSERT_TRUE(WaitShows(alice, " 001 alice"));
  ServerView* carol = Connect("carol", "");
  ASSERT_TRUE(WaitShows(carol, " 001 carol"));
  ASSERT_EQ(frame->tabBar()->count(), 2);
  ASSERT_EQ(frame->ActiveTabWindow(), carol) << "the newest window is active";
  EXPECT_FALSE(frame->tabs().tabs()[0].attention);

  OtherClient bob(loop, server.port(), "bob");
  bob.Send("PRIVMSG alice :are you there?\r\n");
  ASSERT_TRUE(WaitShows(alice, "are you there?"));
  EXPECT_TRUE(frame->tabs().tabs()[0].attention);
  if (frame->tabs().tabs()[0].color_state == 0) frame->Tick();  // caught in the blink's off phase
  EXPECT_EQ(frame->tabBar()->tabTextColor(0), QColor(Qt::red));
  EXPECT_FALSE(frame->tabs().tabs()[1].attention);

  frame->tabBar()->setCurrentIndex(0);  // the user picks the tab
  EXPECT_EQ(frame->ActiveTabWindow(), alice);
  EXPECT_FALSE(frame->tabs().tabs()[0].attention);
  EXPECT_NE(frame->tabBar()->tabTextColor(0), QColor(Qt::red));

  // Closing a window takes its tab away.
  frame->mdiArea()->subWindowList()[1]->close();
  EXPECT_TRUE(loop.RunUntil([&] { return frame->tabBar()->count() == 1; }, 5000));
}

TEST_F(FrameTest, AChannelWindowShowsItsConversationAndPartsWhenClosed) {
  ServerView* alice = Connect("alice", "#room");
  ASSERT_TRUE(WaitShows(alice, "366 alice"));
  OtherClient bob(loop, server.port(), "bob");
  bob.Send("JOIN #room\r\n");
  ASSERT_TRUE(bob.WaitFor("366 bob"));

  qt::MessageView* room = frame->OpenMessageWindow(*alice, "#room", windows::WindowKind::kChannel);
  windows::TMessageWindow* w = room->window();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(frame->tabBar()->count(), 2);
  w->SetMembers({"@alice", "bob"});
  w->HandleChannelEvent(windows::kCodeJoin, "carol", "#room", "carol@example.test");
  ASSERT_EQ(room->memberList()->count(), 3);
  EXPECT_FALSE(room->memberCount()->text().isEmpty());
  w->SetTopic("หัวข้อของห้อง"_cp874);
  QMdiSubWindow* room_sub = frame->mdiArea()->subWindowList(QMdiArea::CreationOrder)[1];
  EXPECT_TRUE(room_sub->windowTitle().contains(QString::fromUtf8("หัวข้อของห้อง"))) << "the caption has the topic";

  // A line while the server window is the active one marks the channel's tab.
  frame->tabBar()->setCurrentIndex(0);
  w->ShowMessageLine(windows::kCodePrivmsg, "bob", "สวัสดีทุกคน"_cp874, "bob@example.test");
  auto& rows = room->text().scroller();
  bool shown = false;
  for (int i = 0; i < rows.TextCount(); ++i) shown |= rows.Text(i).find("สวัสดีทุกคน"_cp874) != std::string_view::npos;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(frame->tabs().tabs()[1].attention);
  frame->tabBar()->setCurrentIndex(1);
  EXPECT_FALSE(frame->tabs().tabs()[1].attention);

  // Closing the window leaves the channel.
  room_sub->close();
  EXPECT_TRUE(loop.RunUntil([&] { return frame->tabBar()->count() == 1; }, 5000));
  EXPECT_TRUE(alice->window().windows().empty());
  EXPECT_TRUE(bob.WaitFor("PART #room"));
}

TEST_F(FrameTest, StartUpOpensTheConnectionsOfAutoconnOnce) {
  const platform::DataDir data(home.path());
  config::ProfileUser user;
  user.Nick1 = "auto";
  user.NetworkPref = "Test";
  user.ServerPref = "127.0.0.1:" + std::to_string(server.port());
  user.AutoConnect = true;
  ASSERT_TRUE(config::WriteProfileUser(config::ProfilePath("first.ini", data), user));
  user.Nick1 = "manual";
  user.AutoConnect = false;  // opened, not connected
  ASSERT_TRUE(config::WriteProfileUser(config::ProfilePath("second.ini", data), user));
  home.Write("autoconn.irc", "first.ini\r\nsecond.ini, a comment\r\n");
  frame->DeferredStartup(std::nullopt);
  ASSERT_EQ(frame->serverViews().size(), 2u);
  EXPECT_TRUE(WaitShows(frame->serverViews()[0], " 001 auto"));
  EXPECT_FALSE(frame->serverViews()[1]->window().connecting() || frame->serverViews()[1]->window().connected());
  frame->DeferredStartup(std::nullopt);  // once only
  EXPECT_EQ(frame->serverViews().size(), 2u);
}

TEST_F(FrameTest, ASecondStartHandsALinkFileOver) {
  // The user's default profile names who connects.
  config::ProfileUser user;
  user.Nick1 = "linker";
  ASSERT_TRUE(config::WriteProfileUser(config::DefaultProfilePath(platform::DataDir(home.path())), user));
  windows::InstanceServer instance(loop, [&](std::filesystem::path f) { frame->OpenLinkFile(f); });
  const auto sock = home.path() / "run" / "instance";
  ASSERT_TRUE(instance.Listen(sock));
  home.Write("room.chat", "[Link]\r\nSERVER=127.0.0.1\r\nPORT=" + std::to_string(server.port()) +
                              "\r\nCHANNEL=linked\r\nTITLE=Linked room\r\n");
  std::atomic<bool> done{false};
  windows::HandOverResult result{};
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
  EXPECT_EQ(view->window().settings().ConnectionEntry, "WEB:127.0.0.1:" + std::to_string(server.port()));
  EXPECT_TRUE(WaitShows(view, "366 ")) << "joined";
}

}  // namespace

// Menus need no server.
TEST(FrameMenus, ServerMenuOfThirtyShowsTwentyTwoAndRecentKeepsTwelve) {
  torva::testing::TempDir home;
  std::string ini = "[Networks]\r\nCount=1\r\n1=BigNet\r\n[BigNet]\r\nCount=30\r\n";
  for (int i = 1; i <= 30; ++i) ini += std::to_string(i) + "=irc" + std::to_string(i) + ".big.test;Server " + std::to_string(i) + "\r\n";
  home.Write("servers.ini", ini);
  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  MainWindow frame(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
  const auto networks = frame.serverMenu()->actions();
  ASSERT_EQ(networks.size(), 1);
  const auto items = networks[0]->menu()->actions();
  ASSERT_EQ(items.size(), 23);
  EXPECT_EQ(items[21]->text(), "Server 22");
  EXPECT_EQ(items[22]->text(), "More...");
  for (int i = 1; i <= 13; ++i) frame.AddRecentChannel("#C" + std::to_string(i));
  const auto recent = frame.recentMenu()->actions();
  ASSERT_EQ(recent.size(), 12);
  EXPECT_EQ(recent[0]->text(), "#c2");
  EXPECT_EQ(recent[11]->text(), "#c13");
}

TEST(FrameSettingsInUse, TabsFollowTheSettingsWhichAreWrittenBackAtClose) {
  torva::testing::TempDir home;
  home.Write("vizerazo.ini", "[General]\r\nTabAlign=1\r\nTabOption=1\r\nhintbar=0\r\n");
  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  {
    MainWindow frame(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
    frame.show();
    EXPECT_EQ(frame.tabBar()->shape(), QTabBar::RoundedNorth);
    EXPECT_FALSE(frame.statusBar()->isVisible());
    frame.close();
  }
  const std::string written = home.Read("vizerazo.ini");
  EXPECT_NE(written.find("TabAlign=1\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("TabOption=1\r\n"), std::string::npos);
  EXPECT_NE(written.find("TabBlink=1\r\n"), std::string::npos) << "the default is written too";
}

TEST(ConnectDialog, OkNeedsANickAndAServerAndTheEntriesComeBackAsProfileFields) {
  config::ProfileUser initial;
  initial.Nick1 = "somchai";
  qt::ConnectDialog dialog(initial);
  auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  EXPECT_FALSE(ok->isEnabled()) << "no server yet";
  dialog.serverEdit()->setText("Demo:irc.example.test:6667");
  EXPECT_TRUE(ok->isEnabled());
  dialog.nickEdit()->setText("  ");
  EXPECT_FALSE(ok->isEnabled());
  dialog.nickEdit()->setText(QString::fromUtf8("สมชาย"));
  dialog.channelEdit()->setText("#thai");
  const config::ProfileUser u = dialog.User();
  EXPECT_EQ(u.Nick1, "สมชาย"_cp874);
  EXPECT_EQ(u.NetworkPref, "Demo");
  EXPECT_EQ(u.ServerPref, "irc.example.test:6667");
  EXPECT_EQ(dialog.Channel(), "#thai");
}
