#pragma once
// Local (Unix-domain) stream sockets in a directory that is the user's alone: the
// hand-over of link files to a running program and the control service both live there.
// Another user must not be able to put a socket of their own in the place a client trusts,
// so the directory is checked before anything is made in it or connected to.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/data_dir.h"

namespace torva::platform {

// $XDG_RUNTIME_DIR/torva when the runtime directory is set (absolute), else
// /tmp/torva-<uid>.
std::filesystem::path LocalSocketDirectory(const EnvLookup& env = {});

enum class DirectoryState {
  kPrivate,       // a real directory of this user that nobody else may write
  kMissing,       // nothing there
  kNotDirectory,  // a file, or a link (a link could lead anywhere)
  kOtherOwner,    // another user's
  kOpenToOthers,  // others may write in it
};
DirectoryState CheckPrivateDirectory(const std::filesystem::path& dir);
// Why a directory is refused, for messages ("" for kPrivate).
std::string DirectoryProblem(const std::filesystem::path& dir, DirectoryState state);

// How a directory of this user that others may use is treated.
enum class OpenDirectory {
  kRefuse,  // left alone and refused: somebody else may have put things in it
  kClose,   // its permissions become 0700
};
// Makes the directory (mode 0700, its parents as needed) when missing and checks it:
// false with `error` when it is not a private directory of this user. Read and search
// permissions others have are taken away either way.
bool PreparePrivateDirectory(const std::filesystem::path& dir, OpenDirectory open, std::string* error = nullptr);

// A blocking stream socket connected to `path` (close-on-exec), or -1 with errno set.
int ConnectLocalSocket(const std::filesystem::path& path);
// A non-blocking listening socket at `path`, replacing a stale socket file (one nobody
// accepts on). -1 with `error` when a live program listens there or it cannot be made.
// The directory is not checked here: prepare it first.
int ListenLocalSocket(const std::filesystem::path& path, std::string* error = nullptr);
// Writes everything on a blocking socket; false when the peer went away.
bool SendAll(int fd, std::string_view data);
// The user id of the process at the other end, or -1 when the system does not say.
long PeerUserId(int fd);

}  // namespace torva::platform
