#pragma once
// The program's one top-level window: server windows as child windows, a tab per child
// window, the menus built from the settings files, the once-per-second timer. The tab
// list, the menus, link files and connection settings are the core's frame model; this
// class shows them and forwards what the user does.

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
#include "irc/dispatch.h"
#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "irc/session_transport.h"
#include "platform/data_dir.h"
#include "platform/desktop_launcher.h"
#include "platform/sound_player.h"
#include "windows/frame_menus.h"
#include "windows/frame_settings.h"
#include "windows/frame_tabs.h"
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

class MessageView;
class ServerView;
class ColorSetupDialog;
class FrameDispatchHost;

class MainWindow final : public QMainWindow, public irc::SessionFrame, public config::SetTarget {
 public:
  MainWindow(net::EventLoop& loop, irc::TransportFactory transports, platform::DataDir data_dir,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // A new server window; it connects at once when asked.
  ServerView* OpenConnection(irc::SessionSettings settings, bool connect_now);
  // A channel, query or collector window of the server window's connection.
  MessageView* OpenMessageWindow(ServerView& server, std::string name, windows::WindowKind kind);
  // The connection dialog, then a connection; false when cancelled.
  bool OpenConnectionDialog();
  // Opens a link file; false (after telling the user why) when it cannot be used.
  bool OpenLinkFile(const std::filesystem::path& file);
  // The deferred start-up: the link file argument, else "autoconn.irc".
  void DeferredStartup(const std::optional<std::filesystem::path>& link_file);

  ServerView* FindServerWindow(std::string_view server_name) const;
  ServerView* ViewOf(const irc::ServerWindow& window) const;
  MessageView* ViewOf(const irc::SessionWindow& window) const;
  ServerView* FindNetworkWindow(std::string_view network) const;
  QWidget* ActiveTabWindow() const;
  void AddRecentChannel(std::string_view name);
  void SetFrameTitle(std::string_view text);

  const windows::FrameTabs& tabs() const { return tabs_; }
  const windows::FrameSettings& settings() const { return settings_; }
  const display::LinkPrefixTable& linkPrefixes() const { return *link_prefixes_; }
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
  std::function<void(ColorSetupDialog&)> color_dialog_hook;  // tests drive the dialog
  // Runs the once-per-second duties now (tests).
  void Tick();
  // The tab and toolbar settings take effect (after a menu choice or /SET).
  void ApplyFrameSettings();
  // Documents and sounds are handed to the desktop through this (tests record instead).
  void SetLauncher(platform::Launcher* launcher) { launcher_ = launcher ? launcher : &desktop_launcher_; }
  // The program's commands that belong to the frame; false when it does not carry the
  // word out (the processor then says the command is not available).
  bool RunFrameCommand(ServerView& server, irc::SessionWindow* source, int id, std::string_view word,
                       std::string_view rest);
  // The main-menu item with that name (letters compared without case), or nullptr.
  QAction* FindMenuItem(std::string_view name) const;
  // /SAVEBUFFER: the rows of the window's text view to a file (asked for when not given).
  void SaveBuffer(ServerView& server, irc::SessionWindow* source, std::string_view file);
  // Tests answer the save dialog and the overwrite question through these.
  std::function<QString(const QString& preset)> save_buffer_ask;
  std::function<bool(const QString& question)> save_buffer_overwrite;
  // Opens the connection profile of that name and connects with it (/LOGIN, start-up).
  ServerView* OpenProfile(std::string_view name, bool connect_now);

  // irc::SessionFrame
  void SetCaptionEntry(irc::ServerWindow& window, std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  void SetActivity(bool busy) override;
  void ResetGauge() override;
  void Beep() override;
  // The progress gauge: 0..max; max 0 hides it (unless busy).
  void SetGauge(int position, int max);
  bool OtherServerWindowHasNetwork(const irc::ServerWindow& window, std::string_view network) override;

  // config::SetTarget: the frame's switches (TOOLBAR, TABS, STATUSBAR), TITLE, CLIPTEXT.
  bool Switch(config::SetOption option, bool on, std::string_view extra, std::string* error) override;
  void SetText(config::SetOption option, std::string_view text) override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  friend class FrameDispatchHost;
  QMdiSubWindow* AddChild(QWidget* view, std::string_view caption);
  void ChildGone(QMdiSubWindow* sub);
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
  void BuildViewMenu();
  void SaveFramePosition();
  void RestoreFramePosition();
  void UpdateGauge();
  // The sub-window a command names (a window of the server's connection), or the source.
  QMdiSubWindow* CommandTarget(ServerView& server, irc::SessionWindow* source, std::string_view name) const;
  // /PLAYMEDIA: a media file handed to the desktop's player; the file is looked for in
  // the sound folder and the data directory when it has no folder of its own. (SOUND and
  // MEDIA requests go through the connection's sound step.)
  void PlayMedia(ServerView& server, std::string_view file);
  ServerView* ActiveServerView() const;
  // The active server window, or the server window of the active conversation window.
  ServerView* ActiveConnection() const;
  QMdiSubWindow* SubOf(const irc::ServerWindow& window) const;

  net::EventLoop& loop_;
  irc::TransportFactory transports_;
  platform::DataDir data_dir_;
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
  platform::DesktopLauncher desktop_launcher_;
  platform::Launcher* launcher_ = &desktop_launcher_;
  // What the windows hold: always the launcher in use now.
  class FrameLauncher final : public platform::Launcher {
   public:
    explicit FrameLauncher(MainWindow& frame) : frame_(frame) {}
    bool OpenDocument(const std::filesystem::path& document, std::string* error) override {
      return frame_.launcher_->OpenDocument(document, error);
    }
    bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      std::string* error) override {
      return frame_.launcher_->StartProgram(program, args, error);
    }

   private:
    MainWindow& frame_;
  } frame_launcher_{*this};
  // Sounds and media of every connection, through the frame's launcher.
  platform::LauncherSoundPlayer sound_player_{frame_launcher_};
  // The program-wide values of /SET (the editor, the debug switch...), shared by every
  // connection.
  config::ProgramSettings program_settings_;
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
  // Where the /SET line being carried out came from (its window switches act there).
  QPointer<ServerView> set_server_;
  QPointer<MessageView> set_window_;
  std::unique_ptr<FrameDispatchHost> host_;
  irc::DispatchSetup dispatch_setup_;  // each connection's dispatcher is made from it
  bool closing_ = false;
  bool syncing_ = false;
  bool startup_done_ = false;
};

}  // namespace torva::qt
