/*
 * Runs a private ngircd for a test. Start writes a configuration into the temporary directory,
 * spawns the server in the foreground with its output in ngircd.log, and waits until its port
 * accepts connections. Stop ends the process with SIGTERM, then with SIGKILL if it lingers, and
 * reaps it. Setting pid_ to -1 makes running() false and makes a second Stop return at once.
 */
#include "support/ngircd_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/child_process.h"

// The spawned server inherits the test's environment through this.
extern char** environ;

namespace torva::testing {

bool NgircdServer::Available() { return !FindProgram("ngircd").empty(); }

NgircdServer::NgircdServer(NgircdOptions options) : options_(std::move(options)) {
  // A port picked free can be taken by someone else before the server binds it: retry.
  for (int attempt = 0; attempt < 3 && !Start(); ++attempt) {}
}

NgircdServer::~NgircdServer() { Stop(); }

std::string NgircdServer::log() const { return dir_.Read("ngircd.log"); }

bool NgircdServer::Start() {
  const std::string program = FindProgram("ngircd");
  if (program.empty()) {
    error_ = "ngircd is not installed";
    return false;
  }
  // Port 0 in the options means a free port is picked anew on each attempt.
  port_ = options_.port ? options_.port : PickFreeLoopbackPort();
  std::ostringstream conf;
  conf << "[Global]\n"
       << "Name = " << options_.server_name << "\n"
       << "Info = Torva test server\n"
       << "AdminInfo1 = Torva tests\nAdminInfo2 = loopback\nAdminEMail = nobody@localhost\n"
       << "Listen = 127.0.0.1\n"
       << "Ports = " << port_ << "\n"
       << (options_.motd.empty() ? "MotdFile = /nonexistent/torva.motd\n" : "MotdPhrase = \"" + options_.motd + "\"\n");
  if (!options_.password.empty()) conf << "Password = " << options_.password << "\n";
  conf << "[Limits]\nMaxNickLength = " << options_.max_nick_length << "\n"
       << "PingTimeout = " << options_.ping_timeout << "\nPongTimeout = 20\n"
       << "[Options]\nPAM = no\nDNS = no\nIdent = no\nRequireAuthPing = no\n";
  dir_.Write("ngircd.conf", conf.str());
  // Running as root, ngircd drops to "nobody" after reading its configuration.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec |
                                                std::filesystem::perms::group_exec);

  const std::string conf_path = dir_.file("ngircd.conf");
  const std::string log_path = dir_.file("ngircd.log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout is appended to the log, stderr becomes a copy of it, and stdin reads
  // /dev/null.
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // --nodaemon keeps the server in the spawned process, so `pid` is the process Stop signals and
  // reaps.
  const char* argv[] = {program.c_str(), "--nodaemon", "--config", conf_path.c_str(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error_ = "cannot start ngircd";
    return false;
  }
  pid_ = pid;
  // Start succeeds only once a connect to the port succeeds within 10 s. Otherwise the log goes
  // into error_ and the process is stopped, which leaves the constructor free to try again.
  if (WaitForLoopbackListener(port_, 10000)) return true;
  error_ = "ngircd did not start listening; log:\n" + log();
  Stop();
  return false;
}

void NgircdServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Bounded wait for the exit, then force it.
  for (int i = 0; i < 250; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    poll(nullptr, 0, 20);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace torva::testing
