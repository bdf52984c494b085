#include "platform/desktop_launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace torva::platform {
namespace {

// Collects the child when it ends, so started programs never linger as zombies; the
// program itself runs on its own.
void ReapLater(pid_t pid) {
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

bool DesktopLauncher::StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   std::string* error) {
  const std::string file = program.string();
  if (file.empty()) {
    if (error) *error = "No program given";
    return false;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(file.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling (this program ignores SIGPIPE) in a
  // process group of its own, so a terminal's Ctrl-C reaches only this program.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = file.find('/') == std::string::npos
                     ? posix_spawnp(&pid, file.c_str(), nullptr, &attr, argv.data(), environ)
                     : posix_spawn(&pid, file.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (error) *error = std::string("Cannot start ") + file + ": " + std::strerror(rc);
    return false;
  }
  ReapLater(pid);
  return true;
}

bool DesktopLauncher::OpenDocument(const std::filesystem::path& document, std::string* error) {
  return StartProgram(opener_, {document.string()}, error);
}

}  // namespace torva::platform
