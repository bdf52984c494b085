// The member list's menu and the input line's formatting codes against a real ngircd:
// CTCP queries to the selected members, address lookups, a double click opening a query,
// and Ctrl+B and friends putting their codes in.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

#include <memory>
#include <string>

#include "frame_fixture.h"
#include "qt/format_input.h"
#include "qt/message_view.h"
#include "qt/qt_text.h"
#include "qt/server_view.h"
#include "qt/text_view.h"

using namespace torva;
using torva::qt::MessageView;
using torva::testing::FindAction;
using torva::testing::Peer;

namespace {

using torva::testing::Shows;

void Select(QListWidget* list, std::initializer_list<const char*> displays) {
  list->clearSelection();
  for (const char* d : displays)
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == d) list->item(i)->setSelected(true);
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers mods) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
}

class MemberMenuTest : public torva::testing::FrameFixture {};

TEST_F(MemberMenuTest, CtcpLookupAndQueryFromTheMemberList) {
  // Bob made the channel before alice came: the names list gives no address for him.
  Peer bob(loop, server.port(), "bob");
  bob.Send("JOIN #room\r\n");
  ASSERT_TRUE(bob.WaitFor(" 366 "));
  qt::ServerView* alice = Connect("alice", "#room");
  MessageView* room = WaitForMembers("#room", 2);
  ASSERT_NE(room, nullptr);
  Peer carol(loop, server.port(), "carol");
  carol.Send("JOIN #room\r\n");
  ASSERT_TRUE(loop.RunUntil([&] { return room->memberList()->count() == 3; }, 10000));

  Select(room->memberList(), {"@bob", "carol"});
  FindAction(room->memberMenu(), "Version")->trigger();
  EXPECT_TRUE(bob.WaitFor("PRIVMSG bob :\x01VERSION\x01\r\n"));
  EXPECT_TRUE(carol.WaitFor("PRIVMSG carol :\x01VERSION\x01\r\n"));

  FindAction(room->memberMenu(), "Lookup address")->trigger();
  EXPECT_TRUE(Shows(alice->text(), "No user info registered for bob"));
  EXPECT_FALSE(Shows(alice->text(), "No user info registered for carol")) << "carol's address came with her JOIN";

  // A double click opens the first selected member's private window.
  Select(room->memberList(), {"carol"});
  emit room->memberList()->itemDoubleClicked(room->memberList()->selectedItems().value(0));
  EXPECT_NE(FindView("carol"), nullptr);
}

TEST(FormatInput, CodesGoInAtTheCaretOrAroundTheSelectionAndChecksClear) {
  QLineEdit edit;
  qt::FormatInput format(&edit);
  edit.setText("hello world");
  edit.setCursorPosition(5);
  Key(&edit, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), QString("hello") + QChar(2) + " world");
  EXPECT_TRUE(format.bold()->isChecked());
  edit.setSelection(7, 5);  // "world"
  Key(&edit, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), QString("hello") + QChar(2) + " " + QChar(31) + "world" + QChar(31));
  EXPECT_TRUE(format.underlined()->isChecked());
  Key(&edit, Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(edit.text().endsWith(QChar(3)));
  // The menu items do the same; Enter clears the marks.
  QMenu* menu = format.MakeMenu(&edit);
  FindAction(menu, "Colour off")->trigger();
  EXPECT_TRUE(edit.text().endsWith(QString(QChar(3)) + QChar(4)));
  format.ClearChecks();
  EXPECT_FALSE(format.bold()->isChecked());
  EXPECT_FALSE(format.underlined()->isChecked());
  FindAction(menu, "Bold")->trigger();
  EXPECT_TRUE(format.bold()->isChecked());
  EXPECT_TRUE(edit.text().endsWith(QChar(2)));
}

}  // namespace
