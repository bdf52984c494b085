// File transfers between torva-cli and WeeChat (headless, driven through its FIFO) on a
// real server: each receives from the other and sends to the other, fresh and resumed
// after an interrupted first attempt. Every file is compared whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_under_test.h"
#include "net/poll_loop.h"
#include "support/ngircd_server.h"
#include "support/random_bytes.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "support/weechat_peer.h"

namespace {

using torva::testing::CliUnderTest;
using torva::testing::FileSha256Hex;
using torva::testing::RandomBytes;
using torva::testing::Sha256Hex;
using torva::testing::WeechatPeer;

// A self-contained fixture: a real server, a headless WeeChat peer and torva-cli, all sharing one
// poll loop.
class DccWithWeechat : public ::testing::Test {
 protected:
  // The order matters. The server must run before the peer can take its port. The peer must reach
  // End of MOTD before torva-cli starts, and torva-cli must reach it too, so both nicks are
  // registered before any /dcc is typed.
  void SetUp() override {
    ASSERT_EQ(WeechatPeer::MissingProgram(), "") << "scripts/install-deps installs it";
    ASSERT_TRUE(server_.running()) << server_.error();
    weechat_ = std::make_unique<WeechatPeer>(torva::testing::WeechatOptions{.nick = "weepeer", .port = server_.port()});
    ASSERT_TRUE(weechat_->running()) << weechat_->error();
    ASSERT_TRUE(weechat_->WaitFor(loop_, "End of MOTD")) << weechat_->Log();
    cli_ = std::make_unique<CliUnderTest>(loop_, server_.port(), "torva");
    ASSERT_TRUE(cli_->process->ok());
    ASSERT_TRUE(CliShows("End of MOTD"));
  }
  // Runs only if SetUp got as far as creating torva-cli. It closes torva-cli's input and expects
  // exit status 0.
  void TearDown() override {
    if (cli_) {
      EXPECT_EQ(cli_->Finish(), 0);
    }
  }
  // Drives loop_ until the needle appears or ms runs out (20 s by default).
  bool CliShows(const std::string& needle, int ms = 20000) { return cli_->Shows(needle, ms); }
  const std::string& CliOutput() const { return cli_->process->output(); }

  // Members are built in the order they are declared and destroyed in reverse. So cli_, whose
  // destructor unwatches on loop_, goes before loop_ does.
  torva::testing::NgircdServer server_;
  torva::net::PollLoop loop_;
  std::unique_ptr<WeechatPeer> weechat_;
  torva::testing::TempDir weechat_files_;
  std::unique_ptr<CliUnderTest> cli_;
};

TEST_F(DccWithWeechat, ReceivesFromWeechatFreshAndResumed) {
  // The fresh pass runs first, then the resumed one, each with its own name and seed.
  for (bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resumed" : "fresh");
    const std::string name = resume ? "second.bin" : "first.bin";
    const std::string bytes = RandomBytes(2 * 1024 * 1024 + 99, resume ? 5 : 4);
    weechat_files_.Write(name, bytes);
    const std::size_t had = 700 * 1024 + 3;
    // For the resume, torva-cli's home already holds the first 716,803 bytes.
    if (resume) cli_->home.Write(name, bytes.substr(0, had));
    // The peer is driven through its command FIFO. The path goes unquoted because these names hold
    // no spaces.
    weechat_->Command("/dcc send torva " + weechat_files_.file(name));
    ASSERT_TRUE(CliShows("weepeer offers " + name)) << CliOutput() << weechat_->Log();
    cli_->process->Write(std::string(resume ? "/DCC RESUME" : "/DCC GET") + " weepeer " + name + "\n");
    const std::string stored = cli_->home.file(name);
    ASSERT_TRUE(CliShows("DCC get of " + stored + " from weepeer เสร็จสิ้นสมบูรณ์")) << CliOutput() << weechat_->Log();
    EXPECT_EQ(FileSha256Hex(stored), Sha256Hex(bytes));
  }
}

TEST_F(DccWithWeechat, SendsToWeechatFreshAndResumed) {
  for (bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resumed" : "fresh");
    const std::string name = resume ? "resumed.bin" : "fresh.bin";
    const std::string bytes = RandomBytes(2 * 1024 * 1024 + 7, resume ? 9 : 8);
    cli_->home.Write(name, bytes);
    const std::size_t had = 1024 * 1024 + 5;
    // Writes 1,048,581 bytes straight into the peer's download folder. The temporary stream is
    // flushed and closed at the end of this statement, before the offer goes out.
    if (resume) std::ofstream(weechat_->downloads() / name, std::ios::binary) << bytes.substr(0, had);
    cli_->process->Write("/DCC SEND weepeer " + cli_->home.file(name) + "\n");
    // There is no wait for a peer-side message here. Success is judged from torva-cli's completion
    // line and from the file itself.
    ASSERT_TRUE(CliShows("ส่ง DCC ไฟล์" + name + "  หา weepeer เสร็จสิ้นสมบูรณ์")) << CliOutput() << weechat_->Log();
    if (resume) {
      EXPECT_TRUE(CliShows("DCC resume of " + name + " to weepeer at " + std::to_string(had), 1000)) << CliOutput();
    }
    const auto stored = weechat_->downloads() / name;
    // The peer may still be writing when the sender reports done. So the hash is polled on the
    // loop for up to 10 s instead of being checked once.
    EXPECT_TRUE(loop_.RunUntil([&] { return FileSha256Hex(stored) == Sha256Hex(bytes); }, 10000)) << weechat_->Log();
  }
}

}  // namespace
