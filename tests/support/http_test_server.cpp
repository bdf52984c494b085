/*
 * Runs a small HTTP server on loopback in its own thread for tests, serving one connection at a
 * time. Each request head is read and stored, and its path from the request line picks a route
 * reply, or a 404 when none matches. A reply is sent as pieces spaced apart, then filler bytes,
 * then an orderly shutdown, unless it stalls. Routes, requests, the wake callback and stopping_
 * are shared with the test thread under mutex_. The destructor sets stopping_ and signals the stop
 * pipe, which fails every pending wait.
 */
#include "support/http_test_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace torva::testing {
namespace {

// Waits for `fd` (and the stop pipe) up to `ms`; true when `fd` is ready.
bool WaitReady(int fd, short events, int stop_fd, int ms) {
  // Any signal on the stop pipe counts as not ready, so every wait ends once the server is
  // stopping.
  pollfd p[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
  if (poll(p, 2, ms) <= 0) return false;
  return (p[1].revents & POLLIN) == 0 && p[0].revents != 0;
}

}  // namespace

HttpTestServer::HttpTestServer() {
  listen_fd_ = ListenOnLoopback(port_);
  // The listen socket and port exist before the thread starts, so a test can route and connect
  // right away.
  thread_ = std::thread([this] { Run(); });
}

HttpTestServer::~HttpTestServer() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the lock before the pipe is signalled, so the woken thread sees it.
    // Joining before close keeps the thread from using a closed socket.
    stopping_ = true;
  }
  stop_pipe_.Wake();
  thread_.join();
  close(listen_fd_);
}

void HttpTestServer::Route(std::string path, Reply reply) {
  std::lock_guard lock(mutex_);
  routes_[std::move(path)] = std::move(reply);
}

std::vector<std::string> HttpTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpTestServer::WakeOnActivity(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void HttpTestServer::Wake() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    wake = wake_;
  }
  if (wake) wake();
}

void HttpTestServer::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    // The one-second timeout lets the loop check stopping_ again.
    if (!WaitReady(listen_fd_, POLLIN, stop_pipe_.fd(), 1000)) continue;
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    Serve(fd);
    close(fd);
    // The callback runs again after the close, so a test can wait for the connection to end.
    Wake();
  }
}

bool HttpTestServer::SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    if (!WaitReady(fd, POLLOUT, stop_pipe_.fd(), 5000)) return false;
    // MSG_NOSIGNAL turns a closed client into an error return instead of SIGPIPE.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void HttpTestServer::Serve(int fd) {
  std::string request;
  char buffer[4096];
  // Reads until the blank line ending the head, or until 64 KiB has arrived.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 64 * 1024) {
    if (!WaitReady(fd, POLLIN, stop_pipe_.fd(), 5000)) return;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  Reply reply{.pieces = {"HTTP/1.0 404 Not Found\r\n\r\n"}};
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // The path is the text between the first two spaces: "GET /a.html HTTP/1.0" gives "/a.html".
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    // The reply is copied under the lock, so a Route call made later does not change this
    // response.
    if (const auto it = routes_.find(path); it != routes_.end()) reply = it->second;
  }
  Wake();
  if (reply.stall) {
    // Quiet until the test ends or the client goes away.
    while (WaitReady(fd, POLLIN, stop_pipe_.fd(), 1000) || true) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 0) > 0 && recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0) return;
    }
  }
  for (std::size_t i = 0; i < reply.pieces.size(); ++i) {
    // The pieces are written apart so that the client sees them in separate reads.
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (!SendAll(fd, reply.pieces[i].data(), reply.pieces[i].size())) return;
  }
  // Filler goes out in 16 KiB chunks, so 40000 bytes is sent as 16384, 16384 and 7232.
  const std::string chunk(16 * 1024, 'x');
  for (std::size_t left = reply.filler; left > 0;) {
    const std::size_t n = std::min(left, chunk.size());
    if (!SendAll(fd, chunk.data(), n)) return;
    left -= n;
  }
  // Orderly end: no more data, then wait (bounded) for the client to close.
  shutdown(fd, SHUT_WR);
  // Drains until the client closes, or until two seconds pass with nothing to read.
  while (WaitReady(fd, POLLIN, stop_pipe_.fd(), 2000) && recv(fd, buffer, sizeof buffer, 0) > 0) {}
}

}  // namespace torva::testing
