/*
 * Lets one running program take link files from later starts over a local socket. HandOver is the
 * sending side: it connects, sends the file's absolute path as one newline-ended line and waits
 * for "OK\n". InstanceServer is the receiving side on the event loop. Listen opens the socket and
 * Accept watches each new connection. OnReadable collects bytes up to the first newline,
 * acknowledges, closes the connection through Drop and then posts the file to the handler.
 */
#include "windows/frame_instance.h"

#include "platform/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace torva::windows {

namespace {

constexpr std::string_view kAck = "OK\n";
// An upper bound shared by both sides: the sender refuses paths of this size or more, and the
// receiver drops a connection whose buffer reaches it without a newline.
constexpr std::size_t kMaxRequest = 8192;

}  // namespace

std::filesystem::path InstanceSocketPath(const platform::EnvLookup& env) {
  return platform::LocalSocketDirectory(env) / "instance";
}

HandOverResult HandOver(const std::filesystem::path& socket_path, const std::filesystem::path& file, int timeout_ms) {
  // A socket directory that is not private counts as no instance, so the caller goes on as a
  // program of its own.
  if (platform::CheckPrivateDirectory(socket_path.parent_path()) != platform::DirectoryState::kPrivate)
    return HandOverResult::kNoInstance;
  const int fd = platform::ConnectLocalSocket(socket_path);
  if (fd < 0) return HandOverResult::kNoInstance;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  // A path that cannot be made absolute is sent as given.
  if (ec) absolute = file;
  std::string request = absolute.native();
  // One line: a name with a line break in it cannot be sent whole.
  if (request.find('\n') != std::string::npos || request.size() >= kMaxRequest) {
    ::close(fd);
    return HandOverResult::kNoAcknowledgement;
  }
  request += '\n';
  HandOverResult result = HandOverResult::kNoAcknowledgement;
  if (platform::SendAll(fd, request)) {
    std::string reply;
    pollfd p{fd, POLLIN, 0};
    // Reads until three bytes have arrived, the peer closes, or one poll waits timeout_ms with
    // nothing; only an exact "OK\n" counts as delivered, so extra bytes give kNoAcknowledgement.
    while (reply.size() < kAck.size() && ::poll(&p, 1, timeout_ms) > 0) {
      char buf[8];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      reply.append(buf, static_cast<std::size_t>(n));
    }
    if (reply == kAck) result = HandOverResult::kDelivered;
  }
  ::close(fd);
  return result;
}

InstanceServer::InstanceServer(net::EventLoop& loop, FileHandler on_file) : loop_(loop), on_file_(std::move(on_file)) {}

// Closes every open connection, then the listening socket, and removes the socket file only when
// Listen succeeded.
InstanceServer::~InstanceServer() {
  for (auto& [fd, c] : connections_) {
    loop_.Unwatch(c.watch);
    ::close(fd);
  }
  if (listen_fd_ >= 0) {
    loop_.Unwatch(listen_watch_);
    ::close(listen_fd_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

bool InstanceServer::Listen(const std::filesystem::path& socket_path, std::string* error) {
  if (!platform::PreparePrivateDirectory(socket_path.parent_path(), platform::OpenDirectory::kClose, error))
    return false;
  const int fd = platform::ListenLocalSocket(socket_path, error);
  if (fd < 0) return false;
  listen_fd_ = fd;
  path_ = socket_path;
  // The watch captures this; the destructor unwatches it before the object is gone.
  listen_watch_ = loop_.Watch(fd, net::kIoRead, [this](unsigned) { Accept(); });
  return true;
}

void InstanceServer::Accept() {
  // Non-blocking, so recv in OnReadable never stalls the loop; a failed accept is simply ignored.
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  const auto watch = loop_.Watch(fd, net::kIoRead, [this, fd](unsigned) { OnReadable(fd); });
  connections_.emplace(fd, Connection{fd, watch, {}});
}

void InstanceServer::OnReadable(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  Connection& c = it->second;
  char buf[1024];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  // No data yet or an interrupted read waits for the next readiness; 0 (the peer closed) or any
  // other error drops the connection.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) return Drop(fd);
  c.buffer.append(buf, static_cast<std::size_t>(n));
  const auto eol = c.buffer.find('\n');
  if (eol == std::string::npos) {
    if (c.buffer.size() >= kMaxRequest) Drop(fd);
    return;
  }
  // Only the first line is used; bytes after the newline are discarded along with the connection.
  std::filesystem::path file(c.buffer.substr(0, eol));
  const bool acknowledged = platform::SendAll(fd, kAck);
  // The connection is closed right after the acknowledgement, so the reference c must not be used
  // from here on.
  Drop(fd);
  // An empty line still gets its acknowledgement but opens nothing.
  if (!acknowledged || file.empty()) return;
  // Opening may show dialogs: not from inside this handler.
  loop_.Post([this, alive = alive_.token(), file = std::move(file)] {
    if (alive.alive() && on_file_) on_file_(file);
  });
}

// Does nothing for an fd that is already dropped; otherwise it unwatches before closing, so the
// loop never keeps a watch on a closed descriptor.
void InstanceServer::Drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  loop_.Unwatch(it->second.watch);
  ::close(fd);
  connections_.erase(it);
}

}  // namespace torva::windows
