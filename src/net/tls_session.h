#pragma once
// TLS as a stream filter over memory buffers: the socket carries the encrypted bytes, the
// session reads and writes plain text, and neither the event loop nor the socket layer's
// rules (reading in slices, graceful close, error texts) change.
//
// The owner moves bytes between the socket and the filter:
//   socket -> FeedEncrypted -> ReadPlain -> session
//   session -> WritePlain -> TakeEncrypted -> socket
// After every call that may produce output (Start, FeedEncrypted, WritePlain, Close) the
// owner sends what TakeEncrypted gives.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace torva::net {

struct TlsClientOptions {
  // The name the certificate must carry: a host name (also sent as SNI) or a dotted
  // address (checked against the certificate's IP entries).
  std::string server_name;
  // Check the certificate chain against the trust store and the name. Off only for a
  // pinned certificate, which is then the whole check.
  bool verify = true;
  // Extra trust: a PEM file of certificate authorities, besides the system store
  // (OpenSSL's default paths, so SSL_CERT_FILE and SSL_CERT_DIR apply).
  std::string ca_file;
  // SHA-256 of the server certificate, hex with or without colons (any case). When it
  // matches, the certificate is accepted even if the chain does not verify.
  std::string pinned_sha256;
  // A client certificate and its key (one PEM file may hold both).
  std::string client_certificate_file;
  std::string client_key_file;
};

// A server side, for tests and peers of our own.
struct TlsServerOptions {
  std::string certificate_file;  // PEM: the certificate, then any intermediates
  std::string key_file;
};

class TlsSession {
 public:
  enum class State { kHandshaking, kOpen, kClosed, kFailed };

  // nullptr with `error` set when the options cannot be used (a file that does not load).
  static std::unique_ptr<TlsSession> Client(const TlsClientOptions& options, std::string* error);
  static std::unique_ptr<TlsSession> Server(const TlsServerOptions& options, std::string* error);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Begins the handshake (a client's first flight is then waiting in TakeEncrypted).
  void Start();
  // Bytes that came from the socket; advances the handshake.
  void FeedEncrypted(const char* data, std::size_t size);
  // Plain text that has arrived, up to `size` bytes; 0 when nothing complete is waiting.
  std::size_t ReadPlain(char* buffer, std::size_t size);
  // Encrypts all of `text` (only once the session is open; before that it is kept and
  // sent when the handshake ends).
  void WritePlain(std::string_view text);
  // Everything waiting to go to the socket, moved out.
  std::string TakeEncrypted();
  bool HasEncrypted() const;
  // Sends the closing alert (waiting in TakeEncrypted afterwards).
  void Close();

  State state() const { return state_; }
  // Why the session failed, for the user: "certificate verify failed: self-signed
  // certificate", "certificate does not match 127.0.0.1"...
  const std::string& error() const { return error_; }
  // SHA-256 of the peer's certificate as colon-separated upper-case hex; empty without one.
  const std::string& peer_fingerprint() const { return fingerprint_; }
  // "TLSv1.3 TLS_AES_256_GCM_SHA384", once open.
  std::string Description() const;

 private:
  struct Parts;
  explicit TlsSession(std::unique_ptr<Parts> parts, bool client);
  void Advance();
  bool FinishHandshake();
  void Fail(std::string reason);

  std::unique_ptr<Parts> parts_;
  bool client_;
  State state_ = State::kHandshaking;
  std::string error_;
  std::string fingerprint_;
  std::string early_plain_;  // written before the handshake ended
};

// "AB:CD:..." or "abcd..." to the plain lower-case hex the comparison uses; empty when
// it is not 32 bytes of hex.
std::string NormalizeFingerprint(std::string_view text);

}  // namespace torva::net
