/*
 * Opens loopback TCP sockets for the test peers: a listener on a port the system picks, a probe
 * that picks a port and lets it go, and a readiness wait that repeats short non-blocking connects
 * until one is accepted. WakePipe is a non-blocking pipe whose read end a peer thread polls.
 * Another thread writes one byte to end that poll, and the woken thread drains it.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace torva::testing {
namespace {

// Fields are in network byte order. Port 0 asks the system to choose a port at bind.
sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// One non-blocking connect attempt, waiting at most `wait_ms` for it to complete.
bool TryConnect(std::uint16_t port, int wait_ms) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a = Loopback(port);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, wait_ms) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      ok = err == 0;
    }
  }
  close(fd);
  return ok;
}

}  // namespace

int ListenOnLoopback(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  // Binding port 0 takes an ephemeral port, and getsockname reads back which one for the caller's
  // `port`.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot listen on loopback");
  }
  port = ntohs(a.sin_port);
  return fd;
}

std::uint16_t PickFreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a = Loopback(0);
  std::uint16_t port = 0;
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  // Closing releases the port, so another process may take it before the caller binds it. The
  // result is 0 when no port could be had.
  close(fd);
  return port;
}

bool WaitForLoopbackListener(std::uint16_t port, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each round takes at most about 120 ms: up to 100 ms for the connect and the 20 ms pause
    // below.
    if (TryConnect(port, 100)) return true;
    // A refused connect returns at once; wait a little on nothing before the next try so
    // the loop stays bounded in attempts as well as in time.
    poll(nullptr, 0, 20);
  }
  return false;
}

WakePipe::WakePipe() {
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
}

WakePipe::~WakePipe() {
  close(fds_[0]);
  close(fds_[1]);
}

// If the pipe is already full the write fails with no harm, because the unread bytes keep the read
// end readable.
void WakePipe::Wake() { (void)!write(fds_[1], "x", 1); }

void WakePipe::Drain() {
  char buf[64];
  while (read(fds_[0], buf, sizeof buf) > 0) {}
}

}  // namespace torva::testing
