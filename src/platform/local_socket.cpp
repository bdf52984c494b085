/*
 * Puts this user's Unix-domain sockets in a directory that is theirs alone and opens them.
 * LocalSocketDirectory picks the directory; PreparePrivateDirectory creates it and judges it with
 * CheckPrivateDirectory, wording refusals with DirectoryProblem. ListenLocalSocket must come after
 * that preparation: it probes an existing socket file with ConnectLocalSocket, removes it when
 * nobody answers, and binds a non-blocking listener. ConnectLocalSocket is also the client side,
 * and SendAll and PeerUserId work on the connected descriptors.
 */
#include "platform/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace torva::platform {

namespace {

// The zeroed buffer keeps the path NUL-terminated; an empty path or one of sizeof sun_path bytes
// or more is refused, never cut short.
bool MakeAddress(const std::filesystem::path& path, sockaddr_un& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.empty() || s.size() >= sizeof sa.sun_path) return false;
  std::memcpy(sa.sun_path, s.data(), s.size());
  return true;
}

}  // namespace

std::filesystem::path LocalSocketDirectory(const EnvLookup& env_in) {
  const EnvLookup env = env_in ? env_in : EnvLookup(ProcessEnv);
  const auto runtime = env("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty() && std::filesystem::path(*runtime).is_absolute())
    return std::filesystem::path(*runtime) / "torva";
  // Example: uid 1000 gives /tmp/torva-1000.
  return std::filesystem::path("/tmp") / ("torva-" + std::to_string(::getuid()));
}

DirectoryState CheckPrivateDirectory(const std::filesystem::path& dir) {
  struct stat st;
  // lstat does not follow links, so a link to a directory reads as kNotDirectory.
  if (::lstat(dir.c_str(), &st) != 0) return DirectoryState::kMissing;
  if (!S_ISDIR(st.st_mode)) return DirectoryState::kNotDirectory;
  if (st.st_uid != ::getuid()) return DirectoryState::kOtherOwner;
  // Only group and other write bits refuse a directory; read and search bits are taken away in
  // PreparePrivateDirectory.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return DirectoryState::kOpenToOthers;
  return DirectoryState::kPrivate;
}

std::string DirectoryProblem(const std::filesystem::path& dir, DirectoryState state) {
  switch (state) {
    case DirectoryState::kPrivate: return {};
    case DirectoryState::kMissing: return dir.string() + " does not exist";
    case DirectoryState::kNotDirectory: return dir.string() + " is not a directory";
    case DirectoryState::kOtherOwner: return dir.string() + " belongs to another user";
    case DirectoryState::kOpenToOthers: return dir.string() + " may be written by other users";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

bool PreparePrivateDirectory(const std::filesystem::path& dir, OpenDirectory open, std::string* error) {
  // Only ENOENT, a missing parent, leads to making the parents and retrying; EEXIST and other
  // errors are left for the check below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno == ENOENT) {
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    ::mkdir(dir.c_str(), 0700);
  }
  DirectoryState state = CheckPrivateDirectory(dir);
  // With kClose a writable-by-others directory of this user becomes 0700 and is accepted; with
  // kRefuse, or when chmod fails, it stays refused.
  if (state == DirectoryState::kOpenToOthers && open == OpenDirectory::kClose && ::chmod(dir.c_str(), 0700) == 0)
    state = DirectoryState::kPrivate;
  if (state != DirectoryState::kPrivate) {
    if (error) *error = DirectoryProblem(dir, state);
    return false;
  }
  struct stat st;
  // Clears any group or other bits left over, e.g. 0755 becomes 0700.
  if (::stat(dir.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    if (error) *error = dir.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

int ConnectLocalSocket(const std::filesystem::path& path) {
  sockaddr_un sa;
  if (!MakeAddress(path, sa)) {
    // Also reported for an empty path.
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    // errno is saved across close so the caller sees connect's error.
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int ListenLocalSocket(const std::filesystem::path& path, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return -1;
  };
  sockaddr_un sa;
  if (!MakeAddress(path, sa)) return fail("socket path too long: " + path.string());
  std::error_code ec;
  // exists follows links and is false for a dangling one, which would still make bind fail, hence
  // the is_symlink test.
  if (std::filesystem::is_symlink(path, ec) || std::filesystem::exists(path, ec)) {
    // A successful connect means a live listener; a refused one means the file is stale.
    const int other = ConnectLocalSocket(path);
    if (other >= 0) {
      ::close(other);
      return fail("another program listens at " + path.string());
    }
    std::filesystem::remove(path, ec);  // stale: its program is gone
  }
  // Non-blocking so accepting never stalls the caller; at most 8 pending connections queue.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::strerror(errno));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(path.string() + ": " + std::strerror(err));
  }
  return fd;
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of SIGPIPE.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte send counts as failure too, so the loop cannot spin.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long PeerUserId(int fd) {
#ifdef SO_PEERCRED
  // Linux's SO_PEERCRED gives the peer's credentials; systems without it get -1.
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0) return static_cast<long>(cred.uid);
#else
  (void)fd;
#endif
  return -1;
}

}  // namespace torva::platform
