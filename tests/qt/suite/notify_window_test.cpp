// The desktop's notify window offscreen: opened from the Tools menu, its tree follows
// another user coming and going on a real server, its menu is enabled by what is
// selected and runs on the node's connection, and its editor changes the list.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "frame_fixture.h"
#include "qt/notify_window.h"
#include "qt/qt_text.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::qt {
namespace {

using namespace text::literals;
using torva::testing::FindAction;
using torva::testing::Peer;
using torva::testing::Shows;

// The tree as "NETWORK: nick nick" per top-level node.
QStringList Tree(QTreeWidget* tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = tree->topLevelItem(i);
    QString line = top->text(0) + ":";
    for (int j = 0; j < top->childCount(); ++j) line += " " + top->child(j)->text(0);
    out << line;
  }
  return out;
}

class NotifyDesktop : public torva::testing::FrameFixture {};

TEST_F(NotifyDesktop, TheTreeFollowsWhoIsOnAndItsMenuActsOnTheNick) {
  QAction* item = frame->FindMenuItem("notifyWindow");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), FromCp874("แจ้งเตือน&รายการเพื่อนๆ..."_cp874));
  item->trigger();
  NotifyTreeWindow* window = frame->notifyWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), FromCp874("แจ้งเตือน"_cp874));
  item->trigger();  // asked again: the same window
  EXPECT_EQ(frame->notifyWindow(), window);

  irc::SessionSettings s;
  s.connection_entry = "Test:127.0.0.1:" + std::to_string(server.port());
  s.nick = "watcher";
  s.options.enable_notify = true;
  s.options.notify_list = {"buddy"};
  ServerView* view = desktop->OpenConnection(std::move(s), true);
  // The frame's ticker, fast.
  const auto ticker = loop.AddTimer(5, true, [this] { frame->Tick(); });
  ASSERT_TRUE(loop.RunUntil([&] { return Tree(window->tree()) == QStringList{"TEST:"}; }, 10000));
  Peer buddy(loop, server.port(), "buddy");
  ASSERT_TRUE(loop.RunUntil([&] { return Tree(window->tree()) == QStringList{"TEST: buddy"}; }, 10000));
  EXPECT_TRUE(Shows(view->text(), text::Cat({"buddy", " มาใน IRC "_cp874})));

  // With the network selected only Query is on.
  window->tree()->setCurrentItem(window->tree()->topLevelItem(0));
  QMenu* menu = window->BuildMenu();
  EXPECT_TRUE(FindAction(menu, FromCp874("กระซิบ"_cp874))->isEnabled());
  EXPECT_FALSE(FindAction(menu, FromCp874("คือใคร"_cp874))->isEnabled());
  EXPECT_FALSE(FindAction(menu, FromCp874("ปรับปรุง"_cp874))->isEnabled());
  delete menu;
  window->tree()->setCurrentItem(window->tree()->topLevelItem(0)->child(0));
  menu = window->BuildMenu();
  QAction* version = FindAction(menu, FromCp874("เวอร์ชั่นลูกข่าย"_cp874));
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(version->isEnabled());
  version->trigger();
  delete menu;
  ASSERT_TRUE(buddy.WaitFor("PRIVMSG buddy :\x01VERSION\x01"));

  // The editor adds an entry to the node's connection.
  window->editor_hook = [](NotifyListDialog& d) {
    d.nickEdit()->setText("pal");
    d.whoisBox()->setChecked(true);
    d.addButton()->click();
    d.nickEdit()->setText("bad nick");
    d.addButton()->click();
    EXPECT_FALSE(d.errorLabel()->text().isEmpty());
    d.accept();
  };
  ASSERT_NE(window->OpenEditor(), nullptr);
  EXPECT_EQ(view->window().settings().options.notify_list, (std::vector<std::string>{"buddy", "?pal"}));

  buddy.Send("QUIT :bye\r\n");
  ASSERT_TRUE(loop.RunUntil([&] { return Tree(window->tree()) == QStringList{"TEST:"}; }, 10000));
  EXPECT_TRUE(Shows(view->text(), text::Cat({"buddy", " ออกไปจาก IRC"_cp874})));
  loop.CancelTimer(ticker);

  // Closing destroys the window and the core's with it.
  window->close();
  ASSERT_TRUE(loop.RunUntil([&] { return frame->notifyWindow() == nullptr; }, 5000));
  EXPECT_EQ(desktop->connections().notify_window(), nullptr);
}

}  // namespace
}  // namespace torva::qt
