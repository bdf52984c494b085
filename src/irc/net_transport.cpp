/*
 * Carries one server connection over the socket layer's client component, with optional TLS
 * layered on the same socket. Socket callbacks are turned into the session's Handlers; while a
 * TlsSession exists, reads go through ReadEncrypted and writes through the session's encrypted
 * output. Outgoing bytes always pass through SendBytes, which keeps whatever the socket could not
 * take in pending_ and sends it first, so byte order is kept. The TLS handshake's outcome is
 * reported once through the TlsDone given to StartTls, and tls_done_ being set is how the other
 * methods tell that a handshake is still running.
 */
#include "irc/net_transport.h"

namespace torva::irc {

NetSessionTransport::NetSessionTransport(net::SocketLayer& layer) : layer_(layer), client_(layer) {
  // The socket's error code and text come along, so a failed connect reaches the session through
  // the same handler as a successful one.
  client_.OnConnect = [this](net::SocketComponent&, net::TcpSocket& s) {
    if (handlers_.on_connect) handlers_.on_connect(s.LastError(), s.LastErrorText());
  };
  client_.OnRead = [this](net::SocketComponent&, net::TcpSocket&) {
    // With TLS, the socket holds ciphertext, so it is decrypted first and the session is only told
    // of plain text.
    if (tls_) return ReadEncrypted();
    if (handlers_.on_read) handlers_.on_read();
  };
  client_.OnWrite = [this](net::SocketComponent&, net::TcpSocket&) { FlushPending(); };
  client_.OnDisconnect = [this](net::SocketComponent&, net::TcpSocket&) {
    if (tls_done_) return FinishTls("the server closed the connection during the TLS handshake");
    if (handlers_.on_disconnect) handlers_.on_disconnect();
  };
  client_.OnTimeOut = [this](net::SocketComponent&, net::TcpSocket*) {
    if (handlers_.on_timeout) handlers_.on_timeout();
  };
  client_.OnInfo = [this](net::SocketComponent&, net::SocketProgress code, net::TcpSocket*) {
    if (handlers_.on_info) handlers_.on_info(static_cast<int>(code));
  };
}

NetSessionTransport::~NetSessionTransport() {
  // Cleared first, so nothing the teardown below sets off reaches the session.
  handlers_ = {};
  // The closing alert goes out with the graceful close.
  if (tls_ && tls_->state() == net::TlsSession::State::kOpen) {
    tls_->Close();
    pending_ += tls_->TakeEncrypted();
  }
  // Bytes the socket's buffer could not take yet still go out with the graceful close.
  if (auto* s = client_.Socket(); s && s->Connected() && !pending_.empty()) {
    // The limit is raised to what is already queued plus pending_, so the single Send can take all
    // of it; for example, 300 queued bytes and 200 pending give a limit of 500.
    s->SetSendBufferLimit(s->PendingOutput() + pending_.size());
    s->Send(pending_.data(), pending_.size());
  }
}

void NetSessionTransport::SetHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

void NetSessionTransport::Open(const std::string& host, bool is_address, std::uint16_t port, int timeout_seconds) {
  if (is_address) {
    client_.SetAddress(host);
  } else {
    client_.SetHost(host);
  }
  client_.SetPort(port);
  client_.SetTimeOut(timeout_seconds);
  // Bytes left over from an earlier connection must not go out on the new one.
  pending_.clear();
  client_.Open();
}

std::size_t NetSessionTransport::Receive(char* buffer, std::size_t size) {
  // The session reads decrypted text from the TLS session, never the raw socket bytes.
  if (tls_) return tls_->ReadPlain(buffer, size);
  auto* s = client_.Socket();
  return s ? s->Receive(buffer, size) : 0;
}

void NetSessionTransport::Send(std::string_view bytes) {
  if (!tls_) return SendBytes(bytes);
  tls_->WritePlain(bytes);
  SendBytes(tls_->TakeEncrypted());
}

void NetSessionTransport::StartTls(const net::TlsClientOptions& options, TlsDone done) {
  std::string error;
  tls_ = net::TlsSession::Client(options, &error);
  tls_done_ = std::move(done);
  if (!tls_) {
    // Told from the loop: the caller may end the connection in its answer.
    layer_.Loop().Post([this, token = alive_.token(), error] {
      if (token.alive()) FinishTls(error);
    });
    return;
  }
  tls_->Start();
  SendBytes(tls_->TakeEncrypted());
}

void NetSessionTransport::ReadEncrypted() {
  auto* s = client_.Socket();
  if (!s) return;
  // The socket hands out one slice a pass: the loop stays responsive under a flood.
  char buffer[16384];
  for (std::size_t n; (n = s->Receive(buffer, sizeof buffer)) > 0;) tls_->FeedEncrypted(buffer, n);
  SendBytes(tls_->TakeEncrypted());  // handshake answers, alerts
  if (tls_done_) {
    switch (tls_->state()) {
      case net::TlsSession::State::kHandshaking: return;
      case net::TlsSession::State::kOpen: {
        // Taken before FinishTls because the done callback may destroy the transport.
        const net::Liveness::Token token = alive_.token();
        FinishTls({});
        // Text that came in the handshake's last flight is read now.
        if (token.alive() && handlers_.on_read) handlers_.on_read();
        return;
      }
      // Any state other than handshaking or open ends the handshake, using the session's own error
      // text when it has one.
      default: return FinishTls(tls_->error().empty() ? "TLS handshake failed" : tls_->error());
    }
  }
  if (tls_->state() == net::TlsSession::State::kFailed) {
    // A broken record after the handshake: the connection cannot go on.
    if (handlers_.on_disconnect) handlers_.on_disconnect();
    return;
  }
  if (handlers_.on_read) handlers_.on_read();
}

void NetSessionTransport::FinishTls(const std::string& error) {
  // Moved out and cleared before the call, so the outcome is reported once even if the callback
  // causes a disconnect, and later reads pass plain text on.
  TlsDone done = std::move(tls_done_);
  tls_done_ = {};
  const std::string fingerprint = tls_ ? tls_->peer_fingerprint() : std::string();
  if (done) done(error, fingerprint);
}

void NetSessionTransport::SendBytes(std::string_view bytes) {
  if (bytes.empty()) return;
  auto* s = client_.Socket();
  if (!s || !s->Connected()) return;
  // Once anything is pending, new bytes queue behind it; sending them now would reorder the
  // stream.
  if (!pending_.empty()) {
    pending_.append(bytes);
    return;
  }
  const std::size_t taken = s->Send(bytes.data(), bytes.size());
  // For example, of 100 bytes the socket takes 60; the last 40 wait in pending_ for OnWrite.
  if (taken < bytes.size()) pending_.append(bytes.substr(taken));
}

void NetSessionTransport::FlushPending() {
  auto* s = client_.Socket();
  while (s && !pending_.empty()) {
    const std::size_t taken = s->Send(pending_.data(), pending_.size());
    if (taken == 0) return;  // OnWrite follows when the buffer has drained
    pending_.erase(0, taken);
  }
}

void NetSessionTransport::SetLinger(bool linger) {
  if (auto* s = client_.Socket()) s->SetLinger(linger);
}

std::string NetSessionTransport::LocalAddressText() const {
  auto* s = client_.Socket();
  return s ? s->LocalAddressText() : std::string();
}
std::uint32_t NetSessionTransport::LocalAddress() const {
  auto* s = client_.Socket();
  return s ? s->LocalAddress() : 0;
}
std::uint16_t NetSessionTransport::LocalPort() const {
  auto* s = client_.Socket();
  return s ? s->LocalPort() : 0;
}
std::string NetSessionTransport::PeerAddressText() const {
  auto* s = client_.Socket();
  // "?" stands for the peer when there is no socket, where the other getters give empty or zero.
  return s ? s->PeerAddressText() : std::string("?");
}
std::uint16_t NetSessionTransport::PeerPort() const {
  auto* s = client_.Socket();
  return s ? s->PeerPort() : 0;
}

void NetSessionTransport::PeerHostName(std::function<void(std::string)> done) {
  auto* s = client_.Socket();
  // Without a socket the answer comes at once, as an empty name.
  if (!s) return done({});
  client_.PeerHostName(*s, [done = std::move(done)](const net::SocketComponent::LookupResult& r) {
    // A failed lookup gives an empty name instead of an error code.
    done(r.error == 0 ? r.name : std::string());
  });
}

void NetSessionTransport::ResolveHost(const std::string& host, std::function<void(int, std::uint32_t)> done) {
  client_.ResolveHost(
      host, [done = std::move(done)](const net::SocketComponent::LookupResult& r) { done(r.error, r.address); });
}

std::string NetSessionTransport::Description() const { return "Torva sockets: TCP/IPv4, non-blocking"; }

TransportFactory NetTransportFactory(net::SocketLayer& layer) {
  // The layer is captured by reference: it must outlive the factory and every transport it makes.
  return [&layer] { return std::make_unique<NetSessionTransport>(layer); };
}

}  // namespace torva::irc
