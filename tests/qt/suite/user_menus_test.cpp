// The user's popup definitions as desktop menus: rebuilding leaves the server list and the
// built-in entries alone, the main menu answers to every stable item name, a member-list
// entry runs with the selected members, and the toolbar comes from "toolbar.irc".

#include "qt/user_menus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolBar>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "frame_fixture.h"
#include "qt/popup_editor.h"
#include "qt/toolbar_editor.h"
#include "windows/main_menu.h"

using namespace torva;
using torva::testing::FindAction;

namespace {

// Takes each action's text, with "-" for a separator. visible_only skips hidden actions, which is
// how the "$clearmenu" effect is seen.
QStringList Captions(const QList<QAction*>& actions, bool visible_only = false) {
  QStringList out;
  for (QAction* a : actions)
    if (!visible_only || a->isVisible()) out << (a->isSeparator() ? QString("-") : a->text());
  return out;
}

TEST(UserMenus, RebuildingTouchesOnlyTheUserEntries) {
  QMenuBar bar;
  bar.addAction("Built in");
  QMenu* servers = bar.addMenu("Network");
  // The server list's own menu, under the "UserPopup1" names. The test checks that a rebuild
  // neither removes it nor adds to its "A server" item.
  servers->setObjectName("UserPopup1");  // the server list's own menu
  servers->menuAction()->setObjectName("UserPopup1");
  servers->addAction("A server")->setObjectName("UserPopups1");
  // The counter BuildPopupMenu numbers items from. Starting at 1, the "Ops" submenu is found below
  // as "UserMenuItem1".
  int next = 1;
  // A leading '.' puts "Op" under "Ops". '|' splits the "Go" command into two bodies, which arrive
  // as {"/go", "/went"}.
  const auto tree = windows::BuildPopupMenu({"Ops", ".Op:/op $1", "-", "Go:/go|/went"}, &next);
  std::vector<std::vector<std::string>> ran;
  auto run = [&](const std::vector<std::string>& body) { ran.push_back(body); };
  qt::BuildUserMenu(&bar, tree, run);
  qt::BuildUserMenu(&bar, tree, run);  // again: nothing doubles
  // Delivers pending deferred deletions, so objects a rebuild queued for deletion are gone before
  // the actions are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Captions(bar.actions()), (QStringList{"Built in", "Network", "Ops", "-", "Go"}));
  EXPECT_EQ(Captions(servers->actions()), QStringList{"A server"});
  QMenu* ops = bar.findChild<QMenu*>("UserMenuItem1");
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(Captions(ops->actions()), QStringList{"Op"});
  ops->actions().front()->trigger();
  // The fifth menu-bar action is "Go", after "Built in", "Network", "Ops" and the separator.
  bar.actions()[4]->trigger();
  EXPECT_EQ(ran, (std::vector<std::vector<std::string>>{{"/op $1"}, {"/go", "/went"}}));

  // "$CLEARMENU" hides the built-in entries; a later definition without it shows them.
  qt::BuildUserMenu(&bar, windows::BuildPopupMenu({"$clearmenu", "Mine:/m"}, &next), run);
  // With "$clearmenu" only the user entry is visible. The built-in actions stay in the bar,
  // hidden, which is why the next definition can show them again.
  EXPECT_EQ(Captions(bar.actions(), true), QStringList{"Mine"});
  qt::BuildUserMenu(&bar, windows::BuildPopupMenu({"Mine:/m"}, &next), run);
  EXPECT_EQ(Captions(bar.actions(), true), (QStringList{"Built in", "Network", "Mine"}));
}

class DesktopMenusTest : public torva::testing::FrameFixture {
 protected:
  void SetUp() override {
    home.Write("mainmenu.irc", "Mine\r\n.Join test:/join #menus\r\n");
    home.Write("popups.irc", "Greet:/msg $1 hello from the menu\r\n");
    // tool2 runs "UserMenuItem3", the name the test finds the "Join test" entry of mainmenu.irc
    // under. The files are written before FrameFixture::SetUp, so the frame reads them when it is
    // built.
    home.Write("toolbar.irc",
               "[toolbar]\r\ntoolcount=2\r\ntool1=Tile\r\ntool2=Mine\r\n"
               "[Tile]\r\nicon=BMP_PREF\r\ncommand=tile\r\nhint=Tile the windows\r\n"
               "[Mine]\r\ncommand=UserMenuItem3\r\n");
    FrameFixture::SetUp();
  }
};

TEST_F(DesktopMenusTest, MainMenuAnswersToEveryNameAndUserEntriesRun) {
  // Every built-in entry name must resolve to an action.
  for (const windows::MainMenuEntry& e : windows::BuiltinMainMenu())
    EXPECT_NE(frame->FindMenuItem(e.name), nullptr) << e.name;
  // A user entry is found by its name too (/RUNMENU, toolbar buttons).
  QAction* join = frame->FindMenuItem("UserMenuItem3");
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join->text(), "Join test");
  QMenu* user = nullptr;
  for (QAction* a : frame->menuBar()->actions())
    if (a->text() == "Mine") user = a->menu();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(Captions(user->actions()), QStringList{"Join test"});

  // The toolbar's buttons, in the file's order.
  QStringList buttons;
  // Object names are "SB_" plus the position in the file's tool order.
  for (QAction* a : frame->toolBar()->actions()) buttons << a->objectName() + "=" + a->text();
  EXPECT_EQ(buttons, (QStringList{"SB_0=Tile", "SB_1=Mine"}));

  qt::ServerView* view = Connect("menus", "#menus");
  torva::testing::Peer bob(loop, server.port(), "bob");
  bob.Send("JOIN #menus\r\n");
  qt::MessageView* channel = WaitForMembers("#menus", 2);
  ASSERT_NE(channel, nullptr);
  ASSERT_TRUE(view->connection());
  // The list shows bob as "@bob". Only his row is selected, so the member menu runs with him
  // alone.
  channel->memberList()->clearSelection();
  for (int i = 0; i < channel->memberList()->count(); ++i)
    if (channel->memberList()->item(i)->text() == "@bob") channel->memberList()->item(i)->setSelected(true);
  ASSERT_TRUE(channel->fill_user_menu);
  // Fills the member menu with the popups.irc definitions for the member-list place.
  channel->fill_user_menu(channel->memberMenu(), windows::PopupPlace::kMemberList);
  QAction* greet = FindAction(channel->memberMenu(), "Greet");
  ASSERT_NE(greet, nullptr);
  greet->trigger();  // "$1" is the selected member without the operator mark
  EXPECT_TRUE(bob.WaitFor("PRIVMSG bob :hello from the menu")) << bob.received();
}

TEST(PopupEditor, SavesChangedPagesAndTheTestMenuShowsThePage) {
  torva::testing::TempDir home;
  windows::PopupSet set{platform::DataDir(home.path())};
  set.Load();
  qt::PopupEditor editor(set);
  EXPECT_EQ(editor.windowTitle(), "Popups (servpop.irc)");
  editor.tabs()->setCurrentIndex(static_cast<int>(windows::PopupPlace::kQueryText));
  EXPECT_EQ(editor.windowTitle(), "Popups (msgpop.irc)");
  QPlainTextEdit* page = editor.page(windows::PopupPlace::kQueryText);
  page->selectAll();
  page->insertPlainText("Whois\n.Ask:/whois $1");  // as typed
  // A code around the selection ("Ask" in bold), a single one at the caret.
  QTextCursor cursor = page->textCursor();
  // Characters 7 to 10 of "Whois\n.Ask:…" are "Ask": "Whois" and the newline take 0–5, and '.'
  // sits at 6.
  cursor.setPosition(7);
  cursor.setPosition(10, QTextCursor::KeepAnchor);
  page->setTextCursor(cursor);
  // With a selection, the code goes on both sides of it. At a bare caret, as in the next call, a
  // single code is inserted.
  editor.InsertCode('\x02');
  cursor = page->textCursor();
  cursor.movePosition(QTextCursor::End);
  page->setTextCursor(cursor);
  editor.InsertCode('\x03');
  EXPECT_EQ(page->toPlainText(), QString("Whois\n.\x02"
                                         "Ask\x02:/whois $1\x03"));
  // The text is reset without codes, so the saved file and the test menu are compared against
  // plain text.
  page->selectAll();
  page->insertPlainText("Whois\n.Ask:/whois $1");
  // The caller owns the returned menu. It holds one action for "Whois" whose submenu lists "Ask".
  std::unique_ptr<QMenu> test(editor.TestMenu());
  EXPECT_EQ(test->objectName(), "TestPopupMenu");
  ASSERT_EQ(test->actions().size(), 1);
  EXPECT_EQ(Captions(test->actions().front()->menu()->actions()), QStringList{"Ask"});
  ASSERT_TRUE(editor.Save());
  EXPECT_EQ(home.Read("msgpop.irc"), "Whois\r\n.Ask:/whois $1\r\n");
  EXPECT_EQ(home.Read("servpop.irc"), "-\r\n") << "an unchanged page is not rewritten";
  // Saving also updates the loaded set, whose query-text menu now has a single top item.
  EXPECT_EQ(set.menu(windows::PopupPlace::kQueryText).items.size(), 1u);
}

}  // namespace

namespace {

TEST(ToolbarEditor, ButtonsAreMadeFromMenuItemsAndIconsAndWritten) {
  torva::testing::TempDir home;
  QMenuBar menus;
  QMenu* file = menus.addMenu("&File");
  QAction* tile = file->addAction("&Tile");
  tile->setObjectName("tile");
  tile->setToolTip("Tile the windows");
  file->addSeparator();
  qt::ToolbarEditor editor(menus, home.path());
  QStringList messages;
  editor.show_message = [&](const QString& m) { messages << m; };
  ASSERT_EQ(editor.menuTree()->topLevelItemCount(), 1);
  QTreeWidgetItem* file_item = editor.menuTree()->topLevelItem(0);
  EXPECT_EQ(file_item->text(0), "File");
  // The separator gets no row, and '&' is stripped from "&File".
  ASSERT_EQ(file_item->childCount(), 1) << "separators are left out";
  EXPECT_EQ(editor.icons()->item(0)->text(), "Icon 0");

  // Fails with no icon selected. Then icon row 10 is selected but there is still no menu item. The
  // second success attempt is a duplicate. Each failure adds the message checked below, in that
  // order.
  EXPECT_FALSE(editor.AddButton());
  editor.icons()->setCurrentRow(10);
  EXPECT_FALSE(editor.AddButton());
  editor.menuTree()->setCurrentItem(file_item->child(0));
  EXPECT_TRUE(editor.AddButton());
  EXPECT_FALSE(editor.AddButton());
  EXPECT_EQ(messages,
            (QStringList{"Select an icon first", "Select a menu item first", "Tile already appears in the toolbar"}));
  // The written button takes its caption from the item's text without '&', its command from the
  // object name "tile" and its hint from the tool tip.
  ASSERT_TRUE(editor.Save());
  EXPECT_EQ(windows::ReadToolbar(home.path() / "toolbar.irc"),
            (std::vector<windows::ToolbarButton>{{"Tile", "BMP_PREF", 0, 0, "tile", "Tile the windows", 0}}));
}

}  // namespace
