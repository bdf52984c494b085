/*
 * Wraps an OpenSSL session over memory BIOs, so the caller moves bytes to and from the network.
 * Encrypted input enters through FeedEncrypted, output to send leaves through TakeEncrypted, and
 * plaintext passes through ReadPlain and WritePlain. The session goes from handshaking to open,
 * then to closed or failed. Plaintext written during the handshake waits in early_plain_ until it
 * opens. For clients, FinishHandshake checks the certificate after the handshake, and a matching
 * pinned SHA-256 fingerprint can accept a chain that failed verification.
 */
#include "net/tls_session.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace torva::net {

namespace {

// The newest error of OpenSSL's queue as text (the queue is emptied).
std::string OpenSslError(std::string_view fallback) {
  // Drains the whole queue but keeps only the last code. With two errors queued, only the second
  // is reported.
  unsigned long code = 0, last = 0;
  while ((code = ERR_get_error()) != 0) last = code;
  if (last == 0) return std::string(fallback);
  std::array<char, 256> text{};
  ERR_error_string_n(last, text.data(), text.size());
  // "error:0A000086:SSL routines::certificate verify failed": the reason is the last field.
  std::string_view s(text.data());
  const auto colon = s.rfind(':');
  // Text without a colon is returned whole.
  return std::string(colon == std::string_view::npos ? s : s.substr(colon + 1));
}

// Any string of only digits and dots counts, with no check on the number of parts. Such a name is
// verified as an IP address and not sent for SNI.
bool IsDottedAddress(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// For example, bytes AB and 01 give "AB:01". A 32-byte SHA-256 digest gives 95 characters.
std::string HexColons(const unsigned char* bytes, unsigned size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size * 3);
  for (unsigned i = 0; i < size; ++i) {
    if (i) out += ':';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

}  // namespace

struct TlsSession::Parts {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  BIO* from_network = nullptr;  // owned by ssl
  BIO* to_network = nullptr;    // owned by ssl
  std::string pinned;           // normalised
  bool verify = true;
  ~Parts() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
  }
  bool Attach() {
    ssl = SSL_new(ctx);
    if (!ssl) return false;
    from_network = BIO_new(BIO_s_mem());
    to_network = BIO_new(BIO_s_mem());
    // If either buffer fails, Attach frees whichever was made, since ownership passes to ssl only
    // at SSL_set_bio. ssl itself is freed by ~Parts.
    if (!from_network || !to_network) {
      if (from_network) BIO_free(from_network);
      if (to_network) BIO_free(to_network);
      return false;
    }
    // An empty memory buffer means "try again later", not end of stream.
    BIO_set_mem_eof_return(from_network, -1);
    SSL_set_bio(ssl, from_network, to_network);
    return true;
  }
};

// Drops colons and spaces and lowercases the rest. Any other non-hex character, or a length other
// than 64 hex digits, gives an empty result, which means no pin.
std::string NormalizeFingerprint(std::string_view text) {
  std::string hex;
  for (const char c : text) {
    if (c == ':' || c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return hex.size() == 64 ? hex : std::string();
}

TlsSession::TlsSession(std::unique_ptr<Parts> parts, bool client) : parts_(std::move(parts)), client_(client) {}

TlsSession::~TlsSession() = default;

std::unique_ptr<TlsSession> TlsSession::Client(const TlsClientOptions& options, std::string* error) {
  ERR_clear_error();
  auto parts = std::make_unique<Parts>();
  // The set-up starts with a cleared error queue, so the appended reason comes from this set-up.
  auto fail = [&](std::string_view what) -> std::unique_ptr<TlsSession> {
    if (error) *error = std::string(what) + ": " + OpenSslError("unknown error");
    return nullptr;
  };
  parts->ctx = SSL_CTX_new(TLS_client_method());
  if (!parts->ctx) return fail("TLS set-up failed");
  SSL_CTX_set_min_proto_version(parts->ctx, TLS1_2_VERSION);
  SSL_CTX_set_default_verify_paths(parts->ctx);
  if (!options.ca_file.empty() && SSL_CTX_load_verify_locations(parts->ctx, options.ca_file.c_str(), nullptr) != 1)
    return fail("Unable to load certificate authorities from " + options.ca_file);
  if (!options.client_certificate_file.empty()) {
    // When no key file is given, the key is read from the certificate file.
    const std::string& key =
        options.client_key_file.empty() ? options.client_certificate_file : options.client_key_file;
    if (SSL_CTX_use_certificate_chain_file(parts->ctx, options.client_certificate_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(parts->ctx, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(parts->ctx) != 1)
      return fail("Unable to load the client certificate " + options.client_certificate_file);
  }
  if (!parts->Attach()) return fail("TLS set-up failed");
  SSL_set_connect_state(parts->ssl);
  // The chain and the name are checked after the handshake, so that a pinned
  // certificate can stand in for them; the handshake itself never stops on them.
  SSL_set_verify(parts->ssl, SSL_VERIFY_NONE, nullptr);
  // A dotted name is checked as an IP address. Any other non-empty name is sent for SNI and set as
  // the host name to match.
  if (IsDottedAddress(options.server_name)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(parts->ssl), options.server_name.c_str());
  } else if (!options.server_name.empty()) {
    SSL_set_tlsext_host_name(parts->ssl, options.server_name.c_str());
    SSL_set1_host(parts->ssl, options.server_name.c_str());
  }
  // An invalid pin normalises to empty, so no pin applies.
  parts->pinned = NormalizeFingerprint(options.pinned_sha256);
  parts->verify = options.verify;
  return std::unique_ptr<TlsSession>(new TlsSession(std::move(parts), true));
}

std::unique_ptr<TlsSession> TlsSession::Server(const TlsServerOptions& options, std::string* error) {
  ERR_clear_error();
  auto parts = std::make_unique<Parts>();
  auto fail = [&](std::string_view what) -> std::unique_ptr<TlsSession> {
    if (error) *error = std::string(what) + ": " + OpenSslError("unknown error");
    return nullptr;
  };
  parts->ctx = SSL_CTX_new(TLS_server_method());
  if (!parts->ctx) return fail("TLS set-up failed");
  if (SSL_CTX_use_certificate_chain_file(parts->ctx, options.certificate_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(parts->ctx, options.key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(parts->ctx) != 1)
    return fail("Unable to load the certificate " + options.certificate_file);
  if (!parts->Attach()) return fail("TLS set-up failed");
  SSL_set_accept_state(parts->ssl);
  return std::unique_ptr<TlsSession>(new TlsSession(std::move(parts), false));
}

void TlsSession::Start() { Advance(); }

void TlsSession::Fail(std::string reason) {
  state_ = State::kFailed;
  error_ = std::move(reason);
  early_plain_.clear();
}

bool TlsSession::FinishHandshake() {
  if (X509* cert = SSL_get1_peer_certificate(parts_->ssl)) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &size) == 1) fingerprint_ = HexColons(digest, size);
    X509_free(cert);
  }
  // A server accepts the peer whether or not it sent a certificate.
  if (!client_) return true;
  if (fingerprint_.empty()) {
    Fail("the server sent no certificate");
    return false;
  }
  const long verdict = SSL_get_verify_result(parts_->ssl);
  // With verify off, any certificate is accepted. Otherwise only a matching pin can override a
  // failed verdict.
  if (verdict == X509_V_OK || !parts_->verify) return true;
  // Both sides are normalised, so "AB:CD:…" and "abcd…" compare equal.
  if (!parts_->pinned.empty() && parts_->pinned == NormalizeFingerprint(fingerprint_)) return true;
  Fail(std::string("certificate verify failed: ") + X509_verify_cert_error_string(verdict));
  return false;
}

void TlsSession::Advance() {
  if (state_ != State::kHandshaking) return;
  ERR_clear_error();
  const int r = SSL_do_handshake(parts_->ssl);
  if (r == 1) {
    if (!FinishHandshake()) return;
    state_ = State::kOpen;
    // exchange empties early_plain_ first. WritePlain, now in the open state, then writes the text
    // directly.
    if (!early_plain_.empty()) WritePlain(std::exchange(early_plain_, {}));
    return;
  }
  const int e = SSL_get_error(parts_->ssl, r);
  // The handshake needs more input. Any output it produced waits in to_network for TakeEncrypted.
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
  // A chain or name failure the handshake itself reported (never with VERIFY_NONE, but
  // a server's own alert lands here).
  Fail(OpenSslError("handshake failed"));
}

void TlsSession::FeedEncrypted(const char* data, std::size_t size) {
  if (state_ == State::kFailed || state_ == State::kClosed || size == 0) return;
  // The bytes are queued for OpenSSL and the handshake is tried again. Once the session is open,
  // the caller takes them out through ReadPlain.
  BIO_write(parts_->from_network, data, static_cast<int>(size));
  Advance();
}

std::size_t TlsSession::ReadPlain(char* buffer, std::size_t size) {
  if (state_ != State::kOpen || size == 0) return 0;
  ERR_clear_error();
  // Capped so the size fits in an int.
  const int r = SSL_read(parts_->ssl, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
  if (r > 0) return static_cast<std::size_t>(r);
  const int e = SSL_get_error(parts_->ssl, r);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return 0;
  // The peer closed the session cleanly.
  if (e == SSL_ERROR_ZERO_RETURN) {
    state_ = State::kClosed;
    return 0;
  }
  Fail(OpenSslError("read failed"));
  return 0;
}

void TlsSession::WritePlain(std::string_view text) {
  if (state_ == State::kHandshaking) {
    early_plain_ += text;
    return;
  }
  if (state_ != State::kOpen) return;
  while (!text.empty()) {
    ERR_clear_error();
    // Writes in chunks of at most 1 MiB, advancing by what each call took. Any call returning 0 or
    // less fails the session, and the rest of the text is not written.
    const int r = SSL_write(parts_->ssl, text.data(), static_cast<int>(std::min<std::size_t>(text.size(), 1 << 20)));
    if (r <= 0) {
      Fail(OpenSslError("write failed"));
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(r));
  }
}

bool TlsSession::HasEncrypted() const { return BIO_ctrl_pending(parts_->to_network) > 0; }

std::string TlsSession::TakeEncrypted() {
  std::string out;
  const std::size_t pending = BIO_ctrl_pending(parts_->to_network);
  if (pending == 0) return out;
  out.resize(pending);
  const int n = BIO_read(parts_->to_network, out.data(), static_cast<int>(pending));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

void TlsSession::Close() {
  if (state_ == State::kOpen) {
    ERR_clear_error();
    // Only an open session produces a close notice. The caller still has to collect it through
    // TakeEncrypted.
    SSL_shutdown(parts_->ssl);
  }
  // A failed session stays failed, so its error text is kept.
  if (state_ != State::kFailed) state_ = State::kClosed;
}

std::string TlsSession::Description() const {
  if (state_ != State::kOpen) return {};
  // Gives the protocol name followed by the cipher name, and empty text unless the session is
  // open.
  std::string d = SSL_get_version(parts_->ssl);
  if (const SSL_CIPHER* c = SSL_get_current_cipher(parts_->ssl)) {
    d += ' ';
    d += SSL_CIPHER_get_name(c);
  }
  return d;
}

}  // namespace torva::net
