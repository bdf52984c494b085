/*
 * Runs a SOCKS4 proxy on its own thread that serves one client at a time. The constructor opens a
 * loopback listener and starts Run, which polls the listener and the wake pipe and hands each
 * accepted client to Serve. Serve reads the 8 fixed bytes and the NUL-terminated user id, and
 * records the request under mu_ for requests() and last_request(). It then sends the reply code
 * and, when a loopback target was reached, relays bytes both ways. The destructor sets stop_ under
 * the lock, then wakes the pipe that both Run's and Serve's polls watch.
 */
#include "support/socks4_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace torva::testing {
namespace {

// send may write fewer bytes than asked, so this loops. A zero or negative count gives false.
// MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE in the test process.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Socks4Proxy::Socks4Proxy(int reply_code) : reply_code_(reply_code) {
  listen_fd_ = ListenOnLoopback(port_);
  // The thread starts last, because Run reads listen_fd_ as soon as it starts.
  thread_ = std::thread([this] { Run(); });
}

Socks4Proxy::~Socks4Proxy() {
  {
    std::lock_guard lock(mu_);
    // stop_ is set before the wake, so a Run woken from poll finds it on its next check.
    stop_ = true;
  }
  wake_.Wake();
  thread_.join();
  // The listener is closed only after join, so the thread is no longer polling it.
  close(listen_fd_);
}

int Socks4Proxy::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

Socks4Request Socks4Proxy::last_request() const {
  std::lock_guard lock(mu_);
  return last_;
}

void Socks4Proxy::Run() {
  for (;;) {
    pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    // The one-second timeout rechecks stop_ even without a wake. poll's result is not examined, so
    // only revents decides what happens next.
    poll(fds, 2, 1000);
    {
      std::lock_guard lock(mu_);
      if (stop_) return;
    }
    if (fds[1].revents & POLLIN) {
      // Serve runs inline on this thread, so a second client waits in the backlog until the first
      // one's relay ends.
      const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        Serve(client);
        close(client);
      }
    }
  }
}

void Socks4Proxy::Serve(int client) {
  // The request: 8 fixed bytes, then the user id up to a NUL.
  std::string req;
  char c;
  // Reading stops only when more than 8 bytes have arrived and the last one is NUL. The size() ==
  // 8 term keeps a zero last address byte from being taken as the terminator. For example, 04 01
  // 00 50 7F 00 00 01 'u' 00 ends at 10 bytes with user id "u".
  while (req.size() < 8 || req.back() != '\0' || req.size() == 8) {
    pollfd p[2] = {{client, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    // The read gives up after 5 s of silence, or when the wake pipe fires during a half-sent
    // request.
    if (poll(p, 2, 5000) <= 0 || (p[1].revents & POLLIN)) return;
    if (recv(client, &c, 1, 0) != 1) return;
    req += c;
    // A client that never sends NUL is dropped once the request passes 264 bytes.
    if (req.size() > 8 + 256) return;
  }
  Socks4Request r;
  r.version = static_cast<unsigned char>(req[0]);
  r.command = static_cast<unsigned char>(req[1]);
  // Port and address arrive most significant byte first. For example, address bytes 7F 00 00 01
  // become 0x7F000001 in host order.
  r.port = static_cast<std::uint16_t>((static_cast<unsigned char>(req[2]) << 8) | static_cast<unsigned char>(req[3]));
  r.address = (std::uint32_t{static_cast<unsigned char>(req[4])} << 24) |
              (std::uint32_t{static_cast<unsigned char>(req[5])} << 16) |
              (std::uint32_t{static_cast<unsigned char>(req[6])} << 8) | static_cast<unsigned char>(req[7]);
  // This drops the 8 fixed bytes and the trailing NUL.
  r.user_id = req.substr(8, req.size() - 9);
  {
    std::lock_guard lock(mu_);
    ++requests_;
    last_ = r;
  }
  int target = -1;
  int code = reply_code_;
  // Only a configured 90 tries the target. Any other code is sent as it is and no relay follows.
  if (code == 90) {
    target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(r.port);
    a.sin_addr.s_addr = htonl(r.address);
    // Only loopback targets are ever relayed.
    if ((r.address >> 24) != 127 || connect(target, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      // A non-loopback address or a failed connect closes the socket and turns the reply into 91.
      close(target);
      target = -1;
      code = 91;
    }
  }
  // The version byte and the port and address fields of the reply are zero.
  const char reply[8] = {0, static_cast<char>(code), 0, 0, 0, 0, 0, 0};
  // A failed send or a refused request ends Serve here, and Run then closes the client.
  if (!SendAll(client, reply, sizeof reply) || target < 0) {
    if (target >= 0) close(target);
    return;
  }
  char buf[8192];
  for (;;) {
    pollfd p[3] = {{client, POLLIN, 0}, {target, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    // Thirty seconds without traffic on either side, or a wake, ends the relay.
    if (poll(p, 3, 30000) <= 0 || (p[2].revents & POLLIN)) break;
    bool done = false;
    for (int i = 0; i < 2 && !done; ++i) {
      // POLLHUP and POLLERR also lead to recv, which then returns 0 or an error and ends the
      // relay.
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
      // Bytes read from one side go to the other (index 1 - i). An end of stream or a failed send
      // on either side stops the loop.
      if (n <= 0 || !SendAll(p[1 - i].fd, buf, static_cast<std::size_t>(n))) done = true;
    }
    if (done) break;
  }
  close(target);
}

}  // namespace torva::testing
