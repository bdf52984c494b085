#pragma once
// Plain loopback sockets for the far end of socket tests: a peer that behaves exactly as
// the test says, with no event loop of its own. Every call is non-blocking.

#include <cstdint>
#include <string>

namespace torva::testing {

// Owns a descriptor; closes it on destruction.
class PlainFd {
 public:
  PlainFd() = default;
  explicit PlainFd(int fd) : fd_(fd) {}
  PlainFd(PlainFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  PlainFd& operator=(PlainFd&& o) noexcept;
  ~PlainFd() { Reset(); }
  int get() const { return fd_; }
  void Reset();

 private:
  int fd_ = -1;
};

// A port on 127.0.0.1 that nothing listens on (picked free, then released).
std::uint16_t RefusingPort();
// A listener on 127.0.0.1 with an ephemeral port.
PlainFd PlainListen(int backlog, std::uint16_t& port);
// A listener whose accept queue is full, so that further connects never complete.
struct HungListener {
  PlainFd listener;
  PlainFd fillers[3];
  std::uint16_t port = 0;
};
HungListener MakeHungListener();
// Starts a non-blocking connect to 127.0.0.1:port; a receive buffer size set before the
// connect (0: the system's) keeps what the system holds for a peer that does not read small.
PlainFd PlainConnect(std::uint16_t port, int receive_buffer = 0);
// Accepts one pending connection, or returns an empty PlainFd.
PlainFd PlainAccept(int listener);
// Writes what the socket takes now; returns the count.
std::size_t PlainWrite(int fd, const std::string& data);
// Appends what can be read now to `into`; returns false once the peer has closed.
bool PlainRead(int fd, std::string& into);
// Whether a non-blocking connect has completed.
bool PlainConnected(int fd);

}  // namespace torva::testing
