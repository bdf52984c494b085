// File transfers between two torva-cli programs through a real server: /DCC SEND on one
// side, the offer line and /DCC GET on the other, the status lines and the file itself.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "net/poll_loop.h"
#include "support/child_process.h"
#include "support/ngircd_server.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace {

using torva::testing::ChildProcess;

struct Cli {
  torva::testing::TempDir home;
  ChildProcess process;
  torva::net::EventLoop::WatchId watch = 0;
  Cli(torva::net::EventLoop& loop, std::uint16_t port, const std::string& nick)
      : process({TORVA_CLI_PATH, "--home", home.path().string(), "--server", "127.0.0.1:" + std::to_string(port),
                 "--nick", nick}) {
    watch = loop.Watch(process.stdout_fd(), torva::net::kIoRead, [this](unsigned) { process.ReadAvailable(); });
  }
  bool Has(const std::string& s) const { return process.output().find(s) != std::string::npos; }
};

TEST(TorvaCliDcc, SendGetAndListThroughTheServer) {
  torva::testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::net::PollLoop loop;
  Cli ann(loop, server.port(), "clann");
  Cli bob(loop, server.port(), "clbob");
  ASSERT_TRUE(ann.process.ok() && bob.process.ok());
  ASSERT_TRUE(loop.RunUntil([&] { return ann.Has("End of MOTD") && bob.Has("End of MOTD"); }, 10000));

  std::string bytes(3 * 1024 * 1024 + 11, '\0');
  std::mt19937 gen(3);
  for (auto& c : bytes) c = static_cast<char>(gen());
  ann.home.Write("report 1.bin", bytes);

  ann.process.Write("/DCC SEND clbob " + ann.home.file("report 1.bin") + "\n");
  // Automatic acceptance is off: the offer waits for the user.
  ASSERT_TRUE(loop.RunUntil([&] { return bob.Has("clann offers report_1.bin (3.0 MB)"); }, 10000))
      << bob.process.output();
  EXPECT_TRUE(bob.Has("/DCC GET clann to accept"));
  bob.process.Write("/DCC LIST\n");
  ASSERT_TRUE(loop.RunUntil([&] { return bob.Has("waiting clann report_1.bin 3.0 MB"); }, 10000))
      << bob.process.output();
  bob.process.Write("/DCC GET clann\n");
  const std::string stored = (bob.home.path() / "report_1.bin").string();
  ASSERT_TRUE(loop.RunUntil([&] { return bob.Has("DCC get of " + stored + " from clann เสร็จสิ้นสมบูรณ์"); }, 20000))
      << bob.process.output();
  ASSERT_TRUE(loop.RunUntil([&] { return ann.Has("ส่ง DCC ไฟล์report 1.bin  หา clbob เสร็จสิ้นสมบูรณ์"); }, 10000))
      << ann.process.output();
  EXPECT_EQ(torva::testing::FileSha256Hex(stored), torva::testing::Sha256Hex(bytes));
  bob.process.Write("/DCC LIST\n");
  EXPECT_TRUE(loop.RunUntil([&] { return bob.Has(" Recv clann " + stored + " 3.0 MB Finished"); }, 10000))
      << bob.process.output();

  // A path that is not there is refused before anything is offered.
  ann.process.Write("/DCC SEND clbob /no/such/file.bin\n");
  EXPECT_TRUE(
      loop.RunUntil([&] { return ann.Has("/no/such/file.bin not found! DCC Send to clbob cancelled."); }, 10000))
      << ann.process.output();

  for (Cli* c : {&ann, &bob}) {
    loop.Unwatch(c->watch);
    c->process.CloseStdin();
    EXPECT_EQ(c->process.Wait(10000), 0);
  }
}

}  // namespace
