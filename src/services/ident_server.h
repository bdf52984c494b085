#pragma once
// The ident server: answers identification queries ("6193, 23" asks who owns the
// connection from local port 6193 to the asker's port 23) from any peer with one fixed
// user id and system word, so that IRC servers show that user id in the user's address.
// One per program, independent of the connections; its activity goes to a log of display
// lines (category byte + text).
//
//   services::IdentServer ident(layer, services::IdentSettings::Load(dir.File(services::kIdentSettingsFile)));
//   ident.on_log = [](std::string_view line) { log_view.AddLine(line); };
//   if (ident.active()) ident.SetActive(true, &error);   // started at program start
//
// Queries are lines ending in CR or LF; several may come on one connection, in one read or
// split over reads. A line longer than kMaxQueryBytes, or a malformed one, is answered by
// closing the connection, so a peer never makes the server hold more than that per
// connection; so is a connection that has not finished a query kIdleLimitMs after its
// last data (it would otherwise hold one of the server's few slots for ever).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "net/liveness.h"
#include "net/sockets.h"

namespace torva::services {

// The settings file, in the data directory, and its section and keys.
inline constexpr std::string_view kIdentSettingsFile = "tident.ini";
inline constexpr std::string_view kIdentSection = "Ident";
inline constexpr std::string_view kIdentUserIdKey = "ident";     // the user id reported
inline constexpr std::string_view kIdentSystemKey = "system";    // the operating-system word
inline constexpr std::string_view kIdentPortKey = "port";        // the listening port, as typed
inline constexpr std::string_view kIdentEnabledKey = "Enabled";  // "true": started at program start

inline constexpr std::uint16_t kIdentDefaultPort = 113;

struct IdentSettings {
  std::string user_id = "ident";
  std::string system = "UNIX";
  std::string port = "113";  // as typed; see ListenPort
  bool enabled = false;

  // Each value is cut to kMaxValueBytes; "Enabled" counts only when it is exactly "true".
  static IdentSettings Load(const std::filesystem::path& file);
  // Writes the four keys; false with `error` when the file could not be written.
  bool Save(const std::filesystem::path& file, std::string* error = nullptr) const;
  // The port as a number; 113 when the text is not a whole number from 0 to 65535.
  std::uint16_t ListenPort() const;

  static constexpr std::size_t kMaxValueBytes = 79;
};

// The answer to one query line (its line end removed): the query echoed, " : USERID : ",
// the system word, " : ", the user id, CR LF, cut to 255 bytes. Nothing when the query is
// malformed: the first field (up to the first space or comma) must be a number above 0,
// and what follows the spaces and commas after it a number.
std::optional<std::string> IdentReply(std::string_view query, std::string_view system, std::string_view user_id);

class IdentServer {
 public:
  // Appends one display line (category byte + text) to the server's activity log.
  using LogLine = std::function<void(std::string_view display_line)>;

  static constexpr std::size_t kMaxQueryBytes = 255;
  static constexpr std::size_t kMaxReplyBytes = 255;
  static constexpr int kBacklog = 5;
  static constexpr std::int64_t kIdleLimitMs = 60 * 1000;

  // The listening port comes from `settings` now and stays until the server is made again;
  // the user id and system word may change at any time and apply to the next reply.
  // `address` is the local address listened on ("0.0.0.0": every address).
  IdentServer(net::SocketLayer& layer, IdentSettings settings, std::string address = "0.0.0.0");
  ~IdentServer();
  IdentServer(const IdentServer&) = delete;
  IdentServer& operator=(const IdentServer&) = delete;

  // Switches the server on (listening) or off (every connection closed). The switch stays
  // on when listening fails: `error` then holds "Unable to start Ident Server" followed by
  // CR and the socket layer's message, and false is returned; switching on again retries.
  bool SetActive(bool on, std::string* error = nullptr);
  bool active() const { return active_; }
  bool listening() const { return listening_; }
  std::uint16_t port() const { return port_; }
  // The port actually bound while listening (differs from port() only for port 0).
  std::uint16_t BoundPort() const;
  std::size_t ConnectionCount() const { return server_.ConnectionCount(); }

  // The current settings, with `enabled` meaning "switched on".
  IdentSettings settings() const;
  const std::string& user_id() const { return settings_.user_id; }
  void SetUserId(std::string user_id) { settings_.user_id = std::move(user_id); }
  void SetSystem(std::string system) { settings_.system = std::move(system); }
  // Kept for the settings file; the listening port changes only with a new server.
  void SetPortText(std::string port) { settings_.port = std::move(port); }

  // Another limit for a query to be finished (tests).
  void SetIdleLimitMs(std::int64_t ms) { idle_limit_ms_ = ms; }

  LogLine on_log;
  // Called after every change of active() or listening().
  std::function<void()> on_state_changed;

 private:
  struct Peer {
    std::string partial;    // a query line not ended yet (at most kMaxQueryBytes)
    bool after_cr = false;  // the last byte was a CR: an LF right after it ends nothing
    bool closing = false;   // refused: what still comes is dropped
    bool answered = false;  // a query was answered: the peer may stay as long as it likes
    net::EventLoop::TimerId idle = 0;
  };

  void Log(char category, std::string_view text);
  void Accepted(net::TcpSocket& socket);
  void Readable(net::TcpSocket& socket);
  void Disconnected(net::TcpSocket& socket);
  // One complete line; false when the connection was closed for it.
  bool Answer(net::TcpSocket& socket, std::string_view line);
  void Refuse(net::TcpSocket& socket);
  void Changed();
  // (Re)starts the wait for the peer's query, unless it has been answered already.
  void WatchIdle(net::TcpSocket& socket, Peer& peer);
  void Forget(net::TcpSocket& socket);
  void ForgetAll();

  net::ServerSocket server_;
  IdentSettings settings_;
  std::uint16_t port_;
  bool active_ = false;
  bool listening_ = false;
  std::int64_t idle_limit_ms_ = kIdleLimitMs;
  std::unordered_map<const net::TcpSocket*, Peer> peers_;
  net::Liveness alive_;
};

}  // namespace torva::services
