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
  listen_fd_ = ListenOnLoopback(port_);
  thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.Wake();
  thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

void ScriptedServer::Send(const std::string& bytes) {
  {
    std::lock_guard lock(mu_);
    chunks_.push_back(bytes);
  }
  wake_.Wake();
}

void ScriptedServer::Disconnect() {
  {
    std::lock_guard lock(mu_);
    disconnect_ = true;
  }
  wake_.Wake();
}

void ScriptedServer::StopListening() {
  {
    std::lock_guard lock(mu_);
    stop_listening_ = true;
  }
  wake_.Wake();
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
    fds.push_back({wake_.fd(), POLLIN, 0});
    if (client < 0 && listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
    if (client >= 0) fds.push_back({client, POLLIN, 0});
    poll(fds.data(), fds.size(), 1000);
    wake_.Drain();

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
          wake_.Wake();  // send what waited for a client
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
