#pragma once
// Starts a private ngircd on a free loopback port for one test (or one suite) and stops
// it afterwards. The configuration is generated in a temporary directory; the server's
// own log is kept there for failure messages.

#include <cstdint>
#include <memory>
#include <string>

#include "support/loopback.h"
#include "support/temp_dir.h"

namespace torva::testing {

struct NgircdOptions {
  std::string server_name = "irc.torva.test";
  std::string password;  // connection password (PASS), empty for none
  int max_nick_length = 30;
  std::string motd = "Torva test server";  // empty: no message of the day (reply 422)
  std::uint16_t port = 0;                  // 0: a free port is picked
  int ping_timeout = 120;                  // seconds of silence before the server pings
  // With both set, the server also takes TLS connections on tls_port().
  std::string tls_certificate_file;
  std::string tls_key_file;
};

class NgircdServer {
 public:
  // True when the ngircd program is installed.
  static bool Available();

  explicit NgircdServer(NgircdOptions options = {});
  ~NgircdServer();
  NgircdServer(const NgircdServer&) = delete;
  NgircdServer& operator=(const NgircdServer&) = delete;

  // Whether the server came up and accepts connections; `error()` says why not.
  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return port_; }
  std::uint16_t tls_port() const { return tls_port_; }
  const std::string& server_name() const { return options_.server_name; }
  std::string log() const;

 private:
  bool Start();
  void Stop();

  NgircdOptions options_;
  TempDir dir_;
  int pid_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t tls_port_ = 0;
  std::string error_;
};

}  // namespace torva::testing
