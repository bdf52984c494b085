#pragma once
// One running program per user takes link files: a second start with a link-file
// argument hands the file over a local socket to the running one, which acknowledges,
// and exits. Without an acknowledgement the second start goes on as a program of its own,
// so a file is never lost. A start without arguments is always independent.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "net/event_loop.h"
#include "net/liveness.h"
#include "platform/data_dir.h"

namespace torva::windows {

// $XDG_RUNTIME_DIR/torva/instance when the runtime directory is set, else
// /tmp/torva-<uid>/instance. The directory is the user's alone.
std::filesystem::path InstanceSocketPath(const platform::EnvLookup& env = {});

enum class HandOverResult {
  kDelivered,          // the running program has the file
  kNoInstance,         // nobody listens (or only a stale socket is left)
  kNoAcknowledgement,  // somebody took the connection but did not confirm in time
};

// Sends the file's absolute path (a relative one is taken from the caller's working
// directory; nothing is sent when the socket's directory is not the user's own) and waits at most `timeout_ms` for the
// acknowledgement. Blocking: runs before the program's loop exists.
HandOverResult HandOver(const std::filesystem::path& socket_path, const std::filesystem::path& file,
                        int timeout_ms = 3000);

class InstanceServer {
 public:
  using FileHandler = std::function<void(std::filesystem::path file)>;
  // `on_file` runs on the loop, after the sender has its acknowledgement.
  InstanceServer(net::EventLoop& loop, FileHandler on_file);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Listens at `socket_path`, replacing a stale socket. False (with `error`) when a live
  // program already listens there, the socket cannot be made, or its directory is not a
  // directory of this user's alone (made with mode 0700 when missing).
  bool Listen(const std::filesystem::path& socket_path, std::string* error = nullptr);
  bool listening() const { return listen_fd_ >= 0; }

 private:
  struct Connection {
    int fd;
    net::EventLoop::WatchId watch;
    std::string buffer;
  };
  void Accept();
  void OnReadable(int fd);
  void Drop(int fd);

  net::EventLoop& loop_;
  FileHandler on_file_;
  int listen_fd_ = -1;
  net::EventLoop::WatchId listen_watch_ = 0;
  std::filesystem::path path_;
  std::unordered_map<int, Connection> connections_;
  net::Liveness alive_;
};

}  // namespace torva::windows
