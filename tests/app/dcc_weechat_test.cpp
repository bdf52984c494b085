// File transfers between torva-cli and WeeChat (headless, driven through its FIFO) on a
// real server: each receives from the other and sends to the other, fresh and resumed
// after an interrupted first attempt. Every file is compared whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "net/poll_loop.h"
#include "support/child_process.h"
#include "support/ngircd_server.h"
#include "support/sha256.h"
#include "support/temp_dir.h"
#include "support/weechat_peer.h"

namespace {

using torva::testing::ChildProcess;
using torva::testing::FileSha256Hex;
using torva::testing::Sha256Hex;
using torva::testing::WeechatPeer;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

class DccWithWeechat : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(WeechatPeer::MissingProgram(), "") << "scripts/install-deps installs it";
    ASSERT_TRUE(server_.running()) << server_.error();
    weechat_ = std::make_unique<WeechatPeer>(torva::testing::WeechatOptions{.nick = "weepeer", .port = server_.port()});
    ASSERT_TRUE(weechat_->running()) << weechat_->error();
    ASSERT_TRUE(weechat_->WaitFor(loop_, "End of MOTD")) << weechat_->Log();
    cli_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{TORVA_CLI_PATH, "--home", home_.path().string(), "--server",
                                 "127.0.0.1:" + std::to_string(server_.port()), "--nick", "torva"});
    ASSERT_TRUE(cli_->ok());
    watch_ = loop_.Watch(cli_->stdout_fd(), torva::net::kIoRead, [this](unsigned) { cli_->ReadAvailable(); });
    ASSERT_TRUE(CliShows("End of MOTD"));
  }
  void TearDown() override {
    if (watch_) loop_.Unwatch(watch_);
    if (cli_) {
      cli_->CloseStdin();
      EXPECT_EQ(cli_->Wait(10000), 0);
    }
  }
  bool CliShows(const std::string& needle, int ms = 20000) {
    return loop_.RunUntil([&] { return cli_->output().find(needle) != std::string::npos; }, ms);
  }

  torva::testing::NgircdServer server_;
  torva::net::PollLoop loop_;
  std::unique_ptr<WeechatPeer> weechat_;
  torva::testing::TempDir weechat_files_;
  torva::testing::TempDir home_;
  std::unique_ptr<ChildProcess> cli_;
  torva::net::EventLoop::WatchId watch_ = 0;
};

TEST_F(DccWithWeechat, ReceivesFromWeechatFreshAndResumed) {
  for (bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resumed" : "fresh");
    const std::string name = resume ? "second.bin" : "first.bin";
    const std::string bytes = RandomBytes(2 * 1024 * 1024 + 99, resume ? 5 : 4);
    weechat_files_.Write(name, bytes);
    const std::size_t had = 700 * 1024 + 3;
    if (resume) home_.Write(name, bytes.substr(0, had));
    weechat_->Command("/dcc send torva " + weechat_files_.file(name));
    ASSERT_TRUE(CliShows("weepeer offers " + name)) << cli_->output() << weechat_->Log();
    cli_->Write(std::string(resume ? "/DCC RESUME" : "/DCC GET") + " weepeer " + name + "\n");
    const std::string stored = home_.file(name);
    ASSERT_TRUE(CliShows("DCC get of " + stored + " from weepeer เสร็จสิ้นสมบูรณ์")) << cli_->output() << weechat_->Log();
    EXPECT_EQ(FileSha256Hex(stored), Sha256Hex(bytes));
  }
}

TEST_F(DccWithWeechat, SendsToWeechatFreshAndResumed) {
  for (bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resumed" : "fresh");
    const std::string name = resume ? "resumed.bin" : "fresh.bin";
    const std::string bytes = RandomBytes(2 * 1024 * 1024 + 7, resume ? 9 : 8);
    home_.Write(name, bytes);
    const std::size_t had = 1024 * 1024 + 5;
    if (resume) std::ofstream(weechat_->downloads() / name, std::ios::binary) << bytes.substr(0, had);
    cli_->Write("/DCC SEND weepeer " + home_.file(name) + "\n");
    ASSERT_TRUE(CliShows("ส่ง DCC ไฟล์" + name + "  หา weepeer เสร็จสิ้นสมบูรณ์")) << cli_->output() << weechat_->Log();
    if (resume) {
      EXPECT_TRUE(CliShows("DCC resume of " + name + " to weepeer at " + std::to_string(had), 1000)) << cli_->output();
    }
    const auto stored = weechat_->downloads() / name;
    EXPECT_TRUE(loop_.RunUntil([&] { return FileSha256Hex(stored) == Sha256Hex(bytes); }, 10000)) << weechat_->Log();
  }
}

}  // namespace
