// The channel window's desktop controls against a real ngircd: input line history and nick
// completion, the member list's actions, the ban list and mode dialogs, and the server
// window's channel-list pane filled from LIST.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "frame_fixture.h"
#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "qt/ban_list_dialog.h"
#include "qt/channel_list_pane.h"
#include "qt/main_window.h"
#include "qt/message_view.h"
#include "qt/mode_dialog.h"
#include "qt/qt_loop.h"
#include "qt/server_view.h"
#include "support/net_peer.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"

using namespace torva;
using torva::qt::MainWindow;
using torva::qt::MessageView;
using torva::qt::ServerView;

namespace {

using torva::testing::Peer;

void Press(QWidget* w, int key) {
  // Only a key press is sent, without a release. sendEvent delivers it synchronously, so the
  // result can be checked on the next line.
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
}

void Type(QLineEdit* input, const QString& text) {
  // Setting the text and emitting returnPressed acts like pressing Enter without any key event.
  input->setText(text);
  emit input->returnPressed();
}

// Returns the first row whose text matches exactly, or -1. Entries carry mode prefixes, so "bob"
// does not match "@bob".
int Row(QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text) return i;
  return -1;
}

class ChannelViewTest : public torva::testing::FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    // If the base fixture failed, there is no server to connect to, so setup stops here.
    if (HasFatalFailure()) return;
    alice = Connect("alice", "#room");
    ASSERT_TRUE(loop.RunUntil([&] { return (room = FindView("#room")) != nullptr; }, 10000));
    bob = std::make_unique<Peer>(loop, server.port(), "bob");
    bob->Send("JOIN #room\r\n");
    // Setup waits until both alice and bob are listed, so every test starts with a two-member
    // channel.
    ASSERT_TRUE(loop.RunUntil([&] { return room->memberList()->count() == 2; }, 10000));
  }
  void TearDown() override {
    // bob, built on the fixture's loop, is released before the fixture tears down.
    bob.reset();
    FrameFixture::TearDown();
  }
  void SelectOnly(const QString& display) {
    QListWidget* list = room->memberList();
    // Clearing the selection first makes each member action apply to one member only.
    list->clearSelection();
    const int row = Row(list, display);
    ASSERT_GE(row, 0) << display.toStdString();
    list->item(row)->setSelected(true);
  }
  QAction* MenuAction(const QString& caption) {
    for (QAction* a : room->memberMenu()->actions())
      if (a->text() == caption) return a;
    // Returns null when no action has that caption.
    return nullptr;
  }

  ServerView* alice = nullptr;
  MessageView* room = nullptr;
  std::unique_ptr<Peer> bob;
};

TEST_F(ChannelViewTest, HistoryAndNickCompletionInBothInputLines) {
  QLineEdit* in = room->input();
  Type(in, "first line");
  Type(in, "second line");
  // Waiting until bob receives the second line shows both lines were sent and recorded before
  // browsing starts.
  ASSERT_TRUE(bob->WaitFor("PRIVMSG #room :second line\r\n"));
  Press(in, Qt::Key_Up);
  EXPECT_EQ(in->text(), "second line");
  Press(in, Qt::Key_Up);
  EXPECT_EQ(in->text(), "first line");
  Press(in, Qt::Key_Down);
  EXPECT_EQ(in->text(), "") << "Down leaves the history";
  Press(in, Qt::Key_Up);
  EXPECT_EQ(in->text(), "second line") << "browsing starts again at the newest";

  in->setText("hello BO");
  // Completion matches "BO" against "bob" without regard to case and adds a trailing space.
  Press(in, Qt::Key_Tab);
  EXPECT_EQ(in->text(), "hello bob ");
  // The focus check also passes when the frame is not the active window, since focus may not be
  // granted then.
  EXPECT_TRUE(in->hasFocus() || !frame->isActiveWindow()) << "Tab does not move the focus";
  in->setText("hello zed");
  Press(in, Qt::Key_Tab);
  EXPECT_EQ(in->text(), "hello zed") << "no member matches";

  // The server window browses the lines typed there.
  QLineEdit* sin = alice->input();
  Type(sin, "/whois bob");
  Type(sin, "/version");
  Press(sin, Qt::Key_Up);
  EXPECT_EQ(sin->text(), "/version");
  Press(sin, Qt::Key_Up);
  EXPECT_EQ(sin->text(), "/whois bob");
  Press(sin, Qt::Key_Down);
  EXPECT_EQ(sin->text(), "");
}

TEST_F(ChannelViewTest, MemberActionsSendTheirLinesForTheSelectedMember) {
  // Each step waits for the member list to show its effect: the next action reads it.
  const struct {
    const char* action;
    const char* sent;
    const char* shown;  // bob's entry afterwards
  } kSteps[] = {
      {"toggleOps", "MODE #room +o bob", "@bob"}, {"toggleVoice", "MODE #room +v bob", "@bob+"},
      {"toggleOps", "MODE #room -o bob", "bob+"}, {"toggleVoice", "MODE #room -v bob", "bob"},
      {"toggleOps", "MODE #room +o bob", "@bob"},
  };
  // current follows bob's entry as shown, because selection matches the exact text. For example,
  // after +o then +v the entry reads "@bob+", and toggleOps then sends -o.
  QString current = "bob";
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.action);
    SelectOnly(current);
    // The action is found by its object name, not by its caption.
    QAction* a = room->memberMenu()->findChild<QAction*>(step.action);
    ASSERT_NE(a, nullptr);
    a->trigger();
    EXPECT_TRUE(bob->WaitFor(step.sent));
    current = step.shown;
    // The next toggle reads bob's current state, so each step waits until the list shows the new
    // prefix.
    EXPECT_TRUE(loop.RunUntil([&] { return Row(room->memberList(), current) >= 0; }, 10000));
  }
  SelectOnly("@bob");
  MenuAction("Query")->trigger();
  EXPECT_NE(FindView("bob"), nullptr);
  SelectOnly("@bob");
  MenuAction("Ban")->trigger();  // bob's address is looked up first
  EXPECT_TRUE(bob->WaitFor("MODE #room +b "));
  SelectOnly("@bob");
  MenuAction("Kick")->trigger();
  EXPECT_TRUE(bob->WaitFor("KICK #room bob"));
  // After the kick only alice remains in the list.
  EXPECT_TRUE(loop.RunUntil([&] { return room->memberList()->count() == 1; }, 10000));
}

TEST_F(ChannelViewTest, BanListDialogSplitsEntriesAtTabsAndUnbans) {
  Type(room->input(), "/mode #room +b *!*@bad.example");
  ASSERT_TRUE(bob->WaitFor("+b *!*@bad.example"));
  // The dialog appears only once the server's reply has arrived, hence the wait below.
  room->RequestBanList();
  ASSERT_TRUE(loop.RunUntil([&] { return room->banList() != nullptr; }, 10000));
  QTreeWidget* tree = room->banList()->tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  const QTreeWidgetItem* row = tree->topLevelItem(0);
  EXPECT_EQ(row->text(0), "*!*@bad.example");
  EXPECT_TRUE(row->text(1).startsWith("alice")) << row->text(1).toStdString();
  // The time column keeps its spaces, which shows entries are split only at tabs.
  EXPECT_TRUE(row->text(2).contains(' ')) << "the time keeps its spaces: " << row->text(2).toStdString();

  tree->topLevelItem(0)->setSelected(true);
  room->banList()->unbanButton()->click();
  EXPECT_TRUE(bob->WaitFor("MODE #room -b *!*@bad.example"));
  EXPECT_EQ(tree->topLevelItemCount(), 0);

  // Directly fed entries: fields at tabs only; an empty list opens no dialog.
  room->banList()->close();
  // The second entry has no tabs, so it fills only the mask column and leaves the others empty.
  room->ShowBanList({"x!*@*\tsomeone!u@h\tSat Dec 12 10:00:00 2026 (GMT)", "y!*@*"});
  ASSERT_NE(room->banList(), nullptr);
  tree = room->banList()->tree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(1), "someone!u@h");
  EXPECT_EQ(tree->topLevelItem(0)->text(2), "Sat Dec 12 10:00:00 2026 (GMT)");
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "y!*@*");
  EXPECT_EQ(tree->topLevelItem(1)->text(1), "");
  room->banList()->close();
  // Closing the dialog is not immediate, so the test waits until banList() is null before feeding
  // an empty list.
  ASSERT_TRUE(loop.RunUntil([&] { return room->banList() == nullptr; }, 5000));
  room->ShowBanList({});
  EXPECT_EQ(room->banList(), nullptr);
}

TEST_F(ChannelViewTest, ModeDialogAppliesItsBoxesAndTopic) {
  room->OpenModeDialog();
  qt::ModeDialog* dialog = room->modeDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->box('m')->setChecked(true);
  dialog->keyEdit()->setText("sesame");
  // The key text is filled in before its box is ticked.
  dialog->box('k')->setChecked(true);
  dialog->topicEdit()->setText("new topic");
  dialog->accept();
  EXPECT_TRUE(bob->WaitFor("TOPIC #room :new topic"));
  const auto& modes = room->window()->modes();
  // The modes are read from the window's state as the server reports it, so the test waits for
  // them to arrive.
  EXPECT_TRUE(loop.RunUntil([&] { return modes.m && modes.k && modes.key == "sesame"; }, 10000));

  // Unticking the key box takes the key away again (the server wants the key for that).
  room->OpenModeDialog();
  dialog = room->modeDialog();
  // The reopened dialog is prefilled from the current modes, key and topic.
  EXPECT_TRUE(dialog->box('m')->isChecked());
  EXPECT_EQ(dialog->keyEdit()->text(), "sesame");
  EXPECT_EQ(dialog->topicEdit()->text(), "new topic");
  dialog->box('k')->setChecked(false);
  dialog->box('m')->setChecked(false);
  dialog->accept();
  EXPECT_TRUE(loop.RunUntil([&] { return !modes.m && !modes.k && modes.key.empty(); }, 10000));
}

TEST_F(ChannelViewTest, ChannelListPaneFillsFromListAndJoinsOnDoubleClick) {
  // bob makes a second channel with a topic, so the list has at least two rows.
  bob->Send("JOIN #other\r\nTOPIC #other :the other room\r\n");
  ASSERT_TRUE(bob->WaitFor("TOPIC #other"));
  qt::ChannelListPane* pane = alice->channelList();
  EXPECT_FALSE(pane->isVisible());
  // The server window is shrunk so the pane's share of a small window can be checked.
  alice->parentWidget()->resize(500, 320);  // a tiled server window
  Type(alice->input(), "/list");
  QTreeWidget* tree = pane->tree();
  // The server's own "&" channels come last.
  ASSERT_TRUE(loop.RunUntil([&] { return alice->dispatcher().channel_list().sortable(); }, 10000)) << "the list ended";
  EXPECT_TRUE(pane->isVisible());
  // The server text keeps the larger share of the window, however wide the list is.
  EXPECT_GT(alice->text().height(), pane->height());
  EXPECT_GE(pane->height(), 80);
  // The tree shows exactly the items the dispatcher collected from LIST.
  ASSERT_EQ(static_cast<std::size_t>(tree->topLevelItemCount()), alice->dispatcher().channel_list().items().size());
  ASSERT_GE(tree->topLevelItemCount(), 2);
  // The rows are sorted by name, with member counts 1 for #other and 2 for #room.
  EXPECT_EQ(pane->ChannelAt(0), "#other") << "sorted by channel";
  EXPECT_EQ(tree->topLevelItem(0)->text(1), "1");
  EXPECT_EQ(tree->topLevelItem(0)->text(2), "the other room");
  EXPECT_EQ(pane->ChannelAt(1), "#room");
  EXPECT_EQ(tree->topLevelItem(1)->text(1), "2");

  emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
  // bob sees alice's JOIN because he is in #other.
  EXPECT_TRUE(bob->WaitFor(" JOIN :#other"));
  EXPECT_TRUE(loop.RunUntil([&] { return FindView("#other") != nullptr; }, 10000));
}

}  // namespace
