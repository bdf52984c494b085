#pragma once
// A SOCKS version 4 proxy on a free loopback port, run on its own thread. It reads one
// connect request per client, records it, answers with the configured reply code and, on
// 90 (granted), relays bytes between the client and the requested loopback target until
// either side closes.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "support/loopback.h"

namespace torva::testing {

struct Socks4Request {
  int version = 0;
  int command = 0;
  std::uint16_t port = 0;
  std::uint32_t address = 0;  // host order
  std::string user_id;
};

class Socks4Proxy {
 public:
  explicit Socks4Proxy(int reply_code = 90);
  ~Socks4Proxy();
  Socks4Proxy(const Socks4Proxy&) = delete;
  Socks4Proxy& operator=(const Socks4Proxy&) = delete;

  std::uint16_t port() const { return port_; }
  int requests() const;
  Socks4Request last_request() const;

 private:
  void Run();
  void Serve(int client);

  int reply_code_;
  int listen_fd_ = -1;
  WakePipe wake_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  bool stop_ = false;
  int requests_ = 0;
  Socks4Request last_;
};

}  // namespace torva::testing
