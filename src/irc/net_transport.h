#pragma once
// The session's connection over the socket layer's client component.

#include <memory>
#include <string>

#include "irc/session_transport.h"
#include "net/liveness.h"
#include "net/sockets.h"
#include "net/tls_session.h"

namespace torva::irc {

class NetSessionTransport final : public SessionTransport {
 public:
  explicit NetSessionTransport(net::SocketLayer& layer);
  ~NetSessionTransport() override;

  void SetHandlers(Handlers handlers) override;
  void Open(const std::string& host, bool is_address, std::uint16_t port, int timeout_seconds) override;
  bool Connected() const override { return client_.Connected(); }
  std::size_t Receive(char* buffer, std::size_t size) override;
  void Send(std::string_view bytes) override;
  void SetLinger(bool linger) override;
  void SetCancelled() override { client_.SetCancelled(true); }
  bool Cancelled() const override { return client_.Cancelled(); }
  std::string LocalAddressText() const override;
  std::uint32_t LocalAddress() const override;
  std::uint16_t LocalPort() const override;
  std::string PeerAddressText() const override;
  std::uint16_t PeerPort() const override;
  void PeerHostName(std::function<void(std::string name)> done) override;
  void ResolveHost(const std::string& host, std::function<void(int error, std::uint32_t address)> done) override;
  std::string LocalHostName() const override { return client_.LocalHostName(); }
  std::string Description() const override;
  void StartTls(const net::TlsClientOptions& options, TlsDone done) override;
  std::string SecurityDescription() const override { return tls_ ? tls_->Description() : std::string(); }

 private:
  void FlushPending();
  void SendBytes(std::string_view bytes);  // to the socket, in order
  // Encrypted bytes in from the socket; then the handshake's outcome or the plain text
  // for the session.
  void ReadEncrypted();
  void FinishTls(const std::string& error);

  net::SocketLayer& layer_;
  net::ClientSocket client_;
  Handlers handlers_;
  std::string pending_;  // what the socket's own buffer could not take yet
  std::unique_ptr<net::TlsSession> tls_;
  TlsDone tls_done_;  // set while the handshake runs
  net::Liveness alive_;
};

// Makes transports over `layer` for server windows.
TransportFactory NetTransportFactory(net::SocketLayer& layer);

}  // namespace torva::irc
