// File transfers between two torva-cli programs through a real server: /DCC SEND on one
// side, the offer line and /DCC GET on the other, the status lines and the file itself.
#include <gtest/gtest.h>

#include <string>

#include "cli_under_test.h"
#include "net/poll_loop.h"
#include "support/ngircd_server.h"
#include "support/random_bytes.h"
#include "support/sha256.h"

namespace {

using torva::testing::CliUnderTest;

TEST(TorvaCliDcc, SendGetAndListThroughTheServer) {
  torva::testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::net::PollLoop loop;
  CliUnderTest ann(loop, server.port(), "clann");
  CliUnderTest bob(loop, server.port(), "clbob");
  ASSERT_TRUE(ann.process->ok() && bob.process->ok());
  ASSERT_TRUE(loop.RunUntil([&] { return ann.Has("End of MOTD") && bob.Has("End of MOTD"); }, 10000));

  const std::string bytes = torva::testing::RandomBytes(3 * 1024 * 1024 + 11, 3);
  ann.home.Write("report 1.bin", bytes);

  ann.Type("/DCC SEND clbob " + ann.home.file("report 1.bin"));
  // Automatic acceptance is off: the offer waits for the user.
  ASSERT_TRUE(bob.Shows("clann offers report_1.bin (3.0 MB)")) << bob.process->output();
  EXPECT_TRUE(bob.Has("/DCC GET clann to accept"));
  bob.Type("/DCC LIST");
  ASSERT_TRUE(bob.Shows("waiting clann report_1.bin 3.0 MB")) << bob.process->output();
  bob.Type("/DCC GET clann");
  const std::string stored = (bob.home.path() / "report_1.bin").string();
  ASSERT_TRUE(bob.Shows("DCC get of " + stored + " from clann เสร็จสิ้นสมบูรณ์")) << bob.process->output();
  ASSERT_TRUE(ann.Shows("ส่ง DCC ไฟล์report 1.bin  หา clbob เสร็จสิ้นสมบูรณ์")) << ann.process->output();
  EXPECT_EQ(torva::testing::FileSha256Hex(stored), torva::testing::Sha256Hex(bytes));
  bob.Type("/DCC LIST");
  EXPECT_TRUE(bob.Shows(" Recv clann " + stored + " 3.0 MB Finished")) << bob.process->output();

  // A path that is not there is refused before anything is offered.
  ann.Type("/DCC SEND clbob /no/such/file.bin");
  EXPECT_TRUE(ann.Shows("/no/such/file.bin not found! DCC Send to clbob cancelled.")) << ann.process->output();

  EXPECT_EQ(ann.Finish(), 0);
  EXPECT_EQ(bob.Finish(), 0);
}

}  // namespace
