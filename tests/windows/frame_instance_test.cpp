// Handing a link file to the running program over its local socket.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "net/poll_loop.h"
#include "support/temp_dir.h"
#include "windows/frame_instance.h"

using namespace torva;
using namespace torva::windows;

namespace {

class InstanceTest : public ::testing::Test {
 protected:
  torva::testing::TempDir dir;
  net::PollLoop loop;
  std::filesystem::path sock = dir.path() / "run" / "instance";

  // Runs a hand-over on another thread while the loop serves it.
  HandOverResult HandOverServed(const std::filesystem::path& file, int timeout_ms = 5000) {
    std::atomic<bool> done{false};
    HandOverResult result{};
    std::thread t([&] {
      result = HandOver(sock, file, timeout_ms);
      done = true;
      loop.Post([] {});  // wakes the loop to see it
    });
    loop.RunUntil([&] { return done.load(); }, 10000);
    t.join();
    return result;
  }

  // A socket left behind at `path`, bound and listening or already closed.
  int BoundSocket(bool keep_open) {
    std::filesystem::create_directories(sock.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strcpy(sa.sun_path, sock.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    if (keep_open) return fd;
    ::close(fd);
    return -1;
  }
};

TEST_F(InstanceTest, AFileReachesTheRunningProgramAfterTheAcknowledgement) {
  std::vector<std::filesystem::path> opened;
  InstanceServer server(loop, [&](std::filesystem::path f) { opened.push_back(std::move(f)); });
  ASSERT_TRUE(server.Listen(sock));
  EXPECT_EQ(std::filesystem::status(sock.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(HandOverServed("room.chat"), HandOverResult::kDelivered);
  ASSERT_TRUE(loop.RunUntil([&] { return opened.size() == 1; }, 5000));
  EXPECT_EQ(opened[0], std::filesystem::current_path() / "room.chat") << "relative to the caller";
  EXPECT_EQ(HandOverServed("/abs/other.chat"), HandOverResult::kDelivered);
  ASSERT_TRUE(loop.RunUntil([&] { return opened.size() == 2; }, 5000));
  EXPECT_EQ(opened[1], "/abs/other.chat");
}

TEST_F(InstanceTest, NobodyListeningMeansStartingNormally) {
  EXPECT_EQ(HandOver(sock, "x.chat", 1000), HandOverResult::kNoInstance) << "no socket at all";
  BoundSocket(/*keep_open=*/false);
  ASSERT_TRUE(std::filesystem::exists(sock));
  EXPECT_EQ(HandOver(sock, "x.chat", 1000), HandOverResult::kNoInstance) << "a stale socket";
  // The next program to start takes the stale place over.
  InstanceServer server(loop, nullptr);
  std::string error;
  EXPECT_TRUE(server.Listen(sock, &error)) << error;
}

TEST_F(InstanceTest, AConnectionWithoutAcknowledgementIsNotADelivery) {
  const int silent = BoundSocket(/*keep_open=*/true);  // accepts in the system, never answers
  EXPECT_EQ(HandOver(sock, "x.chat", 100), HandOverResult::kNoAcknowledgement);
  ::close(silent);
}

TEST_F(InstanceTest, ASecondServerDoesNotTakeALivePlaceAndTheFirstCleansUp) {
  {
    InstanceServer first(loop, nullptr);
    ASSERT_TRUE(first.Listen(sock));
    InstanceServer second(loop, nullptr);
    std::string error;
    EXPECT_FALSE(second.Listen(sock, &error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(sock));
}

TEST_F(InstanceTest, TheSocketDirectoryMustBeTheUsersOwn) {
  // A directory reached through a link could be anybody's.
  std::filesystem::create_directories(dir.path() / "real");
  std::filesystem::create_symlink(dir.path() / "real", dir.path() / "link");
  InstanceServer server(loop, nullptr);
  std::string error;
  EXPECT_FALSE(server.Listen(dir.path() / "link" / "instance", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(HandOver(dir.path() / "link" / "instance", "x.chat", 100), HandOverResult::kNoInstance);
  // A directory open to others is closed before use.
  std::filesystem::create_directories(dir.path() / "open");
  std::filesystem::permissions(dir.path() / "open", std::filesystem::perms::all);
  EXPECT_TRUE(server.Listen(dir.path() / "open" / "instance", &error)) << error;
  EXPECT_EQ(std::filesystem::status(dir.path() / "open").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // A sender trusts no socket in a directory others may write: somebody else could have
  // put it there.
  std::filesystem::permissions(dir.path() / "open", std::filesystem::perms::all);
  EXPECT_EQ(HandOver(dir.path() / "open" / "instance", "x.chat", 100), HandOverResult::kNoInstance);
}

TEST(InstanceSocketPath, RuntimeDirectoryFirst) {
  auto env = [](const char* value) {
    return [value](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_RUNTIME_DIR" && value) return std::string(value);
      return std::nullopt;
    };
  };
  EXPECT_EQ(InstanceSocketPath(env("/run/user/5")), "/run/user/5/torva/instance");
  EXPECT_EQ(InstanceSocketPath(env("relative")).parent_path().parent_path(), "/tmp");
  EXPECT_EQ(InstanceSocketPath(env(nullptr)).filename(), "instance");
}

}  // namespace
