#pragma once
// The program's one top-level window: server windows as child windows, a tab per child
// window, the menus built from the settings files, the once-per-second timer. It is the
// frame view of the core (windows::FrameView): the tab list, the menus and the frame's
// commands are decided in the core; this class shows them and forwards what the user does.
// The connections belong to the Desktop, which made this window.

#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/set_command.h"
#include "display/link_prefixes.h"
#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "platform/data_dir.h"
#include "platform/desktop_launcher.h"
#include "qt/script_editors.h"
#include "windows/frame_menus.h"
#include "windows/frame_settings.h"
#include "windows/frame_tabs.h"
#include "windows/front_end.h"
#include "windows/message_window.h"
#include "windows/window_identifiers.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QTabBar;
class QTimer;
class QToolBar;
class QVBoxLayout;

namespace torva::qt {

class ColorSetupDialog;
class Desktop;
class MessageView;
class NotifyTreeWindow;
class ServerView;

// The program's icon, drawn here so the program carries no image files: the frame and
// every child window show it.
QIcon ProgramIcon();

class MainWindow final : public QMainWindow, public windows::FrameView {
 public:
  MainWindow(Desktop& desktop, platform::DataDir data_dir, QWidget* parent = nullptr);
  ~MainWindow() override;

  Desktop& desktop() const { return desktop_; }
  // The child window of a new server window (its connection is attached by the desktop).
  ServerView* AddServerView();
  // The widgets of a new channel, query or collector window of the server window's
  // connection (the window object is attached when the connection has made it).
  MessageView* AddMessageView(ServerView& server, windows::WindowKind kind, std::string_view name);

  ServerView* ViewOf(const windows::Connection& connection) const;
  MessageView* ViewOf(const irc::SessionWindow& window) const;
  QWidget* ActiveTabWindow() const;
  void AddRecentChannel(std::string_view name);
  void SetFrameTitle(std::string_view text);

  const windows::FrameTabs& tabs() const { return tabs_; }
  const windows::FrameSettings& settings() const { return settings_; }
  const display::LinkPrefixTable& linkPrefixes() const { return *link_prefixes_; }
  std::shared_ptr<const display::LinkPrefixTable> linkPrefixTable() const { return link_prefixes_; }
  QTabBar* tabBar() const { return tab_bar_; }
  QMdiArea* mdiArea() const { return mdi_; }
  std::vector<ServerView*> serverViews() const;
  QMenu* serverMenu() const { return server_menu_; }
  QMenu* recentMenu() const { return recent_menu_; }
  QMenu* windowMenu() const { return window_menu_; }
  QToolBar* toolBar() const { return toolbar_; }
  QProgressBar* gauge() const { return gauge_; }
  // The colour command: the set-up dialog on the active window's connection; after OK
  // the scheme is stored and shown by every text view of that connection.
  void EditColors();
  // The events editor (one at a time: asked again, it comes to the front) and the alias
  // editor (its menu item is off while it is open) of the active window's connection.
  void EditEvents();
  void EditAliases();
  EventsEditor* eventsEditor() const { return events_editor_; }
  AliasEditor* aliasEditor() const { return alias_editor_; }
  // The notes file in the text editor; a failure is a line of the active window.
  void EditNotes();
  // The notify window: an existing one comes to the front, else one is made and shown.
  NotifyTreeWindow* ShowNotifyWindow();
  NotifyTreeWindow* notifyWindow() const;
  std::function<void(ColorSetupDialog&)> color_dialog_hook;  // tests drive the dialog
  // Runs the once-per-second duties now (tests).
  void Tick();
  // The tab and toolbar settings take effect (after a menu choice or /SET).
  void ApplyFrameSettings();
  // The main-menu item with that name (letters compared without case), or nullptr.
  QAction* FindMenuItem(std::string_view name) const;
  // A toolbar button naming the main-menu item `command` was pressed.
  void PressToolbarButton(const std::string& command);
  // Tests answer the save dialog and the overwrite question through these.
  std::function<QString(const QString& preset)> save_buffer_ask;
  std::function<bool(const QString& question)> save_buffer_overwrite;
  // What the command language's identifiers read from the frame.
  windows::WindowIdentifiers& identifiers() { return frame_identifiers_; }
  // The progress gauge: 0..max; max 0 hides it (unless busy).
  void SetGauge(int position, int max) override;
  void SetActivity(bool busy) override;
  void ResetGauge();
  void SetStatusText(std::string_view text) override;
  void Beep() override;

  // windows::FrameView
  bool Arrange(windows::Connection& connection, irc::SessionWindow* window, WindowAction action) override;
  bool Tile() override;
  void ServerListChanged() override;
  bool Cascade() override;
  void Exit() override;
  bool OpenProfile(const std::filesystem::path& profile) override;
  bool OpenModeDialog(windows::Connection& connection, irc::SessionWindow& channel) override;
  MenuResult ChooseMenuItem(std::string_view name) override;
  std::optional<std::vector<std::string>> TextRows(windows::Connection& connection,
                                                   irc::SessionWindow* window) override;
  bool AskYesNo(std::string_view question) override;
  std::optional<std::filesystem::path> AskSaveFile(std::string_view title,
                                                   const std::filesystem::path& preset) override;
  void SetCaptionEntry(windows::Connection& connection, std::string_view text) override;
  irc::SessionWindow* ActiveWindow(windows::Connection& connection, bool* is_server) override;
  void Attention(irc::SessionWindow& window, bool take_focus) override;
  void PlaceNewWindow(windows::Connection& connection, irc::SessionWindow& window) override;
  void RecordChannel(std::string_view channel) override { AddRecentChannel(channel); }
  bool Switch(windows::Connection& connection, irc::SessionWindow* source, config::SetOption option, bool on,
              std::string_view extra, std::string* error) override;
  void SetText(config::SetOption option, std::string_view text) override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  // A conversation window's sub-window closing in the normal state remembers its place.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMdiSubWindow* AddChild(QWidget* view, std::string_view caption);
  void ChildGone(QMdiSubWindow* sub);
  // With AutoTile on (any connection's), the windows are tiled again once the loop is back.
  void AutoTileLater();
  // The Window menu's list of the open windows, the active one checked.
  void ListWindowsInMenu();
  void CloseChildren();
  void MarkActivity(QMdiSubWindow* sub);
  bool IsActiveChild(const QMdiSubWindow* sub) const;
  void SyncTabs();
  void BuildMenus();
  void FillMenu(QMenu* menu, const windows::FrameSubmenu& model);
  // The server list window; the menus built from "servers.ini" follow what it changed.
  void OpenServerList();
  void RunInActiveWindow(const std::string& command);
  void BuildToolBar();
  // The buttons of "toolbar.irc" (else the standard ones), again after the editor's OK.
  void FillToolBar();
  void EditToolbar();
  // The user's main-menu entries, rebuilt without touching the built-in menus.
  void BuildUserMainMenu();
  void RunUserMainMenuEntry(const std::vector<std::string>& body);
  // The popup editor (one at a time); the menus follow what it saved.
  void EditPopups();
  bool popup_editor_open_ = false;
  void BuildViewMenu();
  void SaveFramePosition();
  void RestoreFramePosition();
  void UpdateGauge();
  // The sub-window of a connection's window (nullptr: its server window).
  QMdiSubWindow* SubOf(windows::Connection& connection, irc::SessionWindow* window) const;
  ServerView* ActiveServerView() const;
  // The active server window, or the server window of the active conversation window.
  ServerView* ActiveConnection() const;

  Desktop& desktop_;
  platform::DataDir data_dir_;
  QPointer<EventsEditor> events_editor_;
  QPointer<AliasEditor> alias_editor_;
  QPointer<NotifyTreeWindow> notify_window_;
  QAction* alias_action_ = nullptr;
  windows::FrameSettings settings_;
  windows::FrameTabs tabs_;
  windows::RecentChannels recent_;
  QMdiArea* mdi_;
  QTabBar* tab_bar_;
  QMenu* server_menu_ = nullptr;
  QMenu* recent_menu_ = nullptr;
  QMenu* window_menu_ = nullptr;
  QTimer* timer_;
  QToolBar* toolbar_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  QVBoxLayout* central_layout_ = nullptr;
  bool busy_ = false;
  int gauge_max_ = 0;
  std::shared_ptr<const display::LinkPrefixTable> link_prefixes_;  // program-wide, from "HyperText"
  // What the command language's identifiers read from the frame.
  class FrameIdentifiers final : public windows::WindowIdentifiers {
   public:
    explicit FrameIdentifiers(MainWindow& frame) : frame_(frame) {}
    std::string ActiveWindowName() override;
    std::string MainWindowCaption() override;
    std::string ClipboardText() override;
    std::optional<std::string> SelectedNick(irc::SessionWindow& window) override;

   private:
    MainWindow& frame_;
  } frame_identifiers_{*this};
  bool closing_ = false;
  bool syncing_ = false;
};

}  // namespace torva::qt
