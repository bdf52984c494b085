/*
 * Runs one IRC server session and its window: connecting (optionally through a SOCKS4 proxy and
 * TLS), registering, reading and routing lines, sending, and ending or reconnecting. StartConnect
 * builds a transport whose handlers lead to OnTransportConnect, then through StartSocksRequest and
 * HandleSocksReply to ContinueAfterConnect and SendRegistration; the peer-name lookup ends in
 * FinishRegistration, which sends the login lines and starts the registration deadline.
 * OnTransportRead assembles lines for ParseLine, which hands each to capability negotiation,
 * registered callbacks, and then the dispatcher or the built-in handlers; the end of the MOTD
 * marks login and runs rejoins or autoexec. Disconnect is the one teardown that resets flags,
 * timers, queue and views, and SessionLost, the time-outs and the lag check decide whether
 * PostReconnectRequest schedules another attempt. Every deferred callback holds a token from
 * alive_, so none of them runs once the window is destroyed.
 */
#include "irc/server_window.h"
#include "display/format_codes.h"
#include "irc/event_ids.h"

#include <algorithm>

#include "config/profile.h"
#include "display/categories.h"
#include "irc/char_set.h"
#include "irc/connection_entry.h"
#include "irc/socks4.h"
#include "irc/tokenizer.h"
#include "net/address.h"
#include "net/socket_error.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::irc {

using namespace text::literals;
using display::Category;

namespace {

// Ends the PING argument word at NUL, LF, CR or space; the explicit length 4 keeps the leading
// NUL, which a plain C string literal would cut off.
constexpr CharSet kPingWordEnd{std::string_view("\0\n\r ", 4)};
// Word separators for host and nick tokens: NUL and space, again given with an explicit length so
// that the NUL counts.
constexpr CharSet kBlank{std::string_view("\0 ", 2)};
// Longest server name kept; names from the peer lookup and from the welcome prefix are both cut to
// this.
constexpr std::size_t kMaxServerName = 80;
// FinishRegistration cuts the USER line to two bytes below this, 253 bytes, measured in the wire
// encoding.
constexpr std::size_t kMaxUserLine = 255;
// How long a registration waits for the welcome when the connect time-out is not set.
constexpr int kDefaultRegistrationSeconds = 60;
// How many times in a row a session that ends before login is started again from the
// whole entry (after the ports of the entry were tried) before the window gives up.
constexpr int kMaxEarlyReconnects = 3;

// Progress texts of the status panel, by progress code.
constexpr std::string_view kProgressTexts[] = {
    "หยุดเฉยๆ"_cp874, "Looking up host", "กำลงติดต่อ"_cp874, "เชื่อมต่อ"_cp874, "กำลังรอ"_cp874, "ยังอ่าน"_cp874,
    "ส่งอยู่"_cp874,    "Closed",          "Timed Out",      "Accepted",     "Error",
};

// Caption of the connect button while idle; ConnectOrCancel reads the button as "start" in this
// state.
constexpr std::string_view kConnectCaption = "ติดต่อ "_cp874;
// Caption while a connect runs or a reconnect waits; the same button then cancels.
constexpr std::string_view kCancelCaption = "ยกเลิก"_cp874;

// Help text of the nick prompt in AskNewNick, which pads it with 70 spaces before showing it.
constexpr std::string_view kNickPromptHelp = "ชื่อหลักและชื่อสำรองมีผู้ใช้อยู่ในขณะนี้กรุณาใส่ชื่อใหม่"_cp874;

// How long a registration waits for the welcome: the connect time-out when it is set.
int RegistrationSeconds(const config::OptionsRecord& options) {
  // For example a connect_timeout of 45 gives 45 seconds, while 0 or a negative value gives 60.
  return options.connect_timeout > 0 ? options.connect_timeout : kDefaultRegistrationSeconds;
}

// Parses a port number; empty text, text that is not a number, 0 and values from 65536 up all give
// fallback, so "6697" gives 6697 and "70000" gives fallback.
std::uint16_t PortNumber(std::string_view text, std::uint16_t fallback) {
  const auto v = TryIntValue(text);
  return v && *v > 0 && *v < 65536 ? static_cast<std::uint16_t>(*v) : fallback;
}

// The server's port without the "+" that asks for TLS.
std::uint16_t ServerPortNumber(std::string_view port_text) {
  // "+6697" gives 6697 here; whether TLS is used is decided separately in StartConnect from the
  // same "+".
  if (port_text.starts_with('+')) port_text.remove_prefix(1);
  return PortNumber(port_text, 6667);
}

}  // namespace

// Name shown as server name and caption while no session is open; Disconnect puts it back.
std::string_view ServerWindow::NoServerName() { return "หน้าต่างระบบ "_cp874; }

// With a base of 2000 ms: attempt 1 gives 2000, attempt 3 gives 8000, attempt 6 doubles to 64000
// and is capped at 60000. A base of 0 or below is raised to 1 ms first.
std::int64_t ServerWindow::ReconnectDelayMs(int attempt, std::int64_t base) {
  // A few seconds at first, doubling up to a minute: a refused connection never turns
  // into a busy loop, and a server that is back soon is found soon.
  std::int64_t delay = std::max<std::int64_t>(base, 1);
  // Doubling stops once the delay reaches the cap, so a large attempt count cannot overflow the
  // value.
  for (int i = 1; i < attempt && delay < 60000; ++i) delay *= 2;
  return std::min<std::int64_t>(delay, 60000);
}

// The constructor normalizes the settings once (nicks, ident, real name and password cut to fixed
// lengths) and parses the connection entry so that host and ports are known before the first
// connect.
ServerWindow::ServerWindow(net::EventLoop& loop, TransportFactory transport_factory, SessionSettings settings,
                           Hooks hooks)
    : loop_(loop),
      transport_factory_(std::move(transport_factory)),
      settings_(std::move(settings)),
      hooks_(hooks),
      server_name_(NoServerName()),
      queue_([this](const std::string& line) {
        // A queued line leaves only on a connection; otherwise it is shown and dropped.
        if (!connected()) {
          ShowError("โปรดเชื่อมต่อ"_cp874);
          return;
        }
        // A failed paced send shows the socket error instead of unwinding into the queue that
        // called it.
        try {
          SendWire(line);
        } catch (const net::SocketError& e) {
          ShowError(e.what());
        }
      }) {
  notify_.SetReports(hooks_.notify);
  // Cut by characters here; FinishRegistration cuts it again by wire bytes once the wire charset
  // is known.
  current_nick_ = text::Limit(settings_.nick, kMaxNick);
  settings_.alternate_nick = text::Limit(settings_.alternate_nick, kMaxNick);
  if (settings_.ident.empty()) settings_.ident = "torva";
  settings_.ident = text::Limit(settings_.ident, 20);
  settings_.real_name = text::Limit(settings_.real_name, 80);
  settings_.server_password = text::Limit(settings_.server_password, 45);
  modes_.invisible = settings_.invisible;
  modes_.server_notices = settings_.server_notices;
  modes_.wallops = settings_.wallops;
  // Sized once to the assembler's largest read; every Receive call reads into this buffer.
  receive_buffer_.resize(LineAssembler::kMaxRead);
  // Parsed here so that FindWindow and captions have server_host_ before any connect; StartConnect
  // parses the entry again unless it is moving on to the next port.
  const ConnectionTarget t = ParseConnectionEntry(settings_.connection_entry);
  network_name_ = t.network;
  server_host_ = t.host;
  port_list_ = t.port_list;
}

ServerWindow::~ServerWindow() {
  // Ending alive_ first makes every pending timer, post and transport callback see a dead token
  // and return without touching this object.
  alive_.End();
  if (pacing_timer_) loop_.CancelTimer(pacing_timer_);
  if (reconnect_timer_) loop_.CancelTimer(reconnect_timer_);
  if (registration_timer_) loop_.CancelTimer(registration_timer_);
  if (lag_timer_) loop_.CancelTimer(lag_timer_);
  // Cleared so that no transport handler calls in while the remaining members are torn down.
  if (transport_) transport_->SetHandlers({});
}

// True only with a transport whose socket is connected; false between sessions.
bool ServerWindow::connected() const { return transport_ && transport_->Connected(); }

// ---- display ------------------------------------------------------------------------

void ServerWindow::Show(display::Category category, std::string_view text) {
  // With no view the line is dropped.
  if (!hooks_.view) return;
  std::string line;
  line.reserve(text.size() + 1);
  // The first byte of each line carries the category, and the text follows it.
  line += static_cast<char>(category);
  line += text;
  hooks_.view->AddLine(line);
}

void ServerWindow::ShowSeparator() {
  if (hooks_.view) hooks_.view->AddLine("-");
}

// Shows the line here and in every window that is not a DCC chat, each time with the same leading
// category byte.
void ServerWindow::ShowInAll(display::Category category, std::string_view text) {
  Show(category, text);
  std::string line(1, static_cast<char>(category));
  line += text;
  // A window may close itself while showing a line: walk a copy.
  const auto windows = windows_;
  for (const auto& w : windows)
    if (!w->IsDccChat()) w->AddLine(line);
}

void ServerWindow::SetCaptionEntry(std::string_view text) {
  if (hooks_.frame) hooks_.frame->SetCaptionEntry(*this, text);
}

// ---- windows ------------------------------------------------------------------------

void ServerWindow::AddWindow(std::shared_ptr<SessionWindow> window) {
  // Index runs before the move, because the move leaves window empty.
  Index(window.get());
  windows_.push_back(std::move(window));
}

// by_name_ lists the windows under each name, and filed_as_ records the name each window was filed
// under, so Unindex finds the entry even after the window's Name() has changed.
void ServerWindow::Index(SessionWindow* window) {
  std::string name = window->Name();
  by_name_[name].push_back(window);
  filed_as_[window] = std::move(name);
}

// Windows never indexed are ignored; a bucket left empty is erased so by_name_ holds no empty
// lists.
void ServerWindow::Unindex(const SessionWindow* window) {
  const auto filed = filed_as_.find(window);
  if (filed == filed_as_.end()) return;
  if (auto it = by_name_.find(filed->second); it != by_name_.end()) {
    std::erase(it->second, window);
    if (it->second.empty()) by_name_.erase(it);
  }
  filed_as_.erase(filed);
}

// Windows not held here are ignored; the shared_ptr erased may be the last owner, so window must
// not be used after this call.
void ServerWindow::RemoveWindow(const SessionWindow* window) {
  const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
  if (it == windows_.end()) return;
  Unindex(window);
  windows_.erase(it);
}

// Re-files the window under its new name, which Index reads from Name().
void ServerWindow::WindowRenamed(const SessionWindow* window) {
  const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
  if (it == windows_.end()) return;
  Unindex(window);
  Index(it->get());
  // Windows of one name are found in the order of the window list.
  auto& same = by_name_[(*it)->Name()];
  // Sorts the bucket by position in windows_: if A comes before B in the list and A is renamed to
  // B's name, the bucket [B, A] becomes [A, B].
  std::stable_sort(same.begin(), same.end(), [&](const SessionWindow* a, const SessionWindow* b) {
    const auto pa = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == a; });
    const auto pb = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == b; });
    return pa < pb;
  });
}

// Returns the first window of that name whose DCC-chat flag equals dcc_chats; with none, and only
// for non-DCC lookups, is_server is set when name equals the first word of the server host apart
// from case.
SessionWindow* ServerWindow::FindWindow(std::string_view name, bool dcc_chats, bool* is_server) const {
  if (is_server) *is_server = false;
  if (auto it = by_name_.find(name); it != by_name_.end())
    for (SessionWindow* w : it->second)
      if (w->IsDccChat() == dcc_chats) return w;
  std::string_view host = server_host_;
  const std::string_view first_word = TakeToken(host, kBlank);
  if (!dcc_chats && is_server && !first_word.empty() && text::EqualsNoCase(first_word, name)) *is_server = true;
  return nullptr;
}

// Walks a copy because Close and RemoveWindow both change windows_.
void ServerWindow::CloseMessageWindows(bool include_dcc_chats) {
  const auto windows = windows_;
  for (const auto& w : windows)
    if (include_dcc_chats || !w->IsDccChat()) {
      w->Close();
      RemoveWindow(w.get());
    }
}

// ---- callbacks ------------------------------------------------------------------------

void ServerWindow::RegisterCallback(std::string_view command_word, std::string_view name) {
  // One entry per command word, matched without case; registering the same word again replaces the
  // callback name and keeps the entry's place in the order.
  for (auto& [word, callback] : callback_registry_)
    if (text::EqualsNoCase(word, command_word)) {
      callback = name;
      return;
    }
  callback_registry_.emplace_back(command_word, name);
}

void ServerWindow::UnregisterCallback(std::string_view command_word) {
  // Removes every entry whose word matches without case.
  std::erase_if(callback_registry_, [&](const auto& e) { return text::EqualsNoCase(e.first, command_word); });
}

// ---- connecting -----------------------------------------------------------------------

void ServerWindow::ConnectOrCancel() {
  // The button has three roles in this order: cancel a waiting reconnect, cancel a connect or
  // SOCKS handshake in progress, or start a new connect.
  if (reconnect_timer_) {  // a reconnect waits: the button cancels it
    loop_.CancelTimer(reconnect_timer_);
    reconnect_timer_ = 0;
    // Resetting the count makes the next automatic retry start again from the base delay.
    reconnect_attempts_ = 0;
    next_port_ = false;
    if (hooks_.frame) hooks_.frame->SetActivity(false);
    if (hooks_.view) hooks_.view->SetConnectCaption(kConnectCaption);
    return;
  }
  if (connecting_ || socks_handshake_) {
    if (logged_in_ || connecting_ || active_ || socks_handshake_) Disconnect();
    return;
  }
  early_closes_ = 0;  // the user asks: the servers get their full number of tries again
  // Channel windows still open from an earlier session are joined again once logged in.
  if (rejoin_.empty()) RememberChannelsToRejoin();
  const auto rejoin = rejoin_;
  StartConnect();
  rejoin_ = rejoin;
}

void ServerWindow::StartConnect() {
  if (hooks_.frame) hooks_.frame->SetActivity(true);
  notify_.ConnectStarted();
  socks_handshake_ = false;
  user_disconnect_ = false;
  if (hooks_.view) hooks_.view->SetConnectCaption(kCancelCaption);

  // A retry of the same entry takes the next port left in port_list_ and keeps the previous port
  // when the list is empty; otherwise the entry is parsed again and its first port taken, with the
  // default IRC port when it has none.
  if (next_port_) {
    next_port_ = false;
    if (!port_list_.empty()) current_port_ = TakeFirstPort(port_list_);
  } else {
    const ConnectionTarget t = ParseConnectionEntry(settings_.connection_entry);
    network_name_ = t.network;
    server_host_ = t.host;
    port_list_ = t.port_list;
    current_port_ = TakeFirstPort(port_list_);
    if (current_port_.empty()) current_port_ = kDefaultIrcPort;
  }
  // Giving up leaves no transport and restores the idle caption; no reconnect is scheduled from
  // here.
  auto give_up = [this](std::string_view message) {
    ShowError(message);
    if (hooks_.frame) hooks_.frame->SetActivity(false);
    if (hooks_.view) hooks_.view->SetConnectCaption(kConnectCaption);
  };
  if (server_host_.empty()) return give_up(" No server specified");
  if (current_port_.empty()) return give_up(" No port specified");

  // Each attempt gets a fresh transport; assigning it releases any transport still held from
  // before.
  transport_ = transport_factory_();
  // Each handler checks the token, so a transport event that arrives after the window died does
  // nothing.
  net::Liveness::Token token = alive_.token();
  transport_->SetHandlers({
      [this, token](int error, const std::string& message) {
        if (token.alive()) OnTransportConnect(error, message);
      },
      [this, token] {
        if (token.alive()) OnTransportRead();
      },
      [this, token] {
        if (token.alive()) OnTransportDisconnect();
      },
      [this, token] {
        if (token.alive()) OnTransportTimeout();
      },
      [this, token](int code) {
        if (token.alive()) OnTransportInfo(code);
      },
  });
  ShowNote(text::Cat({"ทำการเชื่อมต่อสู่ระบบของ "_cp874, server_host_, " บนพอร์ท "_cp874, current_port_}));
  ShowNote(transport_->Description());

  std::string host = server_host_;
  // The "+" is read before the port number is parsed; with SOCKS the TLS handshake still runs
  // later, end to end over the proxied link.
  use_tls_ = current_port_.starts_with('+');
  std::uint16_t port = ServerPortNumber(current_port_);
  // With SOCKS the socket goes to the proxy (port 1080 by default); the server's address and port
  // travel inside the SOCKS request instead.
  if (settings_.socks.enabled) {
    host = settings_.socks.socks_host;
    port = PortNumber(settings_.socks.socks_port, 1080);
  }
  connecting_ = true;
  // Falls back to 30 seconds when no connect time-out is set.
  const int timeout = settings_.options.connect_timeout > 0 ? settings_.options.connect_timeout : 30;
  try {
    // The second argument is whether host consists only of digits and dots.
    transport_->Open(host, IsDigitsAndDots(host), port, timeout);
  } catch (const net::SocketError& e) {
    if (connecting_ || active_ || logged_in_ || socks_handshake_) Disconnect();
    ShowError(e.what());
    return;
  } catch (const std::exception&) {
    ShowError("Unable to connect to server");
    PostReconnectRequest();
    return;
  }
  if (hooks_.view) hooks_.view->FocusInput();
}

void ServerWindow::OnTransportConnect(int error, const std::string& error_text) {
  // Any failure to connect (no transport, an error code, or a socket that is not connected) ends
  // the attempt and schedules a reconnect.
  if (!transport_ || error != 0 || !transport_->Connected()) {
    const std::string message = error_text;  // owned by the connection Disconnect frees
    Disconnect();
    if (error != 0 && !message.empty()) ShowError(message);
    ShowError(text::Cat({"ไม่สามารถจะติดต่อกับ "_cp874, server_host_}));
    PostReconnectRequest();
    return;
  }
  // The socket is connected at this point; the next step depends on whether a proxy sits in
  // between.
  transport_->SetLinger(false);
  if (!settings_.socks.enabled) {
    ContinueAfterConnect();
    return;
  }
  StartSocksRequest();
}

void ServerWindow::ContinueAfterConnect() {
  // Without TLS, registration starts at once; with TLS it starts only after the handshake succeeds
  // in TlsOutcome.
  if (!use_tls_) return SendRegistration();
  net::TlsClientOptions options;
  options.server_name = server_host_;
  options.ca_file = settings_.tls.ca_file;
  options.pinned_sha256 = settings_.tls.pinned_sha256;
  options.client_certificate_file = settings_.tls.client_certificate;
  const net::Liveness::Token token = alive_.token();
  transport_->StartTls(options, [this, token](const std::string& error, const std::string& fingerprint) {
    if (token.alive()) TlsOutcome(error, fingerprint);
  });
}

void ServerWindow::TlsOutcome(const std::string& error, const std::string& fingerprint) {
  if (error.empty()) {
    ShowNote(text::Cat({"Secure connection: ", transport_->SecurityDescription()}));
    SendRegistration();
    return;
  }
  // Never a fall-back to plain text, and no new attempt: the certificate will not change.
  Disconnect();
  ShowError(text::Cat({"TLS: ", error}));
  // With no fingerprint there is no certificate to offer for trust, so only the error is shown.
  if (fingerprint.empty()) return;
  ShowError(text::Cat({"TLS: the server's certificate has the SHA-256 fingerprint ", fingerprint}));
  // Without a profile there is nowhere to save a trusted fingerprint, so neither the hint nor the
  // prompt follows.
  if (settings_.profile.empty()) return;
  ShowNote(text::Cat({"TLS: to trust this certificate from now on, put ", config::kTlsFingerprintKey, "=", fingerprint,
                      " in the [", config::kTlsSection, "] section of the profile"}));
  // Asked once the read is over: a dialog runs the event loop.
  if (!hooks_.prompts) return;
  const net::Liveness::Token token = alive_.token();
  loop_.Post([this, token, error, fingerprint] {
    if (token.alive()) AskTrustCertificate(error, fingerprint);
  });
}

void ServerWindow::AskTrustCertificate(const std::string& reason, const std::string& fingerprint) {
  // Returns when a connect or reconnect has started since the failure, or when there is no prompt
  // hook.
  if (transport_ || reconnect_timer_ || !hooks_.prompts) return;  // a new connection was started meanwhile
  const net::Liveness::Token token = alive_.token();
  // AskYesNo runs the event loop, so afterwards the token and the connection state are checked
  // again before anything is acted on.
  const bool trust =
      hooks_.prompts->AskYesNo(text::Cat({"The certificate of ", server_host_, " was refused (", reason,
                                          "). Trust the certificate with the SHA-256 fingerprint ", fingerprint,
                                          " for this profile from now on, and connect again?"}));
  if (!token.alive() || !trust || transport_ || reconnect_timer_) return;
  std::string write_error;
  // The fingerprint is saved to the profile before it is used; if saving fails, the settings stay
  // unchanged and no connect starts.
  if (!config::WriteTrustedFingerprint(settings_.profile, fingerprint, &write_error)) {
    ShowError(text::Cat({"TLS: the fingerprint could not be saved in the profile: ", write_error}));
    return;
  }
  settings_.tls.pinned_sha256 = fingerprint;
  ShowNote(text::Cat({"TLS: the certificate with the fingerprint ", fingerprint, " is trusted from now on"}));
  // ConnectOrCancel resets the early-close count and keeps the channels to rejoin, just as a
  // user-started connect does.
  ConnectOrCancel();
}

// A SOCKS4 request carries only an IPv4 address, so the server host is resolved here unless it is
// already dotted; the request also carries the server port and the userid cut to 20 characters.
void ServerWindow::StartSocksRequest() {
  const std::uint16_t port = ServerPortNumber(current_port_);
  auto send_request = [this, port](std::uint32_t address) {
    std::string notice = "Requesting SOCKS connection to ";
    notice += net::DottedText(address);
    Show(Category::kServerNotices, notice);
    // The flags are switched before sending so that OnTransportRead collects the fixed-size reply
    // instead of assembling lines.
    socks_handshake_ = true;
    active_ = true;
    connecting_ = false;
    socks_reply_.clear();
    try {
      transport_->Send(BuildSocks4Request(address, port, text::Limit(settings_.socks.userid, 20)));
    } catch (const net::SocketError& e) {
      ShowError(e.what());
    }
  };
  auto fail = [this] {
    active_ = false;
    connecting_ = false;
    ShowError("Unable to connect via SOCKS");
    Disconnect();
  };
  if (std::uint32_t address = 0; net::ParseDotted(server_host_, address)) return send_request(address);
  net::Liveness::Token token = alive_.token();
  transport_->ResolveHost(server_host_, [this, token, send_request, fail](int error, std::uint32_t address) {
    // The transport may have been cleared or replaced while the lookup ran.
    if (!token.alive() || !transport_) return;
    if (error != 0) {
      if (hooks_.prompts) hooks_.prompts->MessageBox("Cannot convert host address", "WINSOCK ERROR");
      if (token.alive() && transport_) fail();  // the box may have outlived the window
      return;
    }
    send_request(address);
  });
}

// In SOCKS4 a reply code of 90 means the request was granted; any other code ends the session.
void ServerWindow::HandleSocksReply(std::string_view reply) {
  const int code = Socks4ReplyCode(reply);
  Show(Category::kServerNotices, Socks4ReplyText(code));
  socks_handshake_ = false;
  if (code == 90) {
    ContinueAfterConnect();
  } else {
    Disconnect();
  }
}

void ServerWindow::SendRegistration() {
  if (hooks_.frame) hooks_.frame->NotifyAddNetwork(network_name_);
  keepalive_ticks_ = 0;
  if (hooks_.view) {
    ServerWindowView::Buttons b;
    b.connect = false;
    b.disconnect = true;
    b.channel_list = true;
    hooks_.view->SetButtons(b);
  }
  {
    const std::string host_name = transport_->LocalHostName();
    std::string_view cursor = host_name;
    // Only the first word of the local host name is kept.
    local_host_ = TakeToken(cursor, kBlank);
  }
  local_address_text_ = transport_->LocalAddressText();
  local_address_ = transport_->LocalAddress();
  if (local_host_.empty()) local_host_ = local_address_text_;
  ShowNote(text::Cat({"เครื่องผู้ใช้ "_cp874, local_host_}));
  if (local_host_.find('.') == std::string::npos) local_host_ = "127.0.0.1";
  constexpr std::string_view ip = "ไอพี: "_cp874, port_word = " พอร์ท "_cp874;
  ShowNote(text::Cat({ip, local_address_text_, port_word, text::IntToStr(transport_->LocalPort())}));
  ShowNote(text::Cat({ip, transport_->PeerAddressText(), port_word, text::IntToStr(transport_->PeerPort())}));

  // Disconnect clears this flag, and the lookup result below is then ignored.
  registration_pending_ = true;
  net::Liveness::Token token = alive_.token();
  transport_->PeerHostName([this, token](std::string name) {
    if (!token.alive() || !transport_ || !registration_pending_) return;
    FinishRegistration(std::move(name));
  });
}

void ServerWindow::FinishRegistration(std::string server_name) {
  registration_pending_ = false;
  // The connect event can veto the login lines by returning false; with no event hook the lines
  // are sent.
  const bool keep_going = hooks_.events ? hooks_.events->RaiseEvent(*this, kOnConnect, {"*", "*!*", "", ""}) : true;
  if (!transport_) return;  // the event's commands may have ended the session
  server_name_ = text::Limit(server_name, kMaxServerName);
  active_ = true;
  last_receive_ms_ = loop_.NowMs();
  // Capability state is rebuilt for each session, and only when negotiation is enabled.
  capabilities_.reset();
  // In auto mode sending starts in CP874 and may switch to UTF-8 in ParseLine.
  send_utf8_ = settings_.wire_charset == WireCharset::kUtf8;
  // The server counts a nick's length in its own bytes.
  current_nick_ = LimitWireBytes(current_nick_, kMaxNick, send_utf8_);
  // In verbose mode, or after a veto, no login lines are sent and no deadline runs.
  if (!settings_.verbose && keep_going) {
    try {
      if (settings_.negotiate_capabilities) {
        // The lines from Begin go out ahead of PASS, NICK and USER.
        capabilities_.emplace(settings_.sasl);
        SendDirect(capabilities_->Begin());
      }
      if (!settings_.server_password.empty()) SendDirect("PASS :" + settings_.server_password);
      SendDirect("NICK " + current_nick_);
      std::string user =
          "USER " + settings_.ident + " " + local_host_ + " " + server_host_ + " :" + settings_.real_name;
      // For example, a long real name is cut so that the whole USER line fits in 253 wire bytes.
      SendDirect(LimitWireBytes(user, kMaxUserLine - 2, send_utf8_));
    } catch (const net::SocketError& e) {
      ShowError(e.what());
    }
    // We registered, so the welcome is owed: a server that accepts and then says nothing
    // is not waited for without end. (Without the lines the user registers by hand.)
    StartRegistrationDeadline();
  }
  SetCaptionEntry(server_name_ + ":" + current_nick_);
  connecting_ = false;
  if (hooks_.view) hooks_.view->SetConnectCaption(kConnectCaption);
  // Lines that arrived while the lookup ran were left waiting in the socket.
  if (transport_) OnTransportRead();
}

// ---- reading --------------------------------------------------------------------------

void ServerWindow::OnTransportRead() {
  // Runs for each read notification from the transport, and once more from FinishRegistration.
  if (!transport_) return;
  if (!active_) {
    // After a disconnect was asked for, what still arrives is read and dropped.
    if (transport_->Cancelled()) {
      try {
        // Reads until Receive returns 0 and discards the data.
        while (transport_ && transport_->Receive(receive_buffer_.data(), receive_buffer_.size()) > 0) {}
      } catch (const net::SocketError& e) {
        ShowError(e.what());
      }
    }
    return;
  }
  net::Liveness::Token token = alive_.token();
  // Reads until the transport has nothing more for this pass: the socket layer hands out a
  // bounded slice per loop pass and announces the rest on the next one, so a flood never
  // keeps the loop from painting, taking input and sending.
  for (;;) {
    if (!transport_ || !active_) return;
    std::size_t n = 0;
    try {
      if (socks_handshake_) {
        // Asks only for the bytes still missing from the SOCKS reply, so no byte of the traffic
        // that follows is taken into it.
        n = transport_->Receive(receive_buffer_.data(), kSocks4ReplySize - socks_reply_.size());
        socks_reply_.append(receive_buffer_.data(), n);
        if (socks_reply_.size() == kSocks4ReplySize) {
          // HandleSocksReply either starts TLS or registration, or disconnects; the loop top then
          // checks the state again.
          HandleSocksReply(socks_reply_);
          if (!token.alive()) return;
          continue;
        }
      } else {
        n = transport_->Receive(receive_buffer_.data(), receive_buffer_.size());
      }
    } catch (const net::SocketError& e) {
      ShowError(e.what());
      // A failed read closes the connection: the session ends as if the server had.
      if (token.alive() && transport_ && !transport_->Connected()) OnTransportDisconnect();
      return;
    }
    // A read of 0 bytes ends this pass; the transport announces more data later.
    if (n == 0) return;
    last_receive_ms_ = loop_.NowMs();
    // A SOCKS reply that is still short is completed on the next pass of the loop.
    if (socks_handshake_) continue;
    assembler_.Append(std::string_view(receive_buffer_.data(), n));
    assembler_.ProcessLines([this, token](std::string& line) {
      ParseLine(line);
      // Returning false stops ProcessLines once a line has ended the session or destroyed the
      // window.
      return token.alive() && active_;
    });
    if (!token.alive()) return;
  }
}

void ServerWindow::HandleCapabilityLine(const ServerMessage& msg) {
  const net::Liveness::Token token = alive_.token();
  // Only called when capabilities_ is set, which ParseLine checks before calling.
  const CapNegotiation::Step step = capabilities_->Handle(msg.command, MessageParameters(msg.rest));
  for (const CapLine& line : step.show) {
    if (line.error)
      ShowError(line.text);
    else
      ShowNote(line.text);
  }
  try {
    for (const std::string& line : step.send) SendDirect(line);
  } catch (const net::SocketError& e) {
    ShowError(e.what());
  }
  // Checks the token because showing lines and sending both run code outside this class.
  if (step.disconnect && token.alive()) Disconnect();
}

void ServerWindow::ParseLine(std::string& line) {
  if (!active_) return;
  // Lines in other wire charsets are decoded; the running count of characters that cannot be shown
  // updates the status text only when it grows.
  if (settings_.wire_charset != WireCharset::kCp874) {
    const std::size_t before = unshown_characters_;
    line = DecodeWireLine(line, unshown_characters_);
    if (unshown_characters_ != before && hooks_.frame)
      hooks_.frame->SetStatusText(text::Cat(
          {"Characters the code page cannot show: ", text::IntToStr(static_cast<long long>(unshown_characters_))}));
  }
  // message_ is reused for every line instead of building a new message each time.
  ServerMessage& msg = message_;
  ParsePrefixAndCommand(line, msg);
  // server-time: whatever this line shows is stamped with the time the server gives it.
  std::optional<display::LineTimeScope> line_time;
  // The time tag is honoured only when the server-time capability was enabled; line_time stamps
  // every line shown until this function returns.
  if (!msg.tags.empty() && CapabilityEnabled("server-time"))
    if (const auto tag = TagValue(msg.tags, "time"))
      if (const auto when = ParseServerTime(*tag)) line_time.emplace(*when);
  // In auto mode a UTF8ONLY token in the 005 reply switches sending to UTF-8 once; the added
  // spaces match only the whole token, so "UTF8ONLYX" does not match.
  if (settings_.wire_charset == WireCharset::kAuto && !send_utf8_ && msg.command == "005" &&
      (" " + std::string(msg.rest) + " ").find(" UTF8ONLY ") != std::string::npos) {
    send_utf8_ = true;
    ShowNote("The server takes UTF-8 only: lines are sent in UTF-8");
  }
  // Capability lines never reach callbacks or the dispatcher.
  if (capabilities_ && CapNegotiation::Handles(msg.command)) return HandleCapabilityLine(msg);
  // Lines without a prefix (PING) reach callbacks too.
  if (!callback_registry_.empty()) {
    // Only the first callback whose word matches runs; when it consumes the line, handling stops,
    // and otherwise a failure is shown and the line goes on as usual.
    for (const auto& [word, name] : callback_registry_) {
      if (!text::EqualsNoCase(word, msg.command)) continue;
      const std::string callback = name;
      CallbackOutcome outcome = CallbackOutcome::kFailed;
      if (hooks_.callbacks) outcome = hooks_.callbacks->Run(*this, callback, CallbackLineText(msg));
      if (outcome == CallbackOutcome::kConsumed) return;
      if (outcome == CallbackOutcome::kNoSuchAlias) {
        ShowError(text::Cat({"ไม่เจอสคริบชื่อ"_cp874, display::MessageMarks(1), ": ", callback}));
      } else if (outcome == CallbackOutcome::kInvalidScript) {
        ShowError("Compiled script is invalid");
      }
      break;
    }
    // The callback may have ended the session.
    if (!active_) return;
  }
  ClassifyMessage(msg);
  // Once installed, the dispatcher handles every line, PING included; the switch below serves only
  // until then.
  if (hooks_.dispatcher) {
    hooks_.dispatcher->Dispatch(*this, msg);
    return;
  }
  // No dispatcher yet: show the line and keep the session itself going.
  switch (msg.route) {
    case MessageRoute::kPing: HandlePing(msg.rest); return;
    case MessageRoute::kCommand:
      if (msg.code == 10) {
        HandlePing(msg.rest);
        return;
      }
      break;
    case MessageRoute::kNumeric:
      if (msg.code == 1) HandleWelcome(msg);
      // A 433 reply before login means the nick is taken; after login it is shown as a plain line.
      if (msg.code == 433 && !logged_in_) {
        HandleNickInUse(msg.rest);
        return;
      }
      break;
    default: break;
  }
  Show(Category::kInformation, line);
  // 376 ends the MOTD and 422 reports that there is none; either one completes registration.
  if (msg.route == MessageRoute::kNumeric && (msg.code == 376 || msg.code == 422)) HandleEndOfMotd();
  if (msg.route == MessageRoute::kErrorReply) HandleServerError();
}

// ---- replies ----------------------------------------------------------------------------

void ServerWindow::HandlePing(std::string_view params) {
  if (!settings_.options.hide_server_ping_pong && hooks_.view) {
    const char category = static_cast<char>(Category::kNotice);
    hooks_.view->AddKeepAliveLine(text::Cat({std::string_view(&category, 1), "*** PING, PONG ***"}));
  }
  std::string_view cursor = params;
  // Answers with the first word of the parameters, cut to 120 characters.
  const std::string_view word = NextToken(cursor, kPingWordEnd).substr(0, 120);
  // The answer goes ahead of queued lines: behind a long paced queue it would come too
  // late and the server would drop the connection.
  SendDirect("PONG " + std::string(word));
}

// The welcome ends the registration wait and starts the lag check; the server name comes from the
// prefix without its colon, and the first parameter is the nick as the server accepted it.
void ServerWindow::HandleWelcome(const ServerMessage& msg) {
  StopRegistrationDeadline();
  StartLagCheck();
  const std::string_view name = WithoutColon(msg.address);
  server_name_ = text::Limit(name, kMaxServerName);
  std::string_view rest = msg.rest;
  const std::string_view nick = NextToken(rest, kBlank);
  if (!nick.empty()) SetNewNick(nick);
}

// The first 433 before login switches to the alternate nick once; any later one, or one with no
// alternate set, asks the user for a new nick after the read is over.
void ServerWindow::HandleNickInUse(std::string_view reply_text) {
  ShowError(reply_text);
  if (!logged_in_) {
    net::Liveness::Token token = alive_.token();
    if (!alternate_tried_ && !settings_.alternate_nick.empty()) {
      alternate_tried_ = true;
      current_nick_ = LimitWireBytes(settings_.alternate_nick, kMaxNick, send_utf8_);
      if (connected()) {
        try {
          SendDirect("NICK :" + current_nick_);
        } catch (const net::SocketError& e) {
          ShowError(e.what());
        }
        if (awaiting_welcome()) StartRegistrationDeadline();  // a new nick: a new wait
      }
      ShowNote(text::Cat({"ชื่อหลักมีคนใช้แล้วชื่อจะเปลี่ยนไปใช้ชื่อสำรอง:"_cp874, settings_.alternate_nick}));
    } else {
      alternate_tried_ = true;
      // Asked once the read is over: a dialog that runs the event loop must not do so
      // underneath the line being handled.
      if (!nick_prompt_pending_) {
        nick_prompt_pending_ = true;
        loop_.Post([this, token] {
          if (token.alive()) AskNewNick();
        });
      }
    }
  }
  ShowSeparator();
}

// A prompt that returns no value disconnects; an empty answer sends nothing and leaves the session
// waiting under the restarted deadline.
void ServerWindow::AskNewNick() {
  nick_prompt_pending_ = false;
  if (!transport_ || logged_in_) return;  // the connection ended or went on meanwhile
  net::Liveness::Token token = alive_.token();
  std::string help(kNickPromptHelp);
  // Pads the help text with 70 spaces before it is shown.
  help.append(70, ' ');
  // The user's time to think does not count against the registration.
  const bool awaiting = awaiting_welcome();
  StopRegistrationDeadline();
  std::optional<std::string> nick;
  if (hooks_.prompts) nick = hooks_.prompts->AskLine("กรุณาเปลี่ยนชื่อ "_cp874, help, current_nick_);
  if (!token.alive()) return;
  if (awaiting && transport_ && !logged_in_) StartRegistrationDeadline();
  if (nick && !nick->empty() && transport_) {
    current_nick_ = LimitWireBytes(*nick, kMaxNick, send_utf8_);
    try {
      SendDirect("NICK :" + current_nick_);
    } catch (const net::SocketError& e) {
      ShowError(e.what());
    }
  } else if (!nick) {
    Disconnect();
  }
}

// Only a change of this session's own nick, compared without case, updates the caption and
// current_nick_.
void ServerWindow::HandleNickChange(std::string_view old_nick, std::string_view new_nick) {
  if (text::EqualsNoCase(old_nick, current_nick_)) SetNewNick(new_nick);
}

void ServerWindow::SetNewNick(std::string_view nick) {
  current_nick_ = text::Limit(nick, kMaxNick);
  SetCaptionEntry(server_host_ + ":" + current_nick_);
}

// Login happens once per session; after a reconnect, rejoining the saved channels takes the place
// of the profile's autoexec lines.
void ServerWindow::HandleEndOfMotd() {
  ShowSeparator();
  if (logged_in_) return;
  logged_in_ = true;
  // Resetting these counters gives a later loss the base reconnect delay and the full early-close
  // budget again.
  reconnect_attempts_ = 0;
  early_closes_ = 0;
  StopRegistrationDeadline();
  StartLagCheck();
  if (hooks_.view) {
    ServerWindowView::Buttons b;
    b.connect = false;
    b.disconnect = true;
    b.channel_list = true;
    b.mode = true;
    hooks_.view->SetButtons(b);
  }
  Show(Category::kNotice, "คุณได้เชื่อมต่อเรียบร้อยแล้ว"_cp874);
  ShowSeparator();
  net::Liveness::Token token = alive_.token();
  // Each executed command may end the session or the window, so the token and active_ are checked
  // after each one.
  ExecuteLine("/MODE " + current_nick_ + " " + EncodeUserMode());
  if (!token.alive() || !active_) return;
  if (!rejoin_.empty()) {
    // The list is moved out and cleared, so that rejoin_ is left in a known empty state while the
    // joins run.
    const auto channels = std::move(rejoin_);
    rejoin_.clear();
    for (const auto& channel : channels) {
      ExecuteLine("/JOIN " + channel);
      if (!token.alive() || !active_) return;
    }
  } else if (!settings_.profile.empty()) {
    for (const auto& line : config::ReadAutoExecToRun(settings_.profile)) {
      ExecuteLine(line);
      if (!token.alive() || !active_) return;
    }
  }
  notify_.LoggedIn();
  if (!token.alive()) return;
  // ApplySettings runs last; it starts the pacing timer only while active_ is set.
  ApplySettings();
  if (hooks_.frame) hooks_.frame->SetActivity(false);
}

// ---- sending ----------------------------------------------------------------------------

void ServerWindow::QueueLine(std::string_view line) { queue_.Queue(line); }

// Bypasses the queue and its pacing; does nothing while not connected, and passes socket errors
// from the transport on to the caller.
void ServerWindow::SendDirect(std::string_view line) {
  if (!connected()) return;
  SendWire(MakeProtocolLine(line));
}

// CP874 lines go out as they are; in UTF-8 one protocol line may be encoded into several wire
// lines.
void ServerWindow::SendWire(std::string_view protocol_line) {
  if (!send_utf8_) {
    transport_->Send(protocol_line);
    return;
  }
  for (const std::string& wire : EncodeWireLines(protocol_line)) transport_->Send(wire);
}

void ServerWindow::ExecuteLine(std::string_view command) {
  // Commands are cut to 512 bytes before they are run or queued.
  command = command.substr(0, 512);
  if (executor_) {
    executor_(*this, command);
    return;
  }
  // Until the command processor is installed, a command is sent as a raw line.
  if (!command.empty() && command.front() == '/') command.remove_prefix(1);
  QueueLine(command);
}

// Pacing parameters are always updated, but the timer runs only during a session; restarting it
// makes a changed rate take effect.
void ServerWindow::ApplySettings() {
  queue_.SetPacing(
      {settings_.options.enable_flood_control, settings_.options.flood_delay_rate, settings_.options.flood_limit});
  if (!active_) return;
  notify_.SettingsChanged();
  if (settings_.options.enable_flood_control) {
    StopPacingTimer();
    StartPacingTimer();
  } else {
    StopPacingTimer();
  }
}

void ServerWindow::StartPacingTimer() {
  queue_.Start();
  net::Liveness::Token token = alive_.token();
  // flood_delay_rate is the timer period, at least 1; the true argument makes it repeat, unlike
  // the one-shot timers elsewhere.
  pacing_timer_ = loop_.AddTimer(std::max(1, settings_.options.flood_delay_rate), true, [this, token] {
    if (token.alive()) PacingTick();
  });
}

void ServerWindow::StopPacingTimer() {
  queue_.Stop();
  if (pacing_timer_) loop_.CancelTimer(pacing_timer_);
  pacing_timer_ = 0;
}

void ServerWindow::PacingTick() {
  // While a channel list runs, every 61st tick sends an unprompted PONG to keep the link busy;
  // with a 1000 ms period that is about once a minute.
  if (channel_list_running_ && ++keepalive_ticks_ > 60) {
    keepalive_ticks_ = 0;
    try {
      SendDirect("PONG " + std::string(text::Limit(server_name_, 85)));
    } catch (const net::SocketError& e) {
      ShowError(e.what());
    }
  }
  queue_.Tick();
}

// ---- ending ---------------------------------------------------------------------------

void ServerWindow::Disconnect(std::optional<std::string_view> quit_message) {
  // Disconnect is the one path that returns the window to idle, and it may run when no transport
  // is present.
  next_port_ = false;
  registration_pending_ = false;
  if (hooks_.frame) hooks_.frame->SetActivity(false);
  socks_handshake_ = false;
  if (hooks_.view) hooks_.view->ShowToolbar();
  // Callback registrations last only for one session.
  callback_registry_.clear();
  if (transport_) {
    ShowInAll(Category::kNotice, " **หยุดการเชื่อมต่อ**"_cp874);
    // Marks the transport so that OnTransportRead drains whatever still arrives instead of parsing
    // it.
    transport_->SetCancelled();
  }
  queue_.Clear();
  StopPacingTimer();
  StopRegistrationDeadline();
  if (lag_timer_) loop_.CancelTimer(lag_timer_);
  lag_timer_ = 0;
  // -1 means no lag probe is out.
  probe_sent_ms_ = -1;
  notify_.SessionEnded();
  lookups_.Clear();
  if (hooks_.view) {
    hooks_.view->SetConnectCaption(kConnectCaption);
    hooks_.view->SetButtons({});
  }
  logged_in_ = false;
  connecting_ = false;
  active_ = false;
  server_name_ = NoServerName();
  rejoin_.clear();
  if (transport_) {
    // QUIT is sent only when a message is given; a nullopt closes without it.
    if (quit_message && transport_->Connected()) {
      try {
        // With no text the command goes bare: "QUIT :" reads as an empty reason that
        // some servers pass on as a pair of quote marks.
        SendWire(MakeProtocolLine(quit_message->empty() ? std::string("QUIT") : "QUIT :" + std::string(*quit_message)));
      } catch (const net::SocketError&) {}
    }
    // Handlers are cleared before release so that the closing transport cannot call back into this
    // window.
    auto closing = std::move(transport_);
    closing->SetHandlers({});
    closing.reset();  // closes gracefully: what was sent still leaves
  }
  assembler_.Clear();
  {
    const auto windows = windows_;
    for (const auto& w : windows) w->SessionEnded();
  }
  if (hooks_.frame) {
    hooks_.frame->SetStatusText(kProgressTexts[0]);
    // The network is removed from the frame's list only when no other server window still uses it.
    if (!hooks_.frame->OtherServerWindowHasNetwork(*this, network_name_))
      hooks_.frame->NotifyRemoveNetwork(network_name_);
    hooks_.frame->ResetGauge();
  }
  SetCaptionEntry(NoServerName());
  if (hooks_.frame) hooks_.frame->Beep();
  alternate_tried_ = false;
  // on_session_end runs last, after every piece of state has been reset.
  if (on_session_end) on_session_end();
}

void ServerWindow::UserDisconnect(std::optional<std::string_view> quit_message) {
  // Marks the end as the user's, which stops SessionLost from reconnecting until StartConnect
  // clears the mark; a nullopt quit message becomes the configured log-off message.
  user_disconnect_ = true;
  if (reconnect_timer_) {
    loop_.CancelTimer(reconnect_timer_);
    reconnect_timer_ = 0;
  }
  Disconnect(quit_message ? *quit_message : std::string_view(settings_.options.log_off_message));
}

// Like UserDisconnect with the log-off message, but it also closes every message window, DCC chats
// included.
void ServerWindow::CloseWindow() {
  user_disconnect_ = true;
  if (reconnect_timer_) {
    loop_.CancelTimer(reconnect_timer_);
    reconnect_timer_ = 0;
  }
  Disconnect(settings_.options.log_off_message);
  CloseMessageWindows(true);
}

// A time-out disconnects and then schedules a retry, which moves on to the next port if one is
// left.
void ServerWindow::OnTransportTimeout() {
  ShowError("Connection Timed Out");
  Disconnect();
  // The time-out ends one attempt, like a refused connect: the next port is tried.
  PostReconnectRequest();
}

void ServerWindow::OnTransportDisconnect() { SessionLost(); }

void ServerWindow::HandleServerError() {
  // The server says it closes the link. Whether or not the socket follows, this session
  // is over: waiting for the close would leave it hanging on a server that keeps it open.
  if (transport_) SessionLost();
}

// After login with auto reconnect, the open channels are remembered and the entry is parsed again
// so the ports start over; before login it tries the next port or a few whole-entry retries;
// otherwise the message windows other than DCC chats close.
void ServerWindow::SessionLost() {
  const bool was_logged_in = logged_in_;
  const bool reconnect = !user_disconnect_ && settings_.options.auto_reconnect;
  // Rejoin what is open when the session comes back.
  if (was_logged_in && reconnect) RememberChannelsToRejoin();
  // Disconnect clears rejoin_, so the copy carries the list across it.
  const auto rejoin = rejoin_;
  Disconnect();
  if (was_logged_in && reconnect) {
    rejoin_ = rejoin;
    const ConnectionTarget t = ParseConnectionEntry(settings_.connection_entry);
    network_name_ = t.network;
    server_host_ = t.host;
    port_list_ = t.port_list;
    PostReconnectRequest();
    return;
  }
  if (reconnect) {
    // Ended before login: the next port is tried; with none left the whole entry is tried
    // again, a few times only, so a server that turns us away is not called on for ever.
    if (!port_list_.empty() || ++early_closes_ <= kMaxEarlyReconnects) {
      PostReconnectRequest();
      return;
    }
    ShowError(text::Cat({"Reconnecting stopped: the connection ended before registration ",
                         text::IntToStr(early_closes_), " times in a row"}));
    early_closes_ = 0;
  }
  CloseMessageWindows(false);
}

// ---- dead servers -----------------------------------------------------------------------

void ServerWindow::StartRegistrationDeadline() {
  StopRegistrationDeadline();
  net::Liveness::Token token = alive_.token();
  registration_timer_ =
      loop_.AddTimer(std::int64_t{RegistrationSeconds(settings_.options)} * 1000, false, [this, token] {
        if (!token.alive()) return;
        registration_timer_ = 0;
        RegistrationTimedOut();
      });
}

void ServerWindow::StopRegistrationDeadline() {
  if (registration_timer_) loop_.CancelTimer(registration_timer_);
  registration_timer_ = 0;
}

void ServerWindow::RegistrationTimedOut() {
  // A deadline that fires after login or after the session ended does nothing.
  if (!transport_ || logged_in_) return;
  ShowError(text::Cat({"No welcome from the server within ", text::IntToStr(RegistrationSeconds(settings_.options)),
                       " seconds: registration timed out"}));
  SessionLost();
}

// The first probe is timed from the last received data: with quiet_probe_ms at 90000 and data
// 30000 ms ago, the check fires in 60000 ms.
void ServerWindow::StartLagCheck() {
  if (lag_timer_) return;
  probe_sent_ms_ = -1;
  ArmLagCheck(settings_.quiet_probe_ms - (loop_.NowMs() - last_receive_ms_));
}

void ServerWindow::ArmLagCheck(std::int64_t delay_ms) {
  if (lag_timer_) loop_.CancelTimer(lag_timer_);
  net::Liveness::Token token = alive_.token();
  // A delay of zero or below, such as a long-quiet link, fires after 1 ms.
  lag_timer_ = loop_.AddTimer(std::max<std::int64_t>(delay_ms, 1), false, [this, token] {
    if (!token.alive()) return;
    lag_timer_ = 0;
    CheckLag();
  });
}

// Works as two states: with probe_sent_ms_ at -1 it waits for a quiet spell and then sends a PING,
// and otherwise a probe is out and its deadline has passed.
void ServerWindow::CheckLag() {
  if (!transport_ || !active_) return;
  const std::int64_t now = loop_.NowMs();
  // Anything at all that arrived after the PING shows the link is alive.
  if (probe_sent_ms_ >= 0 && last_receive_ms_ >= probe_sent_ms_) probe_sent_ms_ = -1;
  if (probe_sent_ms_ < 0) {
    const std::int64_t quiet = now - last_receive_ms_;
    // Data arrived recently, so the check is armed again for the rest of the quiet time.
    if (quiet < settings_.quiet_probe_ms) return ArmLagCheck(settings_.quiet_probe_ms - quiet);
    probe_sent_ms_ = now;
    try {
      SendDirect("PING :" + (server_name_.empty() ? std::string("torva") : server_name_));
    } catch (const net::SocketError& e) {
      ShowError(e.what());
    }
    // Any data received within probe_answer_ms clears the probe on the next check.
    return ArmLagCheck(settings_.probe_answer_ms);
  }
  // Reached only when a probe has been out for probe_answer_ms with nothing received.
  ShowError(text::Cat({"The server did not answer PING within ", text::IntToStr(settings_.probe_answer_ms / 1000),
                       " seconds: the connection is dropped"}));
  SessionLost();
}

void ServerWindow::OnTransportInfo(int code) {
  // The table has 11 texts for codes 0 to 10; codes 5 and 6 and any code out of range leave the
  // status text unchanged.
  if (code == 5 || code == 6 || code < 0 || code > 10) return;
  if (hooks_.frame) hooks_.frame->SetStatusText(kProgressTexts[code]);
}

// ---- reconnecting -----------------------------------------------------------------------

void ServerWindow::PostReconnectRequest() {
  // At most one reconnect waits at a time; each call counts an attempt, lengthening the delay
  // until login resets the count.
  if (reconnect_timer_) loop_.CancelTimer(reconnect_timer_);
  ++reconnect_attempts_;
  net::Liveness::Token token = alive_.token();
  if (hooks_.view) hooks_.view->SetConnectCaption(kCancelCaption);
  reconnect_timer_ =
      loop_.AddTimer(ReconnectDelayMs(reconnect_attempts_, settings_.reconnect_base_ms), false, [this, token] {
        if (!token.alive()) return;
        reconnect_timer_ = 0;
        ReconnectRequest();
      });
}

void ServerWindow::ReconnectRequest() {
  // With ports left the next one is tried; otherwise the whole entry is tried again, remembering
  // the channels when none are saved yet.
  if (!port_list_.empty()) {
    next_port_ = true;
  } else {
    if (rejoin_.empty()) RememberChannelsToRejoin();
    next_port_ = false;
  }
  const auto rejoin = rejoin_;
  // An attempt already in progress is left alone, and no second one starts.
  if (connecting_ || socks_handshake_) return;
  StartConnect();
  rejoin_ = rejoin;
}

void ServerWindow::RememberChannelsToRejoin() {
  // Only channel windows are remembered, by their current names and in list order.
  rejoin_.clear();
  for (const auto& w : windows_)
    if (w->IsChannel()) rejoin_.push_back(w->Name());
}

// ---- periodic duties --------------------------------------------------------------------

void ServerWindow::Tick() {
  // When on_tick_offers reports true, the notify tick is skipped for this tick.
  if (on_tick_offers && on_tick_offers(*this)) return;
  notify_.Tick();
}

}  // namespace torva::irc
