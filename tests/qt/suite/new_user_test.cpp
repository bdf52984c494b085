// The desktop as a new user first meets it: with nothing to connect at start the filled-in
// connection dialog opens at once over the shipped server list.
// With TORVA_SCREENSHOT=<file.png> the first start is also saved as a picture (frame and
// dialog as the user sees them), which is how the picture in docs/ is made.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "config/default_servers.h"
#include "config/server_list.h"
#include "frame_fixture.h"
#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "qt/connect_dialog.h"
#include "qt/desktop.h"
#include "qt/main_window.h"
#include "qt/qt_loop.h"
#include "support/temp_dir.h"

using namespace torva;
using torva::testing::FindAction;

namespace {

// Returns the first visible ConnectionDialog among the top-level widgets, or null when none is
// shown, so the timer callback can tell that no dialog opened.
qt::ConnectionDialog* OpenConnectionDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<qt::ConnectionDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// The frame with the dialog drawn over its middle, where a window manager puts it.
QImage FirstStartPicture(QWidget& frame, QWidget& dialog) {
  QImage picture = frame.grab().toImage();
  QPainter painter(&picture);
  // Centres the dialog on the frame. For example, a 1000x700 frame and a 400x300 dialog put it at
  // (300, 200).
  painter.drawPixmap((picture.width() - dialog.width()) / 2, (picture.height() - dialog.height()) / 2, dialog.grab());
  return picture;
}

TEST(NewUser, FirstStartOpensTheFilledInConnectionDialogOverTheShippedServerList) {
  torva::testing::TempDir home;
  const platform::DataDir data(home.path());
  // The only source is the servers.ini under the source tree's data folder; home starts empty, so
  // the install must report kInstalled.
  const std::filesystem::path shipped[] = {std::filesystem::path(TORVA_SOURCE_DIR) / "data" / "servers.ini"};
  ASSERT_EQ(config::InstallDefaultServerList(data, shipped), config::DefaultListResult::kInstalled);

  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  qt::Desktop desktop(loop, irc::NetTransportFactory(layer), data);
  // A fixed size keeps the picture and the layout independent of the default window size.
  desktop.frame().resize(1000, 700);
  desktop.frame().show();

  // The Servers menu lists the shipped networks.
  QMenu* servers = nullptr;
  // The menu is found by its caption, ampersand included, since that is the text QAction holds.
  for (QAction* a : desktop.frame().menuBar()->actions())
    if (a->text() == "&Servers") servers = a->menu();
  ASSERT_NE(servers, nullptr);
  EXPECT_GE(servers->actions().size(), 2);

  // The dialog's fields are copied into Seen inside the callback because the dialog has been
  // rejected by the time DeferredStartup returns. The optional stays empty when no dialog was
  // found, which the assertion after start-up reports.
  struct Seen {
    QString nick, alt_nick, user_name, placeholder, tooltip, network;
    int networks = 0, servers = 0;
  };
  std::optional<Seen> seen;
  // A zero-delay timer fires only once an event loop runs. The assertion below expects it to have
  // run, with the dialog open, before DeferredStartup returned.
  QTimer::singleShot(0, &desktop.frame(), [&] {
    qt::ConnectionDialog* dialog = OpenConnectionDialog();
    if (!dialog) return;
    // The alternative nick is read as the dialog's second QLineEdit child, so this depends on the
    // order the line edits were created in.
    seen = Seen{dialog->nickEdit()->text(),        dialog->findChildren<QLineEdit*>().at(1)->text(),
                dialog->userNameEdit()->text(),    dialog->userNameEdit()->placeholderText(),
                dialog->userNameEdit()->toolTip(), dialog->networkBox()->currentText(),
                dialog->networkBox()->count(),     dialog->serverBox()->count()};
    // The picture is taken only when the environment variable names a file; otherwise the test
    // checks fields alone.
    if (const char* file = std::getenv("TORVA_SCREENSHOT"))
      FirstStartPicture(desktop.frame(), *dialog).save(QString::fromLocal8Bit(file));
    // Rejecting closes the dialog without connecting, letting DeferredStartup return.
    dialog->reject();
  });
  desktop.DeferredStartup(std::nullopt);  // no start-up list
  ASSERT_TRUE(seen) << "no connection dialog at the first start";
  EXPECT_FALSE(seen->nick.isEmpty());
  // For example, a nick of "ann" must come with "ann_" as its alternative.
  EXPECT_EQ(seen->alt_nick, seen->nick + "_");
  // The check's form, already met, and said in the field.
  EXPECT_GT(seen->user_name.indexOf('@'), 0);
  EXPECT_EQ(seen->placeholder, "user@host");
  EXPECT_TRUE(seen->tooltip.contains("user@host"));
  EXPECT_GE(seen->networks, 2);
  EXPECT_EQ(seen->network, "UNDERNET");
  EXPECT_GT(seen->servers, 0);
}

// ---- window management ----------------------------------------------------------------

class WindowManagement : public torva::testing::FrameFixture {
 protected:
  // Opens a server window for the fixture's server with the given nick and auto-tile option,
  // passing false as OpenConnection's second argument. The tests using it look only at window
  // layout and never wait for a login.
  qt::ServerView* Unconnected(const std::string& nick, bool auto_tile) {
    irc::SessionSettings s;
    s.connection_entry = "Test:127.0.0.1:" + std::to_string(server.port());
    s.nick = nick;
    s.options.auto_tile = auto_tile;
    return desktop->OpenConnection(std::move(s), false);
  }
  QList<QMdiSubWindow*> Subs() const { return frame->mdiArea()->subWindowList(); }
  // Whether the windows lie side by side inside the area, together covering most of it.
  bool Tiled() const {
    const QRect area = frame->mdiArea()->viewport()->rect();
    long long covered = 0;
    const auto subs = Subs();
    for (int i = 0; i < subs.size(); ++i) {
      if (!area.contains(subs[i]->geometry())) return false;
      for (int j = i + 1; j < subs.size(); ++j)
        if (subs[i]->geometry().intersects(subs[j]->geometry())) return false;
      covered += static_cast<long long>(subs[i]->width()) * subs[i]->height();
    }
    return covered * 10 >= static_cast<long long>(area.width()) * area.height() * 9;
  }
};

TEST_F(WindowManagement, TileCascadeAndScrollingKeepTheFrameAsItIs) {
  for (const char* nick : {"a1", "a2", "a3", "a4"}) ASSERT_NE(Unconnected(nick, false), nullptr);
  frame->resize(640, 420);
  QApplication::processEvents();
  const QSize before = frame->size();
  // Tiling four windows must leave the frame's size alone; the minimum size hint staying within it
  // shows the frame is not forced to grow.
  FindAction(frame->windowMenu(), "&Tile")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(frame->size(), before);
  EXPECT_LE(frame->minimumSizeHint().width(), before.width());
  EXPECT_LE(frame->minimumSizeHint().height(), before.height());

  FindAction(frame->windowMenu(), "&Cascade")->trigger();
  const QSize area = frame->mdiArea()->viewport()->size();
  for (QMdiSubWindow* sub : Subs()) {
    // After cascading, each window is at least half the viewport in each direction.
    EXPECT_GE(sub->width(), area.width() / 2);
    EXPECT_GE(sub->height(), area.height() / 2);
  }
  // A window pushed outside the area is reached by scrolling.
  EXPECT_EQ(frame->mdiArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(frame->mdiArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  // Moving a window 200 pixels past the right edge makes the horizontal scroll bar appear.
  Subs().front()->move(area.width() + 200, 10);
  QApplication::processEvents();
  EXPECT_TRUE(frame->mdiArea()->horizontalScrollBar()->isVisible());
}

TEST_F(WindowManagement, AutoTileFollowsEveryWindowThatOpensOrCloses) {
  qt::ServerView* view = Unconnected("tiler", true);
  ASSERT_NE(view, nullptr);
  // With auto_tile set, tiling happens without the menu, and later than the call, hence the
  // polling.
  EXPECT_TRUE(loop.RunUntil([&] { return Tiled(); }, 5000));
  // A query as /query opens it.
  view->window().ExecuteLine("/query bob");
  ASSERT_TRUE(loop.RunUntil([&] { return FindView("bob") != nullptr; }, 5000));
  EXPECT_TRUE(loop.RunUntil([&] { return Subs().size() == 2 && Tiled(); }, 5000));
  desktop->OpenMessageWindow(*view, "#room", windows::WindowKind::kChannel);
  EXPECT_TRUE(loop.RunUntil([&] { return Subs().size() == 3 && Tiled(); }, 5000));
  // The query view's parent is its sub-window, so closing that removes one window and should
  // re-tile the remaining two.
  FindView("bob")->parentWidget()->close();
  EXPECT_TRUE(loop.RunUntil([&] { return Subs().size() == 2 && Tiled(); }, 5000));
}

TEST_F(WindowManagement, WindowMenuListsTheWindowsQueriesHaveNoMemberPaneAndEveryWindowHasTheIcon) {
  qt::ServerView* view = Unconnected("lister", false);
  ASSERT_NE(view, nullptr);
  qt::MessageView* room = desktop->OpenMessageWindow(*view, "#room", windows::WindowKind::kChannel);
  qt::MessageView* query = desktop->OpenMessageWindow(*view, "bob", windows::WindowKind::kQuery);
  ASSERT_TRUE(room && query);
  EXPECT_TRUE(room->memberList()->isVisibleTo(room));
  EXPECT_FALSE(query->memberList()->isVisibleTo(query));

  // Activating the room's sub-window makes its entry the single checked one.
  frame->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(room->parentWidget()));
  // Emitting aboutToShow rebuilds the window list without popping the menu up.
  emit frame->windowMenu()->aboutToShow();
  QStringList listed, checked;
  for (QAction* a : frame->windowMenu()->actions())
    if (a->isCheckable()) {
      listed << a->text();
      if (a->isChecked()) checked << a->text();
    }
  // The checkable entries follow the opening order: the server window, then #room, then bob.
  ASSERT_EQ(listed.size(), 3);
  EXPECT_TRUE(listed[1].contains(" #room")) << listed[1].toStdString();
  EXPECT_TRUE(listed[2].contains(" bob")) << listed[2].toStdString();
  EXPECT_EQ(checked, QStringList{listed[1]});
  // Choosing an entry brings that window forward; a second opening lists afresh.
  for (QAction* a : frame->windowMenu()->actions())
    if (a == frame->windowMenu()->actions().back()) a->trigger();
  EXPECT_EQ(frame->mdiArea()->activeSubWindow(), query->parentWidget());
  // A second rebuild must replace the entries rather than add to them, so the count stays at
  // three.
  emit frame->windowMenu()->aboutToShow();
  int items = 0;
  for (QAction* a : frame->windowMenu()->actions()) items += a->isCheckable() ? 1 : 0;
  EXPECT_EQ(items, 3);

  ASSERT_FALSE(frame->windowIcon().isNull());
  // Equal cache keys show every sub-window uses the frame's own icon, not just an equal-looking
  // one.
  for (QMdiSubWindow* sub : Subs()) EXPECT_EQ(sub->windowIcon().cacheKey(), frame->windowIcon().cacheKey());
}

TEST_F(WindowManagement, ToolbarPicturesShareOneSizeAndOneLine) {
  auto* toolbar = frame->findChild<QToolBar*>("toolbar");
  ASSERT_NE(toolbar, nullptr);
  QApplication::processEvents();
  const QSize size = toolbar->iconSize();
  std::optional<int> top, height;
  int buttons = 0;
  for (QAction* a : toolbar->actions()) {
    if (a->isSeparator()) continue;
    auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(a));
    ASSERT_NE(button, nullptr);
    ++buttons;
    // The picture fills the size itself: no smaller one left to float.
    EXPECT_EQ(a->icon().pixmap(size).size(), size) << a->text().toStdString();
    // The first button fixes the top and height that every later button must match.
    if (!top) top = button->geometry().top(), height = button->height();
    EXPECT_EQ(button->geometry().top(), *top) << a->text().toStdString();
    EXPECT_EQ(button->height(), *height) << a->text().toStdString();
  }
  EXPECT_GE(buttons, 5);
}

TEST_F(WindowManagement, TheServerInUseJoinsTheServerListAndTheServersMenu) {
  qt::ServerView* view = Connect("lister", "");
  ASSERT_TRUE(loop.RunUntil([&] { return view->window().logged_in(); }, 10000));
  const platform::DataDir data(home.path());
  const auto servers = config::ReadServers(data, "Test");
  ASSERT_EQ(servers.size(), 1u);
  // rfind with position 0 tests for a prefix: the entry starts with the address and port, and may
  // carry more after them.
  EXPECT_EQ(servers[0].rfind("127.0.0.1:" + std::to_string(server.port()), 0), 0u) << servers[0];
  QMenu* test_network = nullptr;
  // The Servers menu gains the network after the login, so it is searched repeatedly until the
  // Test entry appears.
  EXPECT_TRUE(loop.RunUntil(
      [&] {
        for (QAction* a : frame->menuBar()->actions())
          if (a->text() == "&Servers" && a->menu())
            for (QAction* n : a->menu()->actions())
              if (n->text() == "Test") test_network = n->menu();
        return test_network != nullptr;
      },
      5000));
  // A second connection to the same server adds nothing.
  qt::ServerView* again = Connect("lister2", "");
  ASSERT_TRUE(loop.RunUntil([&] { return again->window().logged_in(); }, 10000));
  // The second connection to the same address leaves the stored list at one entry.
  EXPECT_EQ(config::ReadServers(data, "Test").size(), 1u);
}

}  // namespace
