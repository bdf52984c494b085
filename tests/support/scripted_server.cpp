#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace torva::testing {
namespace {

void WriteAll(int fd, const std::string& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

}  // namespace

ScriptedServer::ScriptedServer() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_fd_, 8) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("scripted server cannot listen");
  port_ = ntohs(a.sin_port);
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  (void)!write(wake_[1], "x", 1);
  thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
  close(wake_[0]);
  close(wake_[1]);
}

void ScriptedServer::Send(const std::string& bytes) {
  {
    std::lock_guard lock(mu_);
    chunks_.push_back(bytes);
  }
  (void)!write(wake_[1], "x", 1);
}

void ScriptedServer::Disconnect() {
  {
    std::lock_guard lock(mu_);
    disconnect_ = true;
  }
  (void)!write(wake_[1], "x", 1);
}

void ScriptedServer::StopListening() {
  {
    std::lock_guard lock(mu_);
    stop_listening_ = true;
  }
  (void)!write(wake_[1], "x", 1);
}

std::string ScriptedServer::received() const {
  std::lock_guard lock(mu_);
  return received_;
}
std::string ScriptedServer::received_current() const {
  std::lock_guard lock(mu_);
  return received_current_;
}
int ScriptedServer::connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}
bool ScriptedServer::client_connected() const {
  std::lock_guard lock(mu_);
  return connected_;
}
void ScriptedServer::SetResponder(std::function<std::string(const std::string&)> responder) {
  std::lock_guard lock(mu_);
  responder_ = std::move(responder);
}

void ScriptedServer::Run() {
  int client = -1;
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({wake_[0], POLLIN, 0});
    if (client < 0 && listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
    if (client >= 0) fds.push_back({client, POLLIN, 0});
    poll(fds.data(), fds.size(), 1000);
    char drain[64];
    while (read(wake_[0], drain, sizeof drain) > 0) {
    }

    std::vector<std::string> chunks;
    bool hang_up = false;
    {
      std::lock_guard lock(mu_);
      if (stop_) break;
      if (stop_listening_ && listen_fd_ >= 0) {
        close(listen_fd_);
        listen_fd_ = -1;
      }
      if (client >= 0) {
        chunks.swap(chunks_);
        hang_up = disconnect_;
        disconnect_ = false;
      }
    }
    for (const auto& c : chunks) WriteAll(client, c);
    if (hang_up && client >= 0) {
      close(client);
      client = -1;
      std::lock_guard lock(mu_);
      connected_ = false;
    }

    for (const auto& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (p.fd == listen_fd_ && client < 0) {
        client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          std::lock_guard lock(mu_);
          ++connections_;
          connected_ = true;
          received_current_.clear();
          line_buffer_.clear();
          disconnect_ = false;
          (void)!write(wake_[1], "x", 1);  // send what waited for a client
        }
      } else if (p.fd == client && client >= 0) {
        char buf[8192];
        const ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) {
          close(client);
          client = -1;
          std::lock_guard lock(mu_);
          connected_ = false;
          continue;
        }
        std::string replies;
        {
          std::lock_guard lock(mu_);
          received_.append(buf, static_cast<std::size_t>(n));
          received_current_.append(buf, static_cast<std::size_t>(n));
          if (responder_) {
            line_buffer_.append(buf, static_cast<std::size_t>(n));
            std::size_t lf;
            while ((lf = line_buffer_.find('\n')) != std::string::npos) {
              std::string line = line_buffer_.substr(0, lf);
              if (!line.empty() && line.back() == '\r') line.pop_back();
              line_buffer_.erase(0, lf + 1);
              replies += responder_(line);
            }
          }
        }
        if (!replies.empty()) WriteAll(client, replies);
      }
    }
  }
  if (client >= 0) close(client);
}

}  // namespace torva::testing
