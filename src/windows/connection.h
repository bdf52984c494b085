#pragma once
// One connection to one IRC server with everything that belongs to it: the server window
// (session), its dispatcher of server messages, its command processor with the window
// commands and the command language, the callbacks on server messages, its colours and
// its server log. This is the one place where these parts are joined; both programs and
// the tests make their sessions here, through a ConnectionList.
//
//   windows::ConnectionList connections({.loop = loop, .transports = factory, .data_dir = dir});
//   windows::Connection& c = connections.Open(settings, my_views);
//   c.server().ConnectOrCancel();

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/options_apply.h"
#include "config/set_command.h"
#include "dcc/ext_map.h"
#include "dcc/jobs.h"
#include "dcc/server_host.h"
#include "dcc/service.h"
#include "display/color_scheme.h"
#include "fserve/file_server.h"
#include "irc/ctcp.h"
#include "irc/dispatch.h"
#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "irc/session_transport.h"
#include "net/event_loop.h"
#include "platform/data_dir.h"
#include "platform/launcher.h"
#include "platform/sound_player.h"
#include "script/command_language.h"
#include "script/script_files.h"
#include "services/finger_client.h"
#include "services/ident_server.h"
#include "windows/connection_scripts.h"
#include "windows/dcc_chat.h"
#include "windows/front_end.h"
#include "windows/input_history.h"
#include "windows/input_line_commands.h"
#include "windows/message_window.h"
#include "windows/notify_window.h"
#include "windows/popup_menus.h"
#include "windows/server_log.h"
#include "windows/user_timers.h"
#include "windows/web_links.h"
#include "windows/window_identifiers.h"

namespace torva::windows {

class ConnectionList;

// What every connection of the program shares.
struct ProgramServices {
  net::EventLoop& loop;
  irc::TransportFactory transports;
  platform::DataDir data_dir;
  FrameView* frame = nullptr;                           // none: a frame that has no windows to arrange
  platform::Launcher* launcher = nullptr;               // none: documents and programs are not opened
  WindowIdentifiers* identifiers = nullptr;             // the frame's side of the $ identifiers
  config::ProgramSettings* program_settings = nullptr;  // none: a process-wide instance
  LogFile::Clock log_clock{};                           // local time of log stamps (system clock when empty)
  // Where messages about alias and events files go (message boxes); none: nowhere.
  std::function<void(std::string_view)> file_messages{};
  std::size_t channel_list_limit = irc::ChannelList::kDefaultLimit;  // channels a listing keeps
  net::SocketLayer* sockets = nullptr;                               // none: no file transfers (DCC)
  int dcc_progress_seconds = 0;  // a status line per running transfer this often (0: none)
  // The program's ident server (/SET IDENTD, $IDENTD); none: not available.
  services::IdentServer* ident_server = nullptr;
  // FACCESS is about to open the file server (the front end shows its window, the
  // server's view).
  std::function<void(fserve::FileServer&)> file_server_opening{};
};

class Connection final : irc::ServerWindowView,
                         irc::SessionFrame,
                         irc::DispatchHost,
                         config::SetTarget,
                         config::LiveOptionsTarget,
                         UserTimers::Host,
                         UserLevelLookup {
 public:
  // Use ConnectionList::Open.
  Connection(ConnectionList& list, irc::SessionSettings settings, ConnectionViews& views);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  irc::ServerWindow& server() { return *server_; }
  const irc::ServerWindow& server() const { return *server_; }
  irc::ServerDispatcher& dispatcher() { return *dispatcher_; }
  // CTCP: other users' queries answered, replies shown, sound requests, the DCC and bio
  // offer queues (the DCC side takes offers over with SetOfferConsumer).
  irc::CtcpHandler& ctcp() { return *ctcp_; }
  irc::CommandProcessor& processor() { return commands_->processor(); }
  WindowCommands& commands() { return *commands_; }
  script::CommandLanguage& script() { return commands_->script(); }
  ConnectionList& list() { return list_; }
  // The server window's number: the program's connections are numbered from 1 in the
  // order they were opened, and a number is never given twice.
  int number() const { return number_; }
  // Enter in the server window's input box: the lines run as commands, the input box's
  // history keeps them.
  void TypeServerInput(std::string_view text) {
    processor().ServerInput(text, [this](std::string_view line) { server_history_.Add(line); });
  }
  InputHistory& server_history() { return server_history_; }
  const ProgramServices& services() const;
  // The views' questions (none: every question is answered no).
  irc::Prompts* prompts() { return views_.Prompts(); }
  // The views' side of the command language (the file dialog); nullptr for none.
  script::ScriptHost* script_host() { return views_.ScriptHost(); }

  // A conversation window of this connection, made with the views' widgets and added to
  // the server window's list.
  std::shared_ptr<MessageWindow> OpenWindow(WindowKind kind, std::string name);

  // The connection's colours, read from its profile when it was opened.
  const display::ColorScheme& colors() const { return colors_; }
  // Stores an edited scheme in the profile and shows it in every view of the connection;
  // false when the profile could not be written (the views change anyway).
  bool SetColors(const display::ColorScheme& scheme);

  // Changed options reach the session and every view of the connection.
  config::LiveOptionsTarget& live_options() { return *this; }

  // A click on a link in one of this connection's text views: the link prefix's command
  // lines run with the link's parts as parameters ($urlclicked, $urlhost, ...); without
  // commands a web link goes to the launcher and a channel name is joined.
  void ClickLink(irc::SessionWindow* window, std::string_view link, const std::vector<std::string>* commands);

  // Compiled scripts: the script commands, the cache, callbacks on server messages.
  ConnectionScripts& scripts() { return *scripts_; }

  // /FETCH [-flags] [address]: the address (or the window's banner address) fetched for
  // the window it was typed in.
  void Fetch(irc::SessionWindow* source, std::string_view rest);

  // The server window's log (LogServerMsg).
  const ServerLogView& server_log() const { return log_; }

  // The user's named timers (/TIMER); they end with the connection.
  UserTimers& timers() { return *timers_; }
  // File transfers of this connection (none without sockets in the program services).
  dcc::DccService* dcc() { return dcc_.get(); }
  // DCC chats of this connection (none without sockets).
  DccChats* chats() { return chats_.get(); }
  // The alias and events files the connection's profile names, shared with the other
  // connections that name them.
  script::ConnectionFiles& files() { return *files_; }
  // FINGER user@host and DNS host: a request of its own, shown in the server window
  // (false without sockets). Requests still running end with the connection.
  bool StartAddressTool(bool finger, std::string_view target);
  std::size_t RunningAddressTools() const;

 private:
  class Commands;
  friend class ConnectionList;

  // irc::ServerWindowView: the views' server view, through the log.
  void AddLine(std::string_view display_line) override { log_.AddLine(display_line); }
  void AddKeepAliveLine(std::string_view display_line) override { log_.AddKeepAliveLine(display_line); }
  void SetConnectCaption(std::string_view caption) override { log_.SetConnectCaption(caption); }
  void SetButtons(const Buttons& buttons) override { log_.SetButtons(buttons); }
  void ShowToolbar() override { log_.ShowToolbar(); }
  void FocusInput() override { log_.FocusInput(); }

  // UserLevelLookup: the events engine's user levels for scripts.
  std::string LevelOf(std::string_view address, std::string_view channel) override;

  // irc::SessionFrame
  void SetCaptionEntry(irc::ServerWindow&, std::string_view text) override;
  void SetStatusText(std::string_view text) override;
  void SetActivity(bool busy) override;
  void ResetGauge() override;
  void Beep() override;
  void NotifyAddNetwork(std::string_view network) override;
  void ListServerInUse();
  void NotifyRemoveNetwork(std::string_view network) override;
  bool OtherServerWindowHasNetwork(const irc::ServerWindow&, std::string_view network) override;

  // irc::DispatchHost: conversation windows of windows/, the frame's parts through FrameView.
  irc::SessionWindow* OpenWindow(irc::ServerWindow&, irc::OpenKind kind, std::string_view name) override;
  void HandleChannelEvent(irc::SessionWindow& w, int code, std::string_view nick, std::string_view text,
                          std::string_view address) override;
  void ShowMessageLine(irc::SessionWindow& w, int code, std::string_view nick, std::string_view text,
                       std::string_view address) override;
  void SetMembers(irc::SessionWindow& w, const std::vector<std::string>& names) override;
  void ApplyModeString(irc::SessionWindow& w, std::string_view modes) override;
  void Attention(irc::SessionWindow& w, bool take_focus) override;
  irc::SessionWindow* ActiveWindow(irc::ServerWindow&, bool* is_server) override;
  void RecordChannel(std::string_view channel) override;
  void SetGauge(int position, int max) override;
  void ChannelListChanged(irc::ServerWindow&, const irc::ChannelList& list, irc::ChannelListChange change) override;
  void OpenLinksWindow(irc::ServerWindow&, const std::vector<std::string>& entries) override;
  void NotifyOnline(std::string_view network, const std::vector<std::string>& online) override;

  // config::SetTarget: the frame's switches, with the window the /SET line came from.
  bool Switch(config::SetOption option, bool on, std::string_view extra, std::string* error) override;
  void SetText(config::SetOption option, std::string_view text) override;

  // config::LiveOptionsTarget
  void ApplySessionSettings() override;
  void SetScrollBufferSize(int lines) override;
  void SetFonts(const config::WindowFonts& fonts) override;
  void ListsChanged() override;
  void DisplayChanged() override;

  // UserTimers::Host: lines in the server window; a tick's command goes to a channel or
  // query window's input, else to the server window's commands.
  void ShowTimerLine(display::Category category, std::string_view text) override { server_->Show(category, text); }
  void ShowTimerSeparator() override { server_->ShowSeparator(); }
  bool RunTimerCommand(irc::SessionWindow* owner, std::string_view command) override;

  void StartOrStopServerLog();

  ConnectionList& list_;
  int number_ = 0;
  ConnectionViews& views_;
  ServerLogView log_;
  display::ColorScheme colors_ = display::ColorScheme::Default();
  // Made before the dispatcher and the session that use them, and gone after them.
  std::unique_ptr<platform::SoundPlayer> sound_player_;  // over the launcher, when there is one
  std::unique_ptr<irc::CtcpHandler> ctcp_;
  std::unique_ptr<irc::ServerDispatcher> dispatcher_;
  script::AliasCallbacks alias_callbacks_;  // aliases named by /CALLBACK
  // Compiled scripts and the callbacks on server messages (made before the session).
  std::unique_ptr<ConnectionScripts> scripts_;
  std::unique_ptr<irc::ServerWindow> server_;
  std::unique_ptr<WindowCommands> commands_;  // a Commands
  std::unique_ptr<UserTimers> timers_;
  // Over the server window; gone before it.
  std::unique_ptr<dcc::ServerWindowHost> dcc_host_;
  std::unique_ptr<dcc::DccService> dcc_;
  std::unique_ptr<DccChats> chats_;
  std::unique_ptr<script::ConnectionFiles> files_;
  // The server window's text as the output of finger and name lookups.
  class ServerLookupOutput final : public services::LookupOutput {
   public:
    explicit ServerLookupOutput(irc::ServerWindow& server) : server_(server) {}
    void Line(display::Category category, std::string_view text) override { server_.Show(category, text); }
    void Separator() override { server_.ShowSeparator(); }

   private:
    irc::ServerWindow& server_;
  };
  std::unique_ptr<ServerLookupOutput> lookup_output_;
  std::vector<std::unique_ptr<services::FingerClient>> address_tools_;  // destroyed first
  irc::SessionWindow* set_source_ = nullptr;
  InputHistory server_history_;  // where the /SET line being carried out came from
  irc::HostNotifyReports notify_reports_{*this};
};

// The program's connections, in the order they were opened, and what they share.
class ConnectionList {
 public:
  explicit ConnectionList(ProgramServices services);
  ~ConnectionList();
  ConnectionList(const ConnectionList&) = delete;
  ConnectionList& operator=(const ConnectionList&) = delete;

  // A new connection over `views` (which must stay until ConnectionEnded); it does not
  // connect yet.
  Connection& Open(irc::SessionSettings settings, ConnectionViews& views);
  // Ends the session (QUIT with the log-off message), closes its windows and destroys the
  // connection; the views hear ConnectionEnded.
  void Close(Connection& connection);
  void CloseAll();

  const std::vector<std::unique_ptr<Connection>>& connections() const { return connections_; }
  bool empty() const { return connections_.empty(); }
  Connection* Find(const irc::ServerWindow& server) const;
  // Whether the connection is still open (it may end while a question is up).
  bool Contains(const Connection* connection) const;
  // By its server window number; nullptr when no open connection has it.
  Connection* FindNumber(int number) const;
  // By server name or host (A-Z case ignored).
  Connection* FindServer(std::string_view server_name) const;
  Connection* FindNetwork(std::string_view network) const;
  // The once-per-second duties of every connection.
  void Tick();

  const ProgramServices& services() const { return services_; }
  // The front end may fill in what it makes after the list (its frame, say).
  ProgramServices& services() { return services_; }
  config::ProgramSettings& program_settings() { return *program_settings_; }
  // The user's popup definitions, loaded from the data directory on first use.
  PopupSet& popups();
  // Every file transfer of the program, and where received files go by type.
  dcc::JobManager& transfer_jobs() { return transfer_jobs_; }
  dcc::ExtMap& ext_map() { return ext_map_; }
  // The loaded alias and events files, each shared by the connections that name it.
  script::ScriptFiles& script_files() { return script_files_; }
  // The file server, made on first use; none without sockets.
  fserve::FileServer* file_server();
  // The file server while it listens, else none.
  fserve::FileServer* file_server_if_open() const {
    return file_server_ && file_server_->open() ? file_server_.get() : nullptr;
  }
  // Fetches of web addresses, page banners and the link catcher.
  WebLinks& web() { return *web_; }
  // The notify window: made (filled from the connections) when first asked for, kept
  // current by the connections until it is closed; nullptr while there is none.
  NotifyWindow& OpenNotifyWindow();
  NotifyWindow* notify_window() { return notify_window_.get(); }
  void CloseNotifyWindow() { notify_window_.reset(); }

 private:
  ProgramServices services_;
  std::unique_ptr<PopupSet> popups_;
  dcc::JobManager transfer_jobs_;
  dcc::ExtMap ext_map_;
  config::ProgramSettings own_program_settings_;
  config::ProgramSettings* program_settings_;
  script::ScriptFiles script_files_{[this](std::string_view m) {
    if (services_.file_messages) services_.file_messages(m);
  }};
  std::vector<std::unique_ptr<Connection>> connections_;
  std::unique_ptr<fserve::Host> file_server_host_;
  std::unique_ptr<fserve::FileServer> file_server_;  // gone before the connections
  int last_number_ = 0;                              // the number of the newest connection
  std::unique_ptr<WebLinks> web_;                    // made after the rest, gone before it
  std::unique_ptr<NotifyWindow> notify_window_;
};

}  // namespace torva::windows
