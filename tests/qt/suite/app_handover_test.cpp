// The program itself: a second start with a link file hands it to the running one and
// exits; the running one connects where the file says.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/options.h"
#include "config/profile.h"
#include "net/poll_loop.h"
#include "support/net_peer.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using torva::testing::TempDir;

// A child process, ended (by its id) when the test ends.
class Program {
 public:
  Program(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envs = env;
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);  // later duplicates lose
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }
  // The exit status once it has ended.
  std::optional<int> Exited() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }

 private:
  pid_t pid_ = -1;
};

TEST(AppHandOver, ASecondStartHandsTheFileToTheRunningProgramAndExits) {
  TempDir dir;
  const auto home = dir.path() / "home";
  const auto runtime = dir.path() / "runtime";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  torva::config::ProfileUser user;
  user.nick1 = "handed";
  ASSERT_TRUE(torva::config::WriteProfileUser(home / "torva.ini", user));
  std::uint16_t port = 0;
  torva::testing::PlainFd listener = torva::testing::PlainListen(4, port);
  dir.Write("room.chat", "SERVER=127.0.0.1\r\nPORT=" + std::to_string(port) + "\r\nCHANNEL=#handed\r\n");

  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string()};
  torva::net::PollLoop loop;
  auto wait = [&](const std::function<bool()>& done) {
    // Checked on a short repeating timer, up to a deadline.
    const auto t = loop.AddTimer(10, true, [] {});
    const bool ok = loop.RunUntil(done, 15000);
    loop.CancelTimer(t);
    return ok;
  };
  Program first({TORVA_APP_PATH, "--home", home.string()}, env, dir.path().string());
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(wait([&] { return std::filesystem::exists(runtime / "torva" / "instance"); }));

  // Started from the file's folder with a relative name.
  Program second({TORVA_APP_PATH, "--home", (dir.path() / "other").string(), "room.chat"}, env, dir.path().string());
  ASSERT_TRUE(second.started());
  std::optional<int> status;
  ASSERT_TRUE(wait([&] { return (status = second.Exited()).has_value(); })) << "the second start ends";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "other")) << "it never made a data directory";

  // The running program connects to the file's server with the user's nick.
  torva::testing::PlainFd conn;
  ASSERT_TRUE(wait([&] { return (conn = torva::testing::PlainAccept(listener.get())).get() >= 0; }));
  std::string got;
  EXPECT_TRUE(wait([&] {
    torva::testing::PlainRead(conn.get(), got);
    return got.find("NICK handed") != std::string::npos;
  })) << got;
  EXPECT_FALSE(first.Exited()) << "the first program runs on";
}

}  // namespace
