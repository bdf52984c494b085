/*
 * Runs a scripted TCP server for one client at a time on its own thread. Calls from the test only
 * queue work (chunks to send, disconnect, reset, stop listening) or set replies under mu_, then
 * write to the wake pipe. Run polls that pipe, the client, and the listener while no client is
 * connected, and carries the work out. Client input is recorded, split into lines and answered
 * from answers_ or the responder. The WakeOnActivity callback runs on the server thread after each
 * connect, hang-up and read.
 */
#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace torva::testing {

ScriptedServer::ScriptedServer() {
  listen_fd_ = ListenOnLoopback(port_);
  thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  // The wake ends Run's poll at once so it sees stop_ and leaves. The thread is joined before the
  // listener is closed, since Run may still be polling it.
  wake_.Wake();
  thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

void ScriptedServer::Send(const std::string& bytes) {
  {
    std::lock_guard lock(mu_);
    chunks_.push_back({bytes, 0});
  }
  wake_.Wake();
}

void ScriptedServer::SendFill(char fill, std::size_t count) {
  // A zero count stops here because WriteChunk treats fill_count 0 as ordinary bytes and would
  // send the fill character once.
  if (count == 0) return;
  {
    std::lock_guard lock(mu_);
    chunks_.push_back({std::string(1, fill), count});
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

void ScriptedServer::Reset() {
  {
    std::lock_guard lock(mu_);
    reset_ = true;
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
std::vector<std::string> ScriptedServer::ReceivedLines() const {
  std::vector<std::string> lines;
  std::lock_guard lock(mu_);
  std::string_view rest = received_;
  // An unfinished last line is left out: "A\r\nB" gives only {"A"}.
  for (auto lf = rest.find('\n'); lf != std::string_view::npos; lf = rest.find('\n')) {
    std::string_view line = rest.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    rest.remove_prefix(lf + 1);
  }
  return lines;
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
void ScriptedServer::Answer(std::string prefix, std::string reply, Then then) {
  std::lock_guard lock(mu_);
  answers_.push_back({std::move(prefix), std::move(reply), then});
}
void ScriptedServer::ClearAnswers() {
  std::lock_guard lock(mu_);
  answers_.clear();
}
void ScriptedServer::WakeOnActivity(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  wake_client_ = std::move(wake);
}

std::string ScriptedServer::Respond(const std::string& line, Then& then) {
  // Rows are tried in the order they were added, and the first matching prefix wins. The responder
  // is asked only when no row matches. With neither, the line gets no reply.
  for (const auto& row : answers_) {
    if (!line.starts_with(row.prefix)) continue;
    if (row.then != Then::kStay) then = row.then;
    return row.reply;
  }
  return responder_ ? responder_(line) : std::string();
}

bool ScriptedServer::WriteAll(int client, std::string_view bytes) {
  bool woken = false;  // a wake-up taken here is handed on to the main loop
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      ok = false;
      break;
    }
    // The client is slow: wait for room, or for the test to stop the server.
    pollfd p[2] = {{client, POLLOUT, 0}, {wake_.fd(), POLLIN, 0}};
    poll(p, 2, 1000);
    if (p[1].revents & POLLIN) {
      wake_.Drain();
      woken = true;
      std::lock_guard lock(mu_);
      if (stop_) ok = false;
    }
    if (p[0].revents & (POLLERR | POLLHUP)) ok = false;
  }
  // The drained byte is written back so that Run's next poll wakes and handles whatever the test
  // queued meanwhile.
  if (woken) wake_.Wake();
  return ok;
}

bool ScriptedServer::WriteChunk(int client, const Chunk& chunk) {
  if (chunk.fill_count == 0) return WriteAll(client, chunk.bytes);
  // The fill goes out in 64 KiB slices, so no buffer of the full count is built. For example, a
  // count of 150000 is sent as 65536, 65536 and 18928 bytes.
  const std::string piece(64 * 1024, chunk.bytes[0]);
  for (std::size_t left = chunk.fill_count; left > 0;) {
    const std::size_t n = std::min(left, piece.size());
    if (!WriteAll(client, std::string_view(piece).substr(0, n))) return false;
    left -= n;
  }
  return true;
}

void ScriptedServer::Run() {
  int client = -1;
  // The callback is copied under the lock and called outside it, so it may call methods that take
  // mu_.
  auto wake_client = [this] {
    std::function<void()> wake;
    {
      std::lock_guard lock(mu_);
      wake = wake_client_;
    }
    if (wake) wake();
  };
  auto hang_up = [&](bool reset) {
    if (reset) {
      linger abort{1, 0};  // close with RST
      setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(client);
    client = -1;
    {
      std::lock_guard lock(mu_);
      connected_ = false;
    }
    wake_client();
  };
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({wake_.fd(), POLLIN, 0});
    // The listener is polled only while no client is connected, so a second client waits in the
    // backlog until the first goes.
    if (client < 0 && listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
    if (client >= 0) fds.push_back({client, POLLIN, 0});
    poll(fds.data(), fds.size(), 1000);
    wake_.Drain();

    std::vector<Chunk> chunks;
    bool disconnect = false, reset = false;
    {
      std::lock_guard lock(mu_);
      if (stop_) break;
      if (stop_listening_ && listen_fd_ >= 0) {
        close(listen_fd_);
        listen_fd_ = -1;
      }
      // Chunks stay queued until a client is connected, and the wake after accept sends them.
      // Disconnect and reset requests made while no client is connected are cleared when one
      // connects.
      if (client >= 0) {
        chunks.swap(chunks_);
        disconnect = disconnect_;
        reset = reset_;
        disconnect_ = reset_ = false;
      }
    }
    for (const auto& c : chunks)
      if (!WriteChunk(client, c)) break;
    if ((disconnect || reset) && client >= 0) hang_up(reset);

    for (const auto& p : fds) {
      // POLLHUP and POLLERR also lead to recv, where a result of 0 or less hangs up.
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // Entries come from the poll of this pass. A hang-up earlier in the pass sets client to -1,
      // so the client's old entry then matches neither branch.
      if (p.fd == listen_fd_ && client < 0) {
        client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          {
            std::lock_guard lock(mu_);
            ++connections_;
            connected_ = true;
            received_current_.clear();
            line_buffer_.clear();
            disconnect_ = reset_ = false;
          }
          wake_.Wake();  // send what waited for a client
          wake_client();
        }
      } else if (p.fd == client && client >= 0) {
        char buf[8192];
        const ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) {
          hang_up(false);
          continue;
        }
        std::string replies;
        Then then = Then::kStay;
        {
          std::lock_guard lock(mu_);
          // received_ keeps the bytes of every connection. received_current_, cleared at accept,
          // keeps only this one's.
          received_.append(buf, static_cast<std::size_t>(n));
          received_current_.append(buf, static_cast<std::size_t>(n));
          line_buffer_.append(buf, static_cast<std::size_t>(n));
          std::size_t lf;
          while ((lf = line_buffer_.find('\n')) != std::string::npos) {
            std::string line = line_buffer_.substr(0, lf);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            line_buffer_.erase(0, lf + 1);
            replies += Respond(line, then);
            if (then != Then::kStay) break;  // what follows goes unanswered
          }
        }
        // Replies are written after the lock is released, because WriteAll takes mu_ itself when
        // it is woken.
        if (!replies.empty()) WriteAll(client, replies);
        if (then != Then::kStay) {
          // Any Then other than kStay hangs up, and kReset closes with RST.
          hang_up(then == Then::kReset);
          continue;
        }
        wake_client();
      }
    }
  }
  if (client >= 0) close(client);
}

}  // namespace torva::testing
