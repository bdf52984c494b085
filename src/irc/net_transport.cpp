#include "irc/net_transport.h"

namespace torva::irc {

NetSessionTransport::NetSessionTransport(net::SocketLayer& layer) : client_(layer) {
  client_.OnConnect = [this](net::SocketComponent&, net::TcpSocket& s) {
    if (handlers_.on_connect) handlers_.on_connect(s.LastError(), s.LastErrorText());
  };
  client_.OnRead = [this](net::SocketComponent&, net::TcpSocket&) {
    if (handlers_.on_read) handlers_.on_read();
  };
  client_.OnWrite = [this](net::SocketComponent&, net::TcpSocket&) { FlushPending(); };
  client_.OnDisconnect = [this](net::SocketComponent&, net::TcpSocket&) {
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
  handlers_ = {};
  // Bytes the socket's buffer could not take yet still go out with the graceful close.
  if (auto* s = client_.Socket(); s && s->Connected() && !pending_.empty()) {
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
  pending_.clear();
  client_.Open();
}

std::size_t NetSessionTransport::Receive(char* buffer, std::size_t size) {
  auto* s = client_.Socket();
  return s ? s->Receive(buffer, size) : 0;
}

void NetSessionTransport::Send(std::string_view bytes) {
  auto* s = client_.Socket();
  if (!s || !s->Connected()) return;
  if (!pending_.empty()) {
    pending_.append(bytes);
    return;
  }
  const std::size_t taken = s->Send(bytes.data(), bytes.size());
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
  return s ? s->PeerAddressText() : std::string("?");
}
std::uint16_t NetSessionTransport::PeerPort() const {
  auto* s = client_.Socket();
  return s ? s->PeerPort() : 0;
}

void NetSessionTransport::PeerHostName(std::function<void(std::string)> done) {
  auto* s = client_.Socket();
  if (!s) return done({});
  client_.PeerHostName(*s, [done = std::move(done)](const net::SocketComponent::LookupResult& r) {
    done(r.error == 0 ? r.name : std::string());
  });
}

void NetSessionTransport::ResolveHost(const std::string& host, std::function<void(int, std::uint32_t)> done) {
  client_.ResolveHost(
      host, [done = std::move(done)](const net::SocketComponent::LookupResult& r) { done(r.error, r.address); });
}

std::string NetSessionTransport::Description() const { return "Torva sockets: TCP/IPv4, non-blocking"; }

TransportFactory NetTransportFactory(net::SocketLayer& layer) {
  return [&layer] { return std::make_unique<NetSessionTransport>(layer); };
}

}  // namespace torva::irc
