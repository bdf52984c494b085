// The main window as the core's frame view: moving and closing child windows, ending the
// program, menus chosen by name, the save dialog, the active window and tab marks, and the
// /SET switches that act on the frame or on the window a line came from.

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include "config/options.h"
#include "qt/channel_list_pane.h"
#include "qt/desktop.h"
#include "qt/main_window.h"
#include "qt/message_view.h"
#include "qt/qt_text.h"
#include "qt/server_view.h"
#include "qt/text_view.h"
#include "text/ascii_case.h"
#include "text/cp874.h"

namespace torva::qt {

namespace {

// Depth first from the last top-level entry backwards, as the toolbar searches too.
QAction* FindIn(const QList<QAction*>& actions, std::string_view name) {
  // Walks the entries from last to first and returns the first match, so when two entries share a
  // name the later one wins. A submenu is searched in full before its earlier siblings; for
  // example, with [A, B{C}], searching for C checks B, then B's submenu, and finds C.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    QAction* a = *it;
    if (text::EqualsNoCase(a->objectName().toStdString(), name)) return a;
    if (QMenu* sub = a->menu())
      if (QAction* found = FindIn(sub->actions(), name)) return found;
  }
  return nullptr;
}

}  // namespace

QAction* MainWindow::FindMenuItem(std::string_view name) const {
  // An empty name matches nothing, including entries whose object name is empty.
  if (name.empty()) return nullptr;
  // A submenu is found by its own name as well as by its entry's.
  for (QMenu* menu : menuBar()->findChildren<QMenu*>())
    if (!menu->objectName().isEmpty() && text::EqualsNoCase(menu->objectName().toStdString(), name))
      return menu->menuAction();
  return FindIn(menuBar()->actions(), name);
}

bool MainWindow::Arrange(windows::Connection& connection, irc::SessionWindow* window, WindowAction action) {
  // A null window means the connection's server window.
  QMdiSubWindow* sub = SubOf(connection, window);
  if (!sub) return true;  // a window without widgets: nothing to move
  switch (action) {
    case WindowAction::kClose: QTimer::singleShot(0, sub, [sub] { sub->close(); }); break;  // not under the command
    case WindowAction::kMinimize: sub->showMinimized(); break;
    case WindowAction::kMaximize: sub->showMaximized(); break;
    case WindowAction::kRestore: sub->showNormal(); break;
  }
  // Reports success in every case, including when there was no sub-window to act on.
  return true;
}

bool MainWindow::Tile() {
  // Always succeeds; the layout is left to QMdiArea.
  mdi_->tileSubWindows();
  return true;
}

bool MainWindow::Cascade() {
  mdi_->cascadeSubWindows();
  return true;
}

// close() runs only once control is back in the event loop, so closeEvent does not run inside the
// command that asked for it.
void MainWindow::Exit() {
  QTimer::singleShot(0, this, [this] { close(); });
}

bool MainWindow::OpenProfile(const std::filesystem::path& profile) {
  // The new window must not appear under the command that is still running.
  QTimer::singleShot(0, this, [this, profile] { desktop_.OpenProfile(profile, true); });
  return true;
}

bool MainWindow::OpenModeDialog(windows::Connection&, irc::SessionWindow& channel) {
  if (MessageView* m = ViewOf(channel)) m->OpenModeDialog();
  return true;
}

// Gives three outcomes: no item has that name; the item is a submenu or separator and has no
// command; or the item is triggered.
windows::FrameView::MenuResult MainWindow::ChooseMenuItem(std::string_view name) {
  QAction* item = FindMenuItem(name);
  if (!item) return MenuResult::kNotFound;
  if (item->menu() || item->isSeparator()) return MenuResult::kNoCommand;
  // The timer has the action as its context, so if the action is deleted before the loop comes
  // back, the trigger is dropped.
  QTimer::singleShot(0, item, &QAction::trigger);  // as if chosen, once this command is over
  return MenuResult::kChosen;
}

// A null window reads the server window's text. The result is nullopt when there is no view, and
// an empty vector when the view holds no lines.
std::optional<std::vector<std::string>> MainWindow::TextRows(windows::Connection& connection,
                                                             irc::SessionWindow* window) {
  TextView* view = nullptr;
  if (window) {
    if (MessageView* m = ViewOf(*window)) view = &m->text();
  } else if (ServerView* s = ViewOf(connection)) {
    view = &s->text();
  }
  if (!view) return std::nullopt;
  std::vector<std::string> rows;
  const auto& scroller = view->scroller();
  for (int i = 0; i < scroller.TextCount(); ++i) rows.emplace_back(scroller.Text(i));
  return rows;
}

bool MainWindow::AskYesNo(std::string_view question) {
  const QString q = FromCp874(question);
  // The test hook replaces the question box. Only an explicit Yes counts, so No or dismissing the
  // box gives false.
  return save_buffer_overwrite ? save_buffer_overwrite(q)
                               : QMessageBox::question(this, "TORVAXP", q) == QMessageBox::Yes;
}

std::optional<std::filesystem::path> MainWindow::AskSaveFile(std::string_view title,
                                                             const std::filesystem::path& preset) {
  const QString start = QString::fromStdString(preset.string());
  const QString chosen = save_buffer_ask ? save_buffer_ask(start)
                                         : QFileDialog::getSaveFileName(this, FromCp874(title), start, "All Files (*)");
  // A cancelled dialog returns an empty string, which becomes nullopt.
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

irc::SessionWindow* MainWindow::ActiveWindow(windows::Connection& connection, bool* is_server) {
  *is_server = false;
  QWidget* active = ActiveTabWindow();
  if (auto* sv = dynamic_cast<ServerView*>(active)) {
    *is_server = sv->connection() == &connection;
    return nullptr;
  }
  auto* mv = dynamic_cast<MessageView*>(active);
  // A conversation window counts only while it is attached, still open and belongs to this
  // connection's server.
  return mv && mv->window() && !mv->window()->closed() && &mv->window()->server() == &connection.server() ? mv->window()
                                                                                                          : nullptr;
}

void MainWindow::Attention(irc::SessionWindow& window, bool take_focus) {
  MessageView* v = ViewOf(window);
  if (!v) return;
  auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget());
  // The window takes focus only while the frame is the application's active window. Otherwise its
  // tab is marked instead.
  if (take_focus && QApplication::activeWindow() == this)
    mdi_->setActiveSubWindow(sub);
  else
    MarkActivity(sub);
}

void MainWindow::PlaceNewWindow(windows::Connection& connection, irc::SessionWindow& window) {
  MessageView* view = ViewOf(window);
  if (!view) return;
  auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget());
  // A maximized sub-window is left as it is. Otherwise a new non-channel window is minimized under
  // auto_min_new_msgs, and a new channel re-tiles the area under auto_tile.
  if (sub->isMaximized()) return;
  const auto& options = connection.server().settings().options;
  if (!window.IsChannel() && options.auto_min_new_msgs)
    sub->showMinimized();
  else if (window.IsChannel() && options.auto_tile)
    mdi_->tileSubWindows();
}

std::string MainWindow::FrameIdentifiers::ActiveWindowName() {
  QWidget* active = frame_.ActiveTabWindow();
  if (auto* sv = dynamic_cast<ServerView*>(active); sv && sv->connection()) return sv->window().ServerName();
  if (auto* m = dynamic_cast<MessageView*>(active); m && m->window()) return m->window()->Name();
  // Empty when there is no active window, or when the active one has no connection or window
  // attached.
  return {};
}

std::string MainWindow::FrameIdentifiers::MainWindowCaption() { return ToCp874(frame_.windowTitle()); }

std::string MainWindow::FrameIdentifiers::ClipboardText() { return ToCp874(QApplication::clipboard()->text()); }

std::optional<std::string> MainWindow::FrameIdentifiers::SelectedNick(irc::SessionWindow& window) {
  MessageView* m = frame_.ViewOf(window);
  if (!m) return std::nullopt;
  std::string nick = m->FirstSelectedNick();
  // Returns nullopt both when the window has no view and when nothing is selected.
  if (nick.empty()) return std::nullopt;
  return nick;
}

bool MainWindow::Switch(windows::Connection& connection, irc::SessionWindow* source, config::SetOption option, bool on,
                        std::string_view, std::string*) {
  using O = config::SetOption;
  ServerView* server = ViewOf(connection);
  // The window the /SET line came from: a conversation window, or the server window.
  MessageView* window = source ? ViewOf(*source) : nullptr;
  // A view whose window is gone or closed is treated as if the line came from no window.
  if (window && (!window->window() || window->window()->closed())) window = nullptr;
  const bool conversation = window && (window->window()->IsChannel() || window->window()->IsQuery());
  switch (option) {
    // Only the three frame settings break out of the switch to ApplyFrameSettings below; every
    // other case returns at once.
    case O::kToolbar: settings_.show_toolbar = on; break;
    case O::kTabs: settings_.window_tabs = on; break;
    case O::kStatusBar: settings_.hintbar = on; break;
    case O::kChanList:
      if (server) server->channelList()->setVisible(on);
      return true;
    case O::kCmdBar:
      if (server) server->commandBar()->setVisible(on);
      return true;
    case O::kTimestamps:
      // Timestamps change in the source window. The server window changes only when the line came
      // from no window, so a source window without a view changes nothing.
      if (window)
        window->text().scroller().SetUseTimeStamps(on);
      else if (server && !source)
        server->text().scroller().SetUseTimeStamps(on);
      return true;
    case O::kLogs:
      // Logging, tags and the operator panel act only on channel or query windows.
      if (conversation) on ? window->window()->StartLog() : window->window()->StopLog();
      return true;
    case O::kTag:
      if (conversation) window->ShowHeader(on);
      return true;
    case O::kOpPanel:
      if (conversation) window->SetOpControls(on);
      return true;
    // Any other option is accepted and left unchanged.
    default: return true;
  }
  ApplyFrameSettings();
  return true;
}

void MainWindow::SetText(config::SetOption option, std::string_view text) {
  // Options other than the title and the clipboard text are ignored.
  if (option == config::SetOption::kTitle)
    SetFrameTitle(text);
  else if (option == config::SetOption::kClipText)
    QApplication::clipboard()->setText(FromCp874(text));
}

}  // namespace torva::qt
