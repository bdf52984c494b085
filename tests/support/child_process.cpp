/*
 * Starts a program with posix_spawn and connects its standard input and output to pipes. A test
 * writes input, collects output into a buffer with ReadAvailable, and ends with Wait. Wait reaps
 * the child or kills it at the timeout, and the destructor does the same with no wait at all.
 * FindProgram checks a fixed list of system directories for an executable file.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace torva::testing {

std::string FindProgram(const char* name) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin", "/sbin", "/bin"}) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps the extra pipe ends out of the child. Only the copies placed on descriptors 0
  // and 1 survive there, so closing stdin here gives the child end of file.
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // pid_ stays -1 when the spawn fails, and ok() reports that.
  if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends, so reading out_ sees end of file once the child exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  in_ = in_pipe[1];
  out_ = out_pipe[0];
  // Non-blocking, so ReadAvailable returns as soon as nothing more is pending.
  fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  // Wait(0) checks once and kills a child that is still running.
  if (pid_ > 0) Wait(0);
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

void ChildProcess::Write(const std::string& bytes) {
  std::size_t off = 0;
  while (in_ >= 0 && off < bytes.size()) {
    const ssize_t n = write(in_, bytes.data() + off, bytes.size() - off);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

void ChildProcess::CloseStdin() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

bool ChildProcess::ReadAvailable() {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    // A negative result, such as nothing available yet, returns true. Only 0, end of file, returns
    // false.
    return n != 0;
  }
}

int ChildProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  // Checks every 20 ms and drains output between checks, so a child blocked on a full output pipe
  // can still finish.
  for (int waited = 0;; waited += 20) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A signal end gives 128 plus the signal number, so a child killed by signal 9 gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (waited >= timeout_ms) break;
    ReadAvailable();
    poll(nullptr, 0, 20);
  }
  // The child is killed and reaped, so no zombie remains.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return -1;
}

}  // namespace torva::testing
