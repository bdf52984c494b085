#pragma once
// Loopback plumbing shared by the test peers: listeners on free ports, readiness waits and
// the pipe that wakes a peer's thread.

#include <cstdint>

namespace torva::testing {

// A listening TCP socket on 127.0.0.1 at a port the system picks; throws when it cannot.
int ListenOnLoopback(std::uint16_t& port);

// Picks a TCP port on 127.0.0.1 that is free at the moment of the call.
std::uint16_t PickFreeLoopbackPort();

// Waits (bounded) until something accepts TCP connections on 127.0.0.1:port.
bool WaitForLoopbackListener(std::uint16_t port, int timeout_ms);

// A non-blocking pipe a thread polls on, so another thread can wake it.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  int fd() const { return fds_[0]; }
  void Wake();
  void Drain();

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace torva::testing
