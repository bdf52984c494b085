// The conversation window's own controls against a real ngircd: the operator control
// panel (shown with operator status, captions following the selection, Toggle Ops and
// Toggle Voice) and the window menu (clear, font, header, member pane side, leave).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "qt/message_view.h"
#include "qt/qt_text.h"
#include "qt/server_view.h"
#include "qt/text_view.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::text::literals;
using torva::qt::MessageView;
using torva::testing::Peer;

namespace {

// Returns the row of the first item whose text equals the display string, or -1 when there is
// none.
int Row(QListWidget* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text) return i;
  return -1;
}

// Returns the first action with exactly this caption, or null. The callers trigger the result
// unchecked, so a changed caption crashes the test.
QAction* Action(QMenu* menu, const QString& caption) {
  for (QAction* a : menu->actions())
    if (a->text() == caption) return a;
  return nullptr;
}

class OpControlsTest : public torva::testing::FrameFixture {
 protected:
  // Stops when the base setup failed fatally. Otherwise it connects alice, enables the operator
  // panel in her settings, polls until the #room view exists, then waits for the three peers'
  // joins to make four members.
  void SetUp() override {
    FrameFixture::SetUp();
    if (HasFatalFailure()) return;
    alice = Connect("alice", "#room");
    alice->window().settings().options.use_op_control_panel = true;
    ASSERT_TRUE(loop.RunUntil([&] { return (room = FindView("#room")) != nullptr; }, 10000));
    for (const char* nick : {"bob", "carol", "dave"}) {
      peers.push_back(std::make_unique<Peer>(loop, server.port(), nick));
      peers.back()->Send("JOIN #room\r\n");
    }
    ASSERT_TRUE(loop.RunUntil([&] { return room->memberList()->count() == 4; }, 10000));
  }
  // The peers are dropped before the base teardown, so their connections close while the loop and
  // server still exist.
  void TearDown() override {
    peers.clear();
    FrameFixture::TearDown();
  }
  // Peers are indexed in join order: bob, carol, dave.
  Peer& bob() { return *peers[0]; }
  Peer& carol() { return *peers[1]; }
  // Emitting returnPressed sends the line as if Enter were pressed.
  void Type(const std::string& line) {
    room->input()->setText(QString::fromStdString(line));
    emit room->input()->returnPressed();
  }
  // Displays carry status marks as shown in these tests: a leading '@' for an operator and a
  // trailing '+' for voice, so "@dave+" has both.
  void WaitShown(const QString& display) {
    EXPECT_TRUE(loop.RunUntil([&] { return Row(room->memberList(), display) >= 0; }, 10000)) << display.toStdString();
  }
  // Selecting a display that is not listed is a fatal failure inside this helper.
  void Select(const std::vector<const char*>& displays) {
    QListWidget* list = room->memberList();
    list->clearSelection();
    for (const char* d : displays) {
      const int row = Row(list, d);
      ASSERT_GE(row, 0) << d;
      list->item(row)->setSelected(true);
    }
  }

  qt::ServerView* alice = nullptr;
  MessageView* room = nullptr;
  std::vector<std::unique_ptr<Peer>> peers;
};

TEST_F(OpControlsTest, PanelFollowsOperatorStatusAndItsCaptionsTheSelection) {
  QWidget* panel = room->opPanel();
  EXPECT_TRUE(panel->isVisibleTo(room)) << "alice made the channel: an operator from the names list on";
  // Bob, once an operator, takes her status and gives it back.
  Type("/mode #room +o bob");
  WaitShown("@bob");
  bob().Send("MODE #room -o alice\r\n");
  WaitShown("alice");
  EXPECT_FALSE(panel->isVisibleTo(room));
  bob().Send("MODE #room +o alice\r\n");
  WaitShown("@alice");
  EXPECT_TRUE(panel->isVisibleTo(room)) << "shown when the user gains operator status";
  Type("/mode #room +v carol");
  WaitShown("carol+");

  // Each case pairs a selection with the expected captions of the op and voice buttons.
  // All-operator, no-operator and mixed selections give different op captions, and likewise for
  // voice, with an empty selection falling back to the plain labels. The non-ASCII captions are
  // compared through FromCp874.
  const struct {
    std::vector<const char*> selected;
    std::string op, voice;
  } kCases[] = {
      {{}, "Operator", "Voice"},
      {{"@bob"}, std::string("ปลดออก  "_cp874), "Give Voice"},
      {{"dave"}, std::string("แต่งตั้ง"_cp874), "Give Voice"},
      {{"@bob", "dave"}, "Toggle Ops", "Give Voice"},
      {{"carol+"}, std::string("แต่งตั้ง"_cp874), "Take Voice"},
      {{"carol+", "dave"}, std::string("แต่งตั้ง"_cp874), "Toggle Voice"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.op + " / " + c.voice);
    Select(c.selected);
    EXPECT_EQ(room->opButton()->text(), qt::FromCp874(c.op));
    EXPECT_EQ(room->voiceButton()->text(), qt::FromCp874(c.voice));
    // Every button is enabled exactly when something is selected.
    const bool any = c.selected.size() > 0;
    for (QPushButton* b :
         {room->opButton(), room->voiceButton(), room->kickButton(), room->banButton(), room->kickBanButton()})
      EXPECT_EQ(b->isEnabled(), any) << b->text().toStdString();
    // The member menu's items carry the same captions and state.
    QAction* ops_item = room->memberMenu()->findChild<QAction*>("toggleOps");
    QAction* voice_item = room->memberMenu()->findChild<QAction*>("toggleVoice");
    ASSERT_NE(ops_item, nullptr);
    ASSERT_NE(voice_item, nullptr);
    EXPECT_EQ(ops_item->text(), qt::FromCp874(c.op));
    EXPECT_EQ(voice_item->text(), qt::FromCp874(c.voice));
    EXPECT_EQ(ops_item->isEnabled(), any);
    EXPECT_EQ(voice_item->isEnabled(), any);
  }
}

TEST_F(OpControlsTest, ToggleOpsAndToggleVoiceSendTakeAndGiveInSeparateLines) {
  Type("/mode #room +o bob");
  WaitShown("@bob");
  Select({"@bob", "carol", "dave"});
  EXPECT_EQ(room->opButton()->text(), "Toggle Ops");
  room->opButton()->click();
  // carol, being in the channel, sees the take and the give as separate MODE lines, take first.
  // The two gives are packed into one line as +oo.
  EXPECT_TRUE(carol().WaitFor("MODE #room -o bob\r\n"));
  EXPECT_TRUE(carol().WaitFor("MODE #room +oo carol dave\r\n"));
  WaitShown("@carol");
  WaitShown("@dave");
  WaitShown("bob");
  EXPECT_EQ(room->opButton()->text(), "Operator") << "the changed members left the selection";

  Type("/mode #room +v bob");
  WaitShown("bob+");
  // bob is voiced and dave is not, so toggling sends -v for bob and +v for dave.
  Select({"bob+", "@dave"});
  room->voiceButton()->click();
  EXPECT_TRUE(carol().WaitFor("MODE #room -v bob\r\n"));
  EXPECT_TRUE(carol().WaitFor("MODE #room +v dave\r\n"));
  WaitShown("@dave+");
}

TEST_F(OpControlsTest, WindowMenuClearsSetsTheFontMovesPanesAndLeaves) {
  QMenu* menu = room->windowMenu();
  // Eighty lines make the text taller than its client area, so there is room to scroll.
  for (int i = 0; i < 80; ++i) room->AddLine("\x14line " + std::to_string(i));
  auto& s = room->text().scroller();
  ASSERT_GT(s.MaxPosition(), s.ClientHeight());
  // Page Up in the input line scrolls the text by its height.
  const int end = s.VertScrollBar().position;
  QKeyEvent page(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
  QApplication::sendEvent(room->input(), &page);
  // Page Up moves by exactly one client height. For example, from 1200 with a 300-pixel height, it
  // moves to 900.
  EXPECT_EQ(s.VertScrollBar().position, end - s.ClientHeight());

  // A click into the text gives the keys back to the input line.
  frame->activateWindow();
  room->text().setFocus();
  ASSERT_FALSE(room->input()->hasFocus());
  QWidget* surface = room->text().surface();
  // A full click is a press carrying LeftButton in its button state, then a release carrying none.
  for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, QPointF(5, 5), surface->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &click);
  }
  EXPECT_TRUE(room->input()->hasFocus());

  Action(menu, "Clear window")->trigger();
  EXPECT_EQ(s.TextCount(), 0);

  // A font picked for the window outlives the connection's font of its kind.
  const display::BaseFont kind_font{"", 9, 0};
  // The timer is queued before the modal font dialog opens and fires inside its loop, setting size
  // 17 and accepting. An ASSERT failure in this lambda returns only from the lambda.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QFont f = dialog->currentFont();
    f.setPointSize(17);
    dialog->setCurrentFont(f);
    dialog->accept();
  });
  Action(menu, "Font...")->trigger();
  EXPECT_EQ(s.TextFont().size, 17);
  room->ApplyKindFont(kind_font);
  EXPECT_EQ(s.TextFont().size, 17);

  // The header line: shown with a text, hidden by the menu even when its text changes.
  room->SetHeader(" alice on irc.example");
  EXPECT_TRUE(room->header()->isVisibleTo(room));
  Action(menu, "Header")->trigger();
  EXPECT_FALSE(room->header()->isVisibleTo(room));
  room->SetHeader(" alice_ on irc.example");
  EXPECT_FALSE(room->header()->isVisibleTo(room));
  Action(menu, "Header")->trigger();
  EXPECT_TRUE(room->header()->isVisibleTo(room));
  EXPECT_EQ(room->header()->text(), " alice_ on irc.example");

  // The member pane moves to the left and back.
  const auto members_x = [&] { return room->memberList()->mapTo(room, QPoint()).x(); };
  const auto text_x = [&] { return room->text().mapTo(room, QPoint()).x(); };
  EXPECT_GT(members_x(), text_x());
  Action(menu, "Member list on the left")->trigger();
  EXPECT_TRUE(room->membersLeft());
  // Events are processed so the splitter lays out again before the positions are measured.
  QApplication::processEvents();
  EXPECT_LT(members_x(), text_x());
  Action(menu, "Member list on the left")->trigger();
  EXPECT_FALSE(room->membersLeft());

  // Toggling twice must bring the panel back to whatever state it started in.
  const bool shown = room->opPanel()->isVisibleTo(room);
  Action(menu, "Operator controls")->trigger();
  EXPECT_EQ(room->opPanel()->isVisibleTo(room), !shown);
  Action(menu, "Operator controls")->trigger();
  EXPECT_EQ(room->opPanel()->isVisibleTo(room), shown);

  Action(menu, "Leave channel")->trigger();
  // bob is still in the channel, so he sees alice's PART before her window closes.
  EXPECT_TRUE(bob().WaitFor("PART #room"));
  EXPECT_TRUE(loop.RunUntil([&] { return FindView("#room") == nullptr; }, 5000));
}

}  // namespace
