/*
 * Builds plain non-blocking loopback sockets, owned by PlainFd, for the far end of socket tests:
 * listeners, connects and accepts, plus reads and writes that take only what is ready now.
 * MakeHungListener fills a zero-backlog listener with connects it never accepts, so a later
 * connect to that port stays pending.
 */
#include "support/net_peer.h"

#include "net/address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace torva::testing {

namespace {
sockaddr_in Loopback(std::uint16_t port) { return net::MakeSockAddr(INADDR_LOOPBACK, port); }
int NewSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  return fd;
}
}  // namespace

// The self check keeps `a = std::move(a)` from closing the descriptor it would then keep.
PlainFd& PlainFd::operator=(PlainFd&& o) noexcept {
  if (this != &o) {
    Reset();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void PlainFd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

PlainFd PlainListen(int backlog, std::uint16_t& port) {
  PlainFd fd(NewSocket());
  sockaddr_in sa = Loopback(0);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd.get(), backlog) != 0)
    throw std::runtime_error("listen");
  socklen_t len = sizeof sa;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&sa), &len);
  port = ntohs(sa.sin_port);
  return fd;
}

std::uint16_t RefusingPort() {
  std::uint16_t port = 0;
  // The returned PlainFd is a temporary, so the listener closes at the end of this statement and
  // leaves the port with nothing listening.
  PlainListen(1, port);  // closed again at once
  return port;
}

HungListener MakeHungListener() {
  HungListener h;
  h.listener = PlainListen(0, h.port);
  // Backlog 0 holds one established connection; with it full, the kernel drops SYNs.
  for (auto& f : h.fillers) {
    f = PlainConnect(h.port);
    pollfd p{f.get(), POLLOUT, 0};
    ::poll(&p, 1, 200);  // bounded: a filler past the first may never complete
  }
  return h;
}

PlainFd PlainConnect(std::uint16_t port, int receive_buffer) {
  PlainFd fd(NewSocket());
  // The buffer is set before the connect so the smaller size is in place from the handshake on.
  if (receive_buffer > 0 && ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer) != 0)
    throw std::runtime_error("setsockopt");
  const sockaddr_in sa = Loopback(port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS)
    throw std::runtime_error("connect");
  return fd;
}

PlainFd PlainAccept(int listener) {
  // accept4 returns -1 when no connection is pending, which gives an empty PlainFd.
  return PlainFd(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

std::size_t PlainWrite(int fd, const std::string& data) {
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. Errors and a
  // full send buffer both count as 0 bytes written.
  const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool PlainRead(int fd, std::string& into) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // At this point a 0 from recv means the peer closed, and the result is false. EAGAIN means the
    // socket is only empty for now, and the result is true. Any other error also gives false.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

bool PlainConnected(int fd) {
  pollfd p{fd, POLLOUT, 0};
  // A timeout of 0 only checks the state. Writability means the connect has finished, and SO_ERROR
  // tells success from failure.
  if (::poll(&p, 1, 0) != 1) return false;
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  return err == 0;
}

}  // namespace torva::testing
