// A DCC chat on the desktop, offscreen: its window with the "DCC-" tab, lines from the
// peer, typed lines going over the chat, and closing the window ending the chat.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>

#include "frame_fixture.h"
#include "text/cp874.h"
#include "windows/connection.h"
#include "windows/dcc_chat.h"

namespace torva::testing {
namespace {

using namespace torva::text::literals;

class DccChatView : public FrameFixture {
 protected:
  bool TabShown(const QString& text) const {
    for (int i = 0; i < frame->tabBar()->count(); ++i)
      if (frame->tabBar()->tabText(i) == text) return true;
    return false;
  }
};

TEST_F(DccChatView, AChatWindowShowsThePeerAndSendsWhatIsTyped) {
  desktop->connections().services().sockets = &layer;  // file transfers and chats
  qt::ServerView* server_view = Connect("me", "");
  ASSERT_TRUE(loop.RunUntil([&] { return server_view->window().logged_in(); }, 10000));
  windows::Connection* connection = server_view->connection();
  ASSERT_NE(connection->chats(), nullptr);

  connection->TypeServerInput("/DCC CHAT bob");
  qt::MessageView* view = FindView("bob");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(TabShown("DCC-bob"));
  auto* chat = dynamic_cast<windows::DccChat*>(view->window()->chat());
  ASSERT_NE(chat, nullptr);

  // The peer is a plain socket: a short ticker makes the waits look at it again.
  const auto ticker = loop.AddTimer(5, true, [] {});
  PlainFd peer = PlainConnect(chat->listening_port());
  ASSERT_TRUE(loop.RunUntil([&] { return chat->state() == windows::DccChat::State::kConnected; }, 5000));
  EXPECT_EQ(view->parentWidget()->windowTitle(), "DCC-bob [*@127.0.0.1]");

  ASSERT_EQ(PlainWrite(peer.get(), "hello from bob\r\n"), 16u);
  EXPECT_TRUE(loop.RunUntil([&] { return Shows(view->text(), "<bob> hello from bob"); }, 5000));

  view->input()->setText("typed in the chat");
  emit view->input()->returnPressed();
  std::string got;
  EXPECT_TRUE(loop.RunUntil(
      [&] {
        PlainRead(peer.get(), got);
        return got == "typed in the chat\r\n";
      },
      5000))
      << got;
  EXPECT_TRUE(Shows(view->text(), "<me> typed in the chat"));

  // Closing the window ends the chat: the peer sees the end, the server window says so.
  view->parentWidget()->close();
  EXPECT_TRUE(loop.RunUntil([&] { return !PlainRead(peer.get(), got); }, 5000));
  EXPECT_TRUE(loop.RunUntil([&] { return FindView("bob") == nullptr; }, 5000));
  EXPECT_FALSE(TabShown("DCC-bob"));
  EXPECT_TRUE(Shows(server_view->text(), "ยุติการเชื่อมต่อ"_cp874));
  loop.CancelTimer(ticker);
}

}  // namespace
}  // namespace torva::testing
