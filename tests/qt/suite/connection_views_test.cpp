// The desktop's views over a connection: a conversation window remembers its place in the
// window places file and opens there again, links clicked in a text view run their
// commands, and changed display options reach the open windows.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "qt/desktop.h"
#include "qt/main_window.h"
#include "qt/message_view.h"
#include "qt/qt_loop.h"
#include "qt/server_view.h"
#include "qt/text_view.h"
#include "support/temp_dir.h"

using namespace torva;

namespace {

// Builds a desktop over a fake resolver and socket layer, with its data directory in a temporary
// home, and opens one connection with nick "me". Members are destroyed in reverse order, so the
// desktop goes before the layer, resolver and loop it was built on.
class ConnectionViews : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop = std::make_unique<qt::Desktop>(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
    desktop->frame().resize(1000, 700);
    desktop->frame().show();
    irc::SessionSettings s;
    s.nick = "me";
    server = desktop->OpenConnection(std::move(s), false);
  }
  // Each view sits inside an MDI sub-window, which is the view's parent widget.
  QMdiSubWindow* SubOf(QWidget* view) { return qobject_cast<QMdiSubWindow*>(view->parentWidget()); }

  torva::testing::TempDir home;
  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  std::unique_ptr<qt::Desktop> desktop;
  qt::ServerView* server = nullptr;
};

TEST_F(ConnectionViews, AChannelWindowOpensWhereItWasLastClosed) {
  qt::MessageView* room = desktop->OpenMessageWindow(*server, "#room", windows::WindowKind::kChannel);
  ASSERT_NE(room, nullptr);
  // The sub-window is put in its normal state first, so the geometry set next is its own rather
  // than a maximised one.
  SubOf(room)->showNormal();
  SubOf(room)->setGeometry(30, 40, 420, 310);
  SubOf(room)->close();
  // Closing the window writes its place to zidavara.ini in the home directory, as a section named
  // after the channel with CRLF-ended lines.
  const std::string places = home.Read("zidavara.ini");
  EXPECT_NE(places.find("[#room]\r\nx=30\r\ny=40\r\nw=420\r\nh=310\r\n"), std::string::npos) << places;

  qt::MessageView* again = desktop->OpenMessageWindow(*server, "#room", windows::WindowKind::kChannel);
  ASSERT_NE(again, nullptr);
  // Reopening the same channel takes back exactly the saved rectangle.
  EXPECT_EQ(SubOf(again)->geometry(), QRect(30, 40, 420, 310));
}

TEST_F(ConnectionViews, ALinkClickedInAConversationRunsItsPrefixCommands) {
  qt::MessageView* room = desktop->OpenMessageWindow(*server, "#room", windows::WindowKind::kChannel);
  ASSERT_TRUE(room->text().scroller().OnURLClick);
  std::string link = "www.example.org/notes.txt";
  // $urlclicked expands to the whole link and $urlhost to its host. /write puts the line, ended by
  // CRLF, into a file in the home directory.
  const std::vector<std::string> commands = {"/write clicked.txt $urlclicked in $urlhost"};
  room->text().scroller().OnURLClick(room->text().scroller(), link, &commands);
  EXPECT_EQ(home.Read("clicked.txt"), "www.example.org/notes.txt in www.example.org\r\n");
}

TEST_F(ConnectionViews, ChangedDisplayOptionsReachOpenWindows) {
  qt::MessageView* room = desktop->OpenMessageWindow(*server, "#room", windows::WindowKind::kChannel);
  EXPECT_FALSE(room->membersLeft());
  auto& options = server->window().settings().options;
  options.left_nick_list = true;
  options.show_member_count = false;
  // The options are changed in place and then announced. After the announcement the open channel
  // window has its member list on the left and its member count hidden.
  server->connection()->live_options().DisplayChanged();
  EXPECT_TRUE(room->membersLeft());
  EXPECT_FALSE(room->memberCount()->isVisibleTo(room));
}

}  // namespace
