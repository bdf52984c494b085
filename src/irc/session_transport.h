#pragma once
// The connection a server session talks through. The real one is the socket layer's
// client component (irc/net_transport.h); tests may put a scripted one in its place.
// Failures of calls are net::SocketError exceptions carrying the message to show.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/tls_session.h"

namespace torva::irc {

class SessionTransport {
 public:
  struct Handlers {
    // The connect finished: error 0 when connected, else the error number and message.
    std::function<void(int error, const std::string& message)> on_connect;
    std::function<void()> on_read;          // bytes are waiting (announced again after a read)
    std::function<void()> on_disconnect;    // the peer closed the connection
    std::function<void()> on_timeout;       // the connect time-out ran out
    std::function<void(int code)> on_info;  // progress codes 0..10
  };

  virtual ~SessionTransport() = default;

  virtual void SetHandlers(Handlers handlers) = 0;
  // Starts connecting to a dotted address (`is_address`) or a host name, with a time-out
  // in seconds covering the lookup and the connect (0: none).
  virtual void Open(const std::string& host, bool is_address, std::uint16_t port, int timeout_seconds) = 0;
  virtual bool Connected() const = 0;
  // Reads up to `size` bytes; 0 when nothing is waiting.
  virtual std::size_t Receive(char* buffer, std::size_t size) = 0;
  // Sends all bytes (what the system does not take at once is kept and sent in order).
  virtual void Send(std::string_view bytes) = 0;
  virtual void SetLinger(bool linger) = 0;
  // Marks the connection as being given up: reads discard, lookups stop.
  virtual void SetCancelled() = 0;
  virtual bool Cancelled() const = 0;

  virtual std::string LocalAddressText() const = 0;
  virtual std::uint32_t LocalAddress() const = 0;  // host order
  virtual std::uint16_t LocalPort() const = 0;
  virtual std::string PeerAddressText() const = 0;
  virtual std::uint16_t PeerPort() const = 0;
  // The peer's host name by reverse lookup; empty when it fails. Asynchronous.
  virtual void PeerHostName(std::function<void(std::string name)> done) = 0;
  // The forward lookup of a host, for the proxy request. error 0 on success.
  virtual void ResolveHost(const std::string& host, std::function<void(int error, std::uint32_t address)> done) = 0;
  virtual std::string LocalHostName() const = 0;
  virtual std::string Description() const = 0;

  // Secures the open connection with TLS. `done` hears an empty text once the session is
  // secured (everything sent and received afterwards is encrypted), else the reason it
  // failed; `fingerprint` is the SHA-256 of the server's certificate when one was seen.
  using TlsDone = std::function<void(const std::string& error, const std::string& fingerprint)>;
  virtual void StartTls(const net::TlsClientOptions&, TlsDone done) { done("TLS is not available", {}); }
  // "TLSv1.3 TLS_AES_256_GCM_SHA384" once secured; empty for a plain connection.
  virtual std::string SecurityDescription() const { return {}; }
};

using TransportFactory = std::function<std::unique_ptr<SessionTransport>()>;

}  // namespace torva::irc
