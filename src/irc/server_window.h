#pragma once
// One connection to one IRC server: connecting (directly or through a SOCKS 4 proxy),
// registering, reading and parsing lines, pacing what is sent, keeping alive, ending the
// session and reconnecting. The window's widgets, the frame, the user's events and the
// prompts are reached through the interfaces of irc/session_hooks.h.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/options.h"
#include "display/categories.h"
#include "irc/cap_negotiation.h"
#include "irc/line_assembler.h"
#include "irc/notify_watch.h"
#include "irc/pending_lookups.h"
#include "irc/send_queue.h"
#include "irc/server_message.h"
#include "irc/session_hooks.h"
#include "irc/session_transport.h"
#include "irc/user_modes.h"
#include "irc/wire_charset.h"
#include "net/event_loop.h"
#include "net/liveness.h"
#include "text/ascii_case.h"

namespace torva::irc {

// The process-wide proxy settings ("vizerazo.ini", section "SOCKS").
struct SocksSettings {
  bool enabled = false;
  std::string userid;    // at most 20 characters
  std::string password;  // stored and edited, never sent
  std::string socks_host;
  std::string socks_port = "1080";
};

// TLS of a connection whose port is written with a "+" before it ("+6697").
struct TlsSettings {
  std::string ca_file;             // certificate authorities trusted besides the system's
  std::string pinned_sha256;       // a server certificate trusted by its fingerprint
  std::string client_certificate;  // PEM with the certificate and its key (SASL EXTERNAL)
};

// Who the user is on this connection and how the session behaves; filled from the
// connection profile.
struct SessionSettings {
  std::string connection_entry;  // "network:host:ports"
  std::string nick;
  std::string alternate_nick;   // at most 45
  std::string ident;            // at most 20; "torva" when empty
  std::string real_name;        // at most 80
  std::string server_password;  // at most 45
  bool invisible = false, server_notices = false, wallops = false;
  config::OptionsRecord options;
  std::filesystem::path profile;  // for the after-connect commands
  bool verbose = false;           // SET VERBOSE: connect without registering
  int reconnect_base_ms = 3000;   // first wait before an automatic new attempt
  // A registered session that hears nothing for `quiet_probe_ms` sends the server a PING;
  // when nothing at all arrives within `probe_answer_ms` after it, the link is taken as
  // dead and the session ends.
  int quiet_probe_ms = 120000;
  int probe_answer_ms = 60000;
  SocksSettings socks;
  TlsSettings tls;
  // CAP LS 302 before the registration lines (never when they are left out), and SASL
  // when a mechanism is named.
  bool negotiate_capabilities = true;
  SaslSettings sasl;
  WireCharset wire_charset = WireCharset::kCp874;
};

// The services a server window talks to; any may be missing.
struct ServerWindowHooks {
  ServerWindowView* view = nullptr;
  SessionFrame* frame = nullptr;
  EventSink* events = nullptr;
  Prompts* prompts = nullptr;
  MessageDispatcher* dispatcher = nullptr;  // none: every line is shown as Information
  CallbackRunner* callbacks = nullptr;
  NotifyReports* notify = nullptr;  // none: notify lines in the server window
};

class ServerWindow {
 public:
  using Hooks = ServerWindowHooks;

  ServerWindow(net::EventLoop& loop, TransportFactory transport_factory, SessionSettings settings, Hooks hooks = {});
  ~ServerWindow();
  ServerWindow(const ServerWindow&) = delete;
  ServerWindow& operator=(const ServerWindow&) = delete;

  // ---- user actions ----
  // Starts a connection, or cancels the one in progress (or a reconnect that waits).
  void ConnectOrCancel();
  // The Disconnect button (and /QUIT): a user disconnect with `quit_message`, or the
  // log-off message when none is given.
  void UserDisconnect(std::optional<std::string_view> quit_message = std::nullopt);
  // Ends the session; QUIT with `quit_message` is sent when one is given and connected.
  void Disconnect(std::optional<std::string_view> quit_message = std::nullopt);
  // The window is closing: disconnect with the log-off message, close every window.
  void CloseWindow();
  // The once-per-second duties (notify polling, pending offers).
  void Tick();

  // ---- sending ----
  // Sends a protocol line through the paced send queue.
  void QueueLine(std::string_view line);
  // Sends a protocol line at once, past the queue (registration, PONG, QUIT).
  void SendDirect(std::string_view line);
  // Runs a command text. Until a command processor is installed, "/WORD rest" is sent as
  // the raw line "WORD rest".
  void ExecuteLine(std::string_view command);
  using CommandExecutor = std::function<void(ServerWindow&, std::string_view line)>;
  void SetCommandExecutor(CommandExecutor executor) { executor_ = std::move(executor); }

  // ---- replies the dispatcher hands back to the session ----
  void HandlePing(std::string_view params);
  void HandleWelcome(const ServerMessage& msg);       // 001
  void HandleNickInUse(std::string_view reply_text);  // 433 before login
  void HandleEndOfMotd();                             // 376 and 422
  // ERROR from the server: the session ends as if the server had closed the connection.
  void HandleServerError();
  void HandleNickChange(std::string_view old_nick, std::string_view new_nick);

  // The user's events (nullptr when none are installed).
  EventSink* events() const { return hooks_.events; }
  void SetEventSink(EventSink* events) { hooks_.events = events; }
  // Questions to the user (nullptr when nobody can be asked).
  Prompts* prompts() const { return hooks_.prompts; }

  // ---- display ----
  void Show(display::Category category, std::string_view text);
  void ShowSeparator();
  void ShowInAll(display::Category category, std::string_view text);
  // A display line as given (its category byte, if any, is part of it).
  void ShowRaw(std::string_view display_line) {
    if (hooks_.view) hooks_.view->AddLine(display_line);
  }

  // ---- windows of this connection ----
  void AddWindow(std::shared_ptr<SessionWindow> window);
  void RemoveWindow(const SessionWindow* window);
  // The window of that name (A-Z case ignored): with `dcc_chats` false DCC chats are
  // skipped, with true only they count. The server window itself answers to the first
  // word of its host; it is returned as nullptr with `*is_server` set. Hashed: constant
  // time however many windows are open.
  SessionWindow* FindWindow(std::string_view name, bool dcc_chats, bool* is_server = nullptr) const;
  // A window of this connection now answers to another name (a query partner's new nick).
  void WindowRenamed(const SessionWindow* window);
  const std::vector<std::shared_ptr<SessionWindow>>& windows() const { return windows_; }

  // ---- callbacks on server messages ----
  void RegisterCallback(std::string_view command_word, std::string_view name);
  void UnregisterCallback(std::string_view command_word);
  void ClearCallbacks() { callback_registry_.clear(); }
  // (command word, name) pairs in registration order.
  const std::vector<std::pair<std::string, std::string>>& callbacks() const { return callback_registry_; }

  // ---- state ----
  void SetNewNick(std::string_view nick);
  const std::string& CurrentNick() const { return current_nick_; }
  const std::string& NetworkName() const { return network_name_; }
  const std::string& ServerHost() const { return server_host_; }
  const std::string& ServerName() const { return server_name_; }
  const std::string& CurrentPort() const { return current_port_; }
  const std::string& PortList() const { return port_list_; }
  const std::string& LocalHost() const { return local_host_; }
  const std::string& LocalAddressText() const { return local_address_text_; }
  bool connecting() const { return connecting_; }
  bool active() const { return active_; }
  bool logged_in() const { return logged_in_; }
  // Whether the server acknowledged this capability on the current connection.
  bool CapabilityEnabled(std::string_view name) const { return capabilities_ && capabilities_->enabled(name); }
  bool socks_handshake() const { return socks_handshake_; }
  bool has_socket() const { return transport_ != nullptr; }
  bool reconnect_pending() const { return reconnect_timer_ != 0; }
  // Waiting for the welcome (001) to the registration lines sent.
  bool awaiting_welcome() const { return registration_timer_ != 0; }
  bool connected() const;
  UserModes& user_modes() { return modes_; }
  std::string EncodeUserMode() const { return modes_.Encode(); }
  void DecodeUserMode(std::string_view modes, bool reset) { modes_.Decode(modes, reset); }
  SessionSettings& settings() { return settings_; }
  const SessionSettings& settings() const { return settings_; }
  SendQueue& send_queue() { return queue_; }
  // The loop the session runs on (for timers of what belongs to this connection).
  net::EventLoop& loop() const { return loop_; }
  std::vector<std::string>& rejoin_list() { return rejoin_; }
  bool channel_list_running() const { return channel_list_running_; }
  void SetChannelListRunning(bool running) { channel_list_running_ = running; }
  // WHOIS, WHO and USERHOST lookups waiting for replies; emptied when the session ends.
  PendingLookups& lookups() { return lookups_; }
  // Received bytes not yet cut into lines.
  std::size_t buffered_bytes() const { return assembler_.buffered(); }
  // The notify list at work: who of it is on, the polls and the MONITOR news.
  NotifyWatch& notify() { return notify_; }
  const NotifyWatch& notify() const { return notify_; }
  bool ison_pending() const { return notify_.ison_pending(); }
  void SetIsonPending(bool pending) { notify_.SetIsonPending(pending); }
  // Pacing and notify settings changed: apply them to a live session.
  void ApplySettings();
  // Fired once per session end (tests, the frame's window lists).
  std::function<void()> on_session_end;
  // Hook for the DCC parts of the periodic duties: returns true when it handled the tick.
  std::function<bool(ServerWindow&)> on_tick_offers;

  // The server name while not connected.
  static std::string_view NoServerName();

  // The delay before the n-th reconnect attempt in a row (n from 1), in milliseconds:
  // `base` doubling up to a minute.
  static std::int64_t ReconnectDelayMs(int attempt, std::int64_t base = 3000);

 private:
  void StartConnect();
  void OnTransportConnect(int error, const std::string& error_text);
  void OnTransportRead();
  void OnTransportDisconnect();
  void OnTransportTimeout();
  // The server side ended the session (closed, ERROR, no welcome, no answer): Disconnect,
  // then reconnect as the settings say.
  void SessionLost();
  void StartRegistrationDeadline();
  void StopRegistrationDeadline();
  void RegistrationTimedOut();
  // The check for a dead link of a registered session.
  void StartLagCheck();
  void ArmLagCheck(std::int64_t delay_ms);
  void CheckLag();
  void OnTransportInfo(int code);
  void StartSocksRequest();
  void HandleSocksReply(std::string_view reply);
  void SendRegistration();
  // After the connect (and the proxy): TLS first when the port asks for it.
  void ContinueAfterConnect();
  void TlsOutcome(const std::string& error, const std::string& fingerprint);
  // A refused certificate: the user may trust it by its fingerprint from now on (saved in
  // the profile), and the connection is made again.
  void AskTrustCertificate(const std::string& reason, const std::string& fingerprint);
  void HandleCapabilityLine(const ServerMessage& msg);
  // A protocol line (with CR LF) to the transport in the connection's wire character set.
  void SendWire(std::string_view protocol_line);
  void FinishRegistration(std::string server_name);
  void ParseLine(std::string& line);
  void PostReconnectRequest();
  void ReconnectRequest();
  void RememberChannelsToRejoin();
  void StartPacingTimer();
  void StopPacingTimer();
  void PacingTick();
  void CloseMessageWindows(bool include_dcc_chats);
  void SetCaptionEntry(std::string_view text);
  void ShowError(std::string_view text) { Show(display::kErrorMessage, text); }
  void ShowNote(std::string_view text) { Show(display::kNote, text); }
  // Both nicks taken: asks for another one (posted by the 433 handler).
  void AskNewNick();
  bool nick_prompt_pending_ = false;

  net::EventLoop& loop_;
  TransportFactory transport_factory_;
  SessionSettings settings_;
  Hooks hooks_;
  CommandExecutor executor_;
  std::unique_ptr<SessionTransport> transport_;
  net::Liveness alive_;

  std::string network_name_, server_host_, port_list_, current_port_;
  std::string server_name_;
  std::string current_nick_, local_host_, local_address_text_;
  std::uint32_t local_address_ = 0;
  UserModes modes_;

  bool connecting_ = false;
  bool socks_handshake_ = false;
  bool use_tls_ = false;                        // the current port was written "+port"
  std::optional<CapNegotiation> capabilities_;  // since CAP LS was sent on this connection
  bool send_utf8_ = false;                      // lines leave in UTF-8
  std::size_t unshown_characters_ = 0;          // received characters the code page lacks
  bool active_ = false;
  bool logged_in_ = false;
  bool user_disconnect_ = false;
  bool next_port_ = false;
  bool alternate_tried_ = false;
  bool channel_list_running_ = false;
  bool registration_pending_ = false;  // waiting for the reverse lookup of the peer

  SendQueue queue_;
  PendingLookups lookups_;
  LineAssembler assembler_;
  NotifyWatch notify_{*this};
  std::string socks_reply_;
  std::vector<char> receive_buffer_;
  ServerMessage message_;
  int keepalive_ticks_ = 0;
  std::vector<std::string> rejoin_;
  std::vector<std::shared_ptr<SessionWindow>> windows_;
  // The windows by name, each name's in the order they were added, and the name each
  // window is filed under.
  std::unordered_map<std::string, std::vector<SessionWindow*>, text::HashNoCase, text::EqualNoCase> by_name_;
  std::unordered_map<const SessionWindow*, std::string> filed_as_;
  void Unindex(const SessionWindow* window);
  void Index(SessionWindow* window);
  std::vector<std::pair<std::string, std::string>> callback_registry_;

  net::EventLoop::TimerId pacing_timer_ = 0;
  net::EventLoop::TimerId reconnect_timer_ = 0;
  int reconnect_attempts_ = 0;
  // Sessions in a row that ended before login with no port left to try.
  int early_closes_ = 0;
  net::EventLoop::TimerId registration_timer_ = 0;
  net::EventLoop::TimerId lag_timer_ = 0;
  std::int64_t last_receive_ms_ = 0;
  std::int64_t probe_sent_ms_ = -1;  // when the unanswered PING left; -1: none out
};

}  // namespace torva::irc
