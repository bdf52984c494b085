/*
 * Answers ident queries by handling the server socket's accept, read and disconnect events, and
 * keeps its settings in an INI file. Each accepted connection gets a Peer entry keyed by its
 * socket, holding the unfinished line and an idle timer. Readable splits incoming bytes into
 * lines, Answer builds each reply with IdentReply, and Refuse or Disconnected drop the entry.
 * Logging and closing may run owner code that destroys the server, so the methods that call out
 * check a liveness token before touching members again.
 */
#include "services/ident_server.h"

#include <array>

#include "config/ini_file.h"
#include "display/categories.h"
#include "irc/tokenizer.h"
#include "services/control_bytes.h"
#include "text/byte_string.h"

namespace torva::services {

namespace {

// A whole number with optional leading blanks and sign, nothing after its digits.
std::optional<int> NumberField(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  // Only leading spaces and tabs are skipped, so "  42" gives 42; the rest is parsed by
  // TryIntValue.
  return irc::TryIntValue(field);
}

// A 100-byte value keeps its first 79 bytes.
std::string Limited(std::string value) {
  if (value.size() > IdentSettings::kMaxValueBytes) value.resize(IdentSettings::kMaxValueBytes);
  return value;
}

}  // namespace

// ---- settings ---------------------------------------------------------------------------

IdentSettings IdentSettings::Load(const std::filesystem::path& file) {
  IdentSettings s;
  const auto ini = config::IniFile::Open(file);
  s.user_id = Limited(ini->ReadString(kIdentSection, kIdentUserIdKey, s.user_id));
  s.system = Limited(ini->ReadString(kIdentSection, kIdentSystemKey, s.system));
  s.port = Limited(ini->ReadString(kIdentSection, kIdentPortKey, s.port));
  // The comparison is exact, so "True" or "yes" leaves the server off.
  s.enabled = Limited(ini->ReadString(kIdentSection, kIdentEnabledKey, "false")) == "true";
  return s;
}

bool IdentSettings::Save(const std::filesystem::path& file, std::string* error) const {
  const auto ini = config::IniFile::Open(file);
  // The writes are chained with &&, so the first failed write skips the rest and the lambda
  // returns false.
  const bool ok = ini->Update([&](config::IniDocument& doc) {
    return doc.WriteString(kIdentSection, kIdentEnabledKey, enabled ? "true" : "false") &&
           doc.WriteString(kIdentSection, kIdentSystemKey, system) &&
           doc.WriteString(kIdentSection, kIdentPortKey, port) &&
           doc.WriteString(kIdentSection, kIdentUserIdKey, user_id);
  });
  if (!ok && error) *error = ini->last_error();
  return ok;
}

std::uint16_t IdentSettings::ListenPort() const {
  const auto n = NumberField(port);
  // Negative numbers, or numbers above 65535, fall back to 113; 0 is kept, letting the system pick
  // the port that BoundPort reports.
  if (!n || *n < 0 || *n > 65535) return kIdentDefaultPort;
  return static_cast<std::uint16_t>(*n);
}

// ---- queries ----------------------------------------------------------------------------

std::optional<std::string> IdentReply(std::string_view query, std::string_view system, std::string_view user_id) {
  // Only the text before the first line break is used: "6193, 23" splits into "6193" and, once ",
  // " is stripped, "23".
  const std::string_view pair = text::UpToLineBreak(query);
  const std::size_t end = pair.find_first_of(" ,");
  const std::string_view first = pair.substr(0, end);
  std::string_view second = end == std::string_view::npos ? std::string_view() : pair.substr(end);
  while (!second.empty() && (second.front() == ' ' || second.front() == ',')) second.remove_prefix(1);
  const auto local_port = NumberField(first);
  if (!local_port || *local_port <= 0 || !NumberField(second)) return std::nullopt;
  // The pair is echoed as received: "6193, 23 : USERID : UNIX : ident" followed by CR LF.
  std::string reply = text::Cat({pair, " : USERID : ", system, " : ", user_id, "\r\n"});
  if (reply.size() > IdentServer::kMaxReplyBytes) reply.resize(IdentServer::kMaxReplyBytes);
  return reply;
}

// ---- server -----------------------------------------------------------------------------

IdentServer::IdentServer(net::SocketLayer& layer, IdentSettings settings, std::string address)
    : server_(layer), settings_(std::move(settings)), port_(settings_.ListenPort()) {
  active_ = false;
  server_.SetAddress(std::move(address));
  server_.SetPort(port_);
  server_.OnAccept = [this](net::SocketComponent&, net::TcpSocket& s) { Accepted(s); };
  server_.OnRead = [this](net::SocketComponent&, net::TcpSocket& s) { Readable(s); };
  server_.OnDisconnect = [this](net::SocketComponent&, net::TcpSocket& s) { Disconnected(s); };
}

IdentServer::~IdentServer() {
  // Callbacks are cleared first so that closing reaches no owner code, and timers are cancelled so
  // none fires later; a destructor must not throw, so errors are swallowed.
  on_log = nullptr;
  on_state_changed = nullptr;
  ForgetAll();
  try {
    server_.CloseAll();
  } catch (const std::exception&) {}
}

IdentSettings IdentServer::settings() const {
  IdentSettings s = settings_;
  // Saving these settings therefore records whether the server was switched on.
  s.enabled = active_;
  return s;
}

std::uint16_t IdentServer::BoundPort() const { return listening_ ? server_.ListeningSocket().LocalPort() : 0; }

void IdentServer::Changed() {
  if (on_state_changed) on_state_changed();
}

bool IdentServer::SetActive(bool on, std::string* error) {
  if (!on) {
    // The switch goes off before closing, so handlers run by CloseAll already see the server as
    // inactive.
    active_ = false;
    // Closing may run handlers; whatever they throw, the server is stopped.
    try {
      server_.CloseAll();
    } catch (const std::exception&) {}
    ForgetAll();
    listening_ = false;
    Changed();
    return true;
  }
  // Set before the attempt, so the switch stays on when Listen throws; listening_ is still false
  // then, so calling again retries.
  active_ = true;
  // Nothing changes here, so on_state_changed is not called.
  if (listening_) return true;
  try {
    server_.Listen(kBacklog);
    listening_ = true;
  } catch (const net::SocketError& e) {
    if (error) *error = text::Cat({"Unable to start Ident Server\r", e.what()});
    Changed();
    return false;
  }
  Changed();
  return true;
}

void IdentServer::Log(char category, std::string_view text) {
  if (!on_log) return;
  std::string line(1, category);
  line += text;
  on_log(line);
}

void IdentServer::WatchIdle(net::TcpSocket& socket, Peer& peer) {
  net::EventLoop& loop = server_.Layer().Loop();
  if (peer.idle) loop.CancelTimer(peer.idle);
  peer.idle = 0;
  // An answered peer with no unfinished line gets no timer and may stay idle.
  if (peer.answered && peer.partial.empty()) return;
  // The socket address serves only as a key: it is looked up in peers_ before use, and the token
  // ends the callback once the server is gone.
  peer.idle = loop.AddTimer(idle_limit_ms_, false, [this, alive = alive_.token(), s = &socket] {
    if (!alive.alive()) return;
    const auto it = peers_.find(s);
    if (it == peers_.end() || it->second.closing) return;
    // Cleared before Refuse so that Forget does not cancel the timer that is running.
    it->second.idle = 0;
    Refuse(*s);
  });
}

void IdentServer::Forget(net::TcpSocket& socket) {
  const auto it = peers_.find(&socket);
  if (it == peers_.end()) return;
  if (it->second.idle) server_.Layer().Loop().CancelTimer(it->second.idle);
  peers_.erase(it);
}

void IdentServer::ForgetAll() {
  for (auto& [socket, peer] : peers_)
    if (peer.idle) server_.Layer().Loop().CancelTimer(peer.idle);
  peers_.clear();
}

void IdentServer::Accepted(net::TcpSocket& socket) {
  Peer& peer = peers_[&socket];
  // A fresh Peer replaces any entry already stored under this socket's address.
  peer = Peer{};
  WatchIdle(socket, peer);
  Log(display::kNotice, text::Cat({"Connection: ", socket.PeerAddressText()}));
}

void IdentServer::Readable(net::TcpSocket& socket) {
  const auto alive = alive_.token();
  std::array<char, 512> buffer;
  Peer* peer = &peers_[&socket];
  for (;;) {
    // Receiving may run handlers that destroy the server, so the token is checked before anything
    // else.
    const std::size_t n = socket.Receive(buffer.data(), buffer.size());
    if (!alive.alive() || n == 0) return;
    // Looked up again because the map may have changed while Receive ran.
    peer = &peers_[&socket];
    if (peer->closing) continue;  // refused: drained and dropped while the close finishes
    std::string_view data(buffer.data(), n);
    bool finished = true;
    while (!data.empty()) {
      // An LF right after a CR ends nothing, even across reads: "6193, 23" with CR in one read and
      // LF in the next counts as one line.
      if (peer->after_cr && data.front() == '\n') data.remove_prefix(1);
      peer->after_cr = false;
      if (data.empty()) break;
      const std::size_t end = data.find_first_of("\r\n");
      const std::string_view part = data.substr(0, end);
      // The stored part counts too: 200 stored bytes plus 60 new ones make 260, and the peer is
      // refused although neither read alone exceeds 255.
      if (peer->partial.size() + part.size() > kMaxQueryBytes) {
        Refuse(socket);
        if (!alive.alive()) return;
        finished = false;
        break;
      }
      if (end == std::string_view::npos) {
        peer->partial += part;
        break;
      }
      peer->after_cr = data[end] == '\r';
      data.remove_prefix(end + 1);
      // A moved-from string's contents are unspecified, hence the explicit clear.
      std::string line = std::move(peer->partial);
      peer->partial.clear();
      line += part;
      // The line was refused and the connection closed, so the rest of this read is abandoned.
      if (!Answer(socket, line)) return;
      if (!alive.alive()) return;
      peer = &peers_[&socket];
      peer->answered = true;
    }
    // Skipped after a refusal, whose entry has already been forgotten.
    if (finished) WatchIdle(socket, *peer);
  }
}

bool IdentServer::Answer(net::TcpSocket& socket, std::string_view line) {
  const auto reply = IdentReply(line, settings_.system, settings_.user_id);
  if (!reply) {
    Refuse(socket);
    return false;
  }
  Log(display::kInformation, text::Cat({"Connection: ", socket.PeerAddressText(), " ", ControlBytesAsText(line)}));
  socket.SendString(*reply);
  Log(display::kInformation, text::Cat({"Sent: ", ControlBytesAsText(text::UpToLineBreak(*reply))}));
  return true;
}

void IdentServer::Refuse(net::TcpSocket& socket) {
  const auto alive = alive_.token();
  Log(display::kErrorMessage, "Invalid IDENT request");
  // Marked before Close because Close first offers the remaining input, which Readable then drains
  // instead of parsing.
  peers_[&socket].closing = true;
  socket.Close();  // offers the rest of the input first: dropped above
  if (!alive.alive()) return;
  Forget(socket);
  Log(display::kNotice, "Disconnected");
  // A line holding only a space separates connections in the log.
  if (on_log) on_log(" ");
}

void IdentServer::Disconnected(net::TcpSocket& socket) {
  Forget(socket);
  Log(display::kNotice, "Disconnected");
  if (on_log) on_log(" ");
}

}  // namespace torva::services
