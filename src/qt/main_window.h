#pragma once
// The program's one top-level window: server windows as child windows, a tab per child
// window, the menus built from the settings files, the once-per-second timer. The tab
// list, the menus, link files and connection settings are the core's frame model; this
// class shows them and forwards what the user does.

#include <QMainWindow>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "irc/dispatch.h"
#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "irc/session_transport.h"
#include "platform/data_dir.h"
#include "windows/frame_menus.h"
#include "windows/frame_settings.h"
#include "windows/frame_tabs.h"
#include "windows/message_window.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;
class QTimer;

namespace torva::qt {

class MessageView;
class ServerView;
class FrameDispatchHost;

class MainWindow final : public QMainWindow, public irc::SessionFrame {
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
  QTabBar* tabBar() const { return tab_bar_; }
  QMdiArea* mdiArea() const { return mdi_; }
  std::vector<ServerView*> serverViews() const;
  QMenu* serverMenu() const { return server_menu_; }
  QMenu* recentMenu() const { return recent_menu_; }
  QMenu* windowMenu() const { return window_menu_; }
  // Runs the once-per-second duties now (tests).
  void Tick();

  // irc::SessionFrame
  void SetCaptionEntry(irc::ServerWindow& window, std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  void Beep() override;
  bool OtherServerWindowHasNetwork(const irc::ServerWindow& window, std::string_view network) override;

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
  ServerView* ActiveServerView() const;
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
  std::unique_ptr<FrameDispatchHost> host_;
  irc::DispatchSetup dispatch_setup_;  // each connection's dispatcher is made from it
  bool closing_ = false;
  bool syncing_ = false;
  bool startup_done_ = false;
};

}  // namespace torva::qt
