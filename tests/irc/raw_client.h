#pragma once
// A second IRC user for integration tests: a plain socket whose input is read on the
// test's event loop, so waiting for what it receives is waiting on the loop.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "net/event_loop.h"

namespace torva::testing {

class RawIrcClient {
 public:
  // `source`: the loopback address the connection comes from ("127.0.0.2"), so that a
  // server without name lookups sees the user on a host of its own.
  RawIrcClient(net::EventLoop& loop, std::uint16_t port, const char* source = nullptr) : loop_(loop) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (source) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, source, &local.sin_addr);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    watch_ = loop_.Watch(fd_, net::kIoRead, [this](unsigned) {
      char buf[8192];
      const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) received_.append(buf, static_cast<std::size_t>(n));
      if (n == 0) {
        loop_.Unwatch(watch_);
        watch_ = 0;
      }
    });
  }
  ~RawIrcClient() {
    if (watch_) loop_.Unwatch(watch_);
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void Send(const std::string& line) {
    const std::string bytes = line + "\r\n";
    (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  bool WaitFor(const std::string& needle, int timeout_ms = 5000) {
    return loop_.RunUntil([&] { return received_.find(needle) != std::string::npos; }, timeout_ms);
  }
  // Registers and waits for the end of the welcome.
  bool Register(const std::string& nick) {
    Send("NICK " + nick);
    Send("USER " + nick + " 0 * :" + nick);
    return WaitFor(" 376 " + nick) || WaitFor(" 422 " + nick, 1);
  }
  const std::string& received() const { return received_; }

 private:
  net::EventLoop& loop_;
  int fd_ = -1;
  net::EventLoop::WatchId watch_ = 0;
  std::string received_;
};

}  // namespace torva::testing
