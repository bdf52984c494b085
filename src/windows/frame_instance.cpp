#include "windows/frame_instance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace torva::windows {

namespace {

constexpr std::string_view kAck = "OK\n";
constexpr std::size_t kMaxRequest = 8192;

std::optional<std::string> ReadEnv(const platform::EnvLookup& env, const char* name) {
  if (env) return env(name);
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

bool MakeAddress(const std::filesystem::path& path, sockaddr_un& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.empty() || s.size() >= sizeof sa.sun_path) return false;
  std::memcpy(sa.sun_path, s.data(), s.size());
  return true;
}

// A connected descriptor, or -1 with errno set.
int ConnectTo(const std::filesystem::path& path) {
  sockaddr_un sa;
  if (!MakeAddress(path, sa)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// The socket's directory must be the user's own real directory, closed to others: in a
// shared /tmp somebody else could have made it first.
bool PrivateDirectory(const std::filesystem::path& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::filesystem::path InstanceSocketPath(const platform::EnvLookup& env) {
  const auto runtime = ReadEnv(env, "XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty() && std::filesystem::path(*runtime).is_absolute())
    return std::filesystem::path(*runtime) / "torva" / "instance";
  return std::filesystem::path("/tmp") / ("torva-" + std::to_string(::getuid())) / "instance";
}

HandOverResult HandOver(const std::filesystem::path& socket_path, const std::filesystem::path& file, int timeout_ms) {
  if (!PrivateDirectory(socket_path.parent_path())) return HandOverResult::kNoInstance;
  const int fd = ConnectTo(socket_path);
  if (fd < 0) return HandOverResult::kNoInstance;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) absolute = file;
  std::string request = absolute.native();
  // One line: a name with a line break in it cannot be sent whole.
  if (request.find('\n') != std::string::npos || request.size() >= kMaxRequest) {
    ::close(fd);
    return HandOverResult::kNoAcknowledgement;
  }
  request += '\n';
  HandOverResult result = HandOverResult::kNoAcknowledgement;
  if (SendAll(fd, request)) {
    std::string reply;
    pollfd p{fd, POLLIN, 0};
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
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  sockaddr_un sa;
  if (!MakeAddress(socket_path, sa)) return fail("socket path too long");
  const auto dir = socket_path.parent_path();
  std::error_code ec;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno == ENOENT) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    ::mkdir(dir.c_str(), 0700);
  }
  if (!PrivateDirectory(dir)) return fail(dir.string() + " is not a private directory of this user");
  if (std::filesystem::exists(socket_path, ec)) {
    const int other = ConnectTo(socket_path);
    if (other >= 0) {
      ::close(other);
      return fail("another instance is running");
    }
    std::filesystem::remove(socket_path, ec);  // stale: its program is gone
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::strerror(errno));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  listen_fd_ = fd;
  path_ = socket_path;
  listen_watch_ = loop_.Watch(fd, net::kIoRead, [this](unsigned) { Accept(); });
  return true;
}

void InstanceServer::Accept() {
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
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) return Drop(fd);
  c.buffer.append(buf, static_cast<std::size_t>(n));
  const auto eol = c.buffer.find('\n');
  if (eol == std::string::npos) {
    if (c.buffer.size() >= kMaxRequest) Drop(fd);
    return;
  }
  std::filesystem::path file(c.buffer.substr(0, eol));
  const bool acknowledged = SendAll(fd, kAck);
  Drop(fd);
  if (!acknowledged || file.empty()) return;
  // Opening may show dialogs: not from inside this handler.
  loop_.Post([this, alive = alive_.token(), file = std::move(file)] {
    if (alive.alive() && on_file_) on_file_(file);
  });
}

void InstanceServer::Drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  loop_.Unwatch(it->second.watch);
  ::close(fd);
  connections_.erase(it);
}

}  // namespace torva::windows
