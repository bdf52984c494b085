#pragma once
// The desktop program's parts and how they are joined: the connection list of the core,
// the launcher, the program-wide /SET values and the main window that shows them all.
// Opening connections (from the dialog, a profile, a link file, the start-up list) starts
// here; the main window is only their view.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/set_command.h"
#include "irc/server_window.h"
#include "irc/session_transport.h"
#include "net/event_loop.h"
#include "net/sockets.h"
#include "platform/data_dir.h"
#include "platform/desktop_launcher.h"
#include "windows/connection.h"

namespace torva::qt {

class MainWindow;
class MessageView;
class ServerView;
class TransfersWindow;
class FileServerWindow;
class DialogOfferConfirmer;
class IdentWindow;
class FingerWindow;
class DesktopWebView;

class Desktop {
 public:
  Desktop(net::EventLoop& loop, irc::TransportFactory transports, platform::DataDir data_dir);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  MainWindow& frame() { return *frame_; }
  // The file transfers window (shown when a transfer starts).
  TransfersWindow& transfers() { return *transfers_; }
  // The file server window; none before FACCESS first opened the server.
  FileServerWindow* file_server_window() { return file_server_window_; }
  windows::ConnectionList& connections() { return *connections_; }
  // Fetch windows, message boxes of the web side and the link catcher's window.
  DesktopWebView& web_view() { return *web_view_; }
  void ShowLinkCatcher();
  const platform::DataDir& data_dir() const { return data_dir_; }

  // A new server window over a new connection; it connects at once when asked.
  ServerView* OpenConnection(irc::SessionSettings settings, bool connect_now);
  // A channel, query or collector window of the server window's connection.
  MessageView* OpenMessageWindow(ServerView& server, std::string name, windows::WindowKind kind);
  // The connection dialog, then a connection; false when cancelled.
  bool OpenConnectionDialog();
  // Opens a link file; false (after telling the user why) when it cannot be used.
  bool OpenLinkFile(const std::filesystem::path& file);
  // The deferred start-up: the link file argument, else "autoconn.irc".
  void DeferredStartup(const std::optional<std::filesystem::path>& link_file);
  // A connection with the profile of that name (or path), connecting when asked or when
  // the profile says so (/LOGIN, start-up).
  ServerView* OpenProfile(const std::filesystem::path& name, bool connect_now);
  // The program's network services over the socket layer: file transfers, the ident
  // server (started when "tident.ini" says so) and its window, the finger window.
  // `ident_address` is the local address the ident server listens on.
  void StartNetworkServices(net::SocketLayer& sockets, std::string ident_address = "0.0.0.0");
  services::IdentServer* ident_server() { return ident_.get(); }
  // The ident server's window (made with the server), shown and brought to the front.
  IdentWindow* ShowIdentWindow();
  IdentWindow* ident_window() { return ident_window_; }
  // The finger window, made when there is none, shown and brought to the front.
  FingerWindow* ShowFingerWindow();
  // Documents and sounds are handed to the desktop through this (tests record instead).
  void SetLauncher(platform::Launcher* launcher) { launcher_ = launcher ? launcher : &desktop_launcher_; }

 private:
  // What the connections hold: always the launcher in use now.
  class CurrentLauncher final : public platform::Launcher {
   public:
    explicit CurrentLauncher(Desktop& desktop) : desktop_(desktop) {}
    bool OpenDocument(const std::filesystem::path& document, std::string* error) override {
      return desktop_.launcher_->OpenDocument(document, error);
    }
    bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      std::string* error) override {
      return desktop_.launcher_->StartProgram(program, args, error);
    }

   private:
    Desktop& desktop_;
  };

  platform::DataDir data_dir_;
  platform::DesktopLauncher desktop_launcher_;
  platform::Launcher* launcher_ = &desktop_launcher_;
  CurrentLauncher current_launcher_{*this};
  config::ProgramSettings program_settings_;
  std::unique_ptr<windows::ConnectionList> connections_;
  std::unique_ptr<MainWindow> frame_;
  std::unique_ptr<DialogOfferConfirmer> offer_confirmer_;
  std::unique_ptr<DesktopWebView> web_view_;
  TransfersWindow* transfers_ = nullptr;  // a child of the frame
  net::SocketLayer* sockets_ = nullptr;
  std::unique_ptr<services::IdentServer> ident_;
  IdentWindow* ident_window_ = nullptr;             // a child of the frame
  FingerWindow* finger_window_ = nullptr;           // a child of the frame
  FileServerWindow* file_server_window_ = nullptr;  // a child of the frame, once FACCESS opened the server
  bool startup_done_ = false;
};

}  // namespace torva::qt
