// DCC chats between torva-cli and irssi (driven headless in tmux) on a real server: irssi
// offers and torva-cli accepts, torva-cli offers and irssi accepts; lines and actions go
// both ways and either side ends the chat.
#include <gtest/gtest.h>

#include <string>

#include "cli_under_test.h"
#include "net/poll_loop.h"
#include "support/irssi_peer.h"
#include "support/ngircd_server.h"

namespace {

using torva::testing::CliUnderTest;
using torva::testing::IrssiPeer;

class DccChatWithIrssi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IrssiPeer::MissingProgram(), "") << "scripts/install-deps installs it";
    ASSERT_TRUE(server_.running()) << server_.error();
    irssi_ = std::make_unique<IrssiPeer>(torva::testing::IrssiOptions{.nick = "irssipeer", .port = server_.port()});
    ASSERT_TRUE(irssi_->running()) << irssi_->error();
    ASSERT_TRUE(irssi_->WaitFor(loop_, "End of MOTD")) << irssi_->Screen();
    cli_ = std::make_unique<CliUnderTest>(loop_, server_.port(), "torva");
    ASSERT_TRUE(cli_->process->ok());
    ASSERT_TRUE(CliShows("End of MOTD"));
  }
  void TearDown() override {
    if (cli_) {
      EXPECT_EQ(cli_->Finish(), 0);
    }
  }
  bool CliShows(const std::string& needle, int ms = 20000) { return cli_->Shows(needle, ms); }
  const std::string& CliOutput() const { return cli_->process->output(); }
  // A line of the chat window with irssi, as torva-cli prints it: window, category, text.
  static std::string ChatLine(int category, const std::string& text) {
    return "irssipeer\t" + std::to_string(category) + "\t" + text + "\n";
  }

  // Lines and actions both ways over a chat that is open.
  void Converse() {
    irssi_->Type("/msg =torva hello from irssi");
    ASSERT_TRUE(CliShows(ChatLine(20, "<irssipeer> hello from irssi"))) << CliOutput() << irssi_->Log();
    irssi_->Type("/action =torva waves from irssi");
    ASSERT_TRUE(CliShows(ChatLine(14, "irssipeer waves from irssi"))) << CliOutput() << irssi_->Log();
    cli_->Type("/DCCMSG irssipeer hello from torva");
    ASSERT_TRUE(irssi_->WaitFor(loop_, "hello from torva")) << irssi_->Log();
    EXPECT_TRUE(CliShows(ChatLine(20, "<torva> hello from torva"))) << CliOutput();
    cli_->Type("/DCCMSG irssipeer /me waves from torva");
    ASSERT_TRUE(irssi_->WaitFor(loop_, "torva waves from torva")) << irssi_->Log();
    EXPECT_TRUE(CliShows(ChatLine(14, "torva waves from torva"))) << CliOutput();
    // irssi marks what it got over the chat.
    EXPECT_TRUE(irssi_->WaitFor(loop_, "(*dcc*) torva waves from torva")) << irssi_->Log();
  }

  torva::testing::NgircdServer server_;
  torva::net::PollLoop loop_;
  std::unique_ptr<IrssiPeer> irssi_;
  std::unique_ptr<CliUnderTest> cli_;
};

TEST_F(DccChatWithIrssi, IrssiOffersTorvaAcceptsAndIrssiEnds) {
  irssi_->Type("/dcc chat torva");
  ASSERT_TRUE(CliShows("irssipeer offers a DCC chat: /DCC CHAT irssipeer to accept")) << CliOutput() << irssi_->Log();
  cli_->Type("/DCC CHAT irssipeer");
  ASSERT_TRUE(CliShows("ส่วนของ DCC ทำการตอบสนองกับ: 127.0.0.1")) << CliOutput() << irssi_->Log();
  Converse();
  irssi_->Type("/dcc close chat torva");
  EXPECT_TRUE(CliShows(ChatLine(9, "ส่วนของ DCC ปิดลง"))) << CliOutput() << irssi_->Log();
  EXPECT_TRUE(CliShows("ยุติการเชื่อมต่อ")) << CliOutput();
}

TEST_F(DccChatWithIrssi, TorvaOffersIrssiAcceptsAndTorvaEnds) {
  cli_->Type("/DCC CHAT irssipeer");
  ASSERT_TRUE(CliShows(ChatLine(9, "กำลังรอสำหรับการตอบสนองทาง DCC ที่เปิดขึ้น.."))) << CliOutput();
  ASSERT_TRUE(irssi_->WaitFor(loop_, "DCC CHAT from torva")) << irssi_->Log();
  irssi_->Type("/dcc chat torva");
  ASSERT_TRUE(CliShows("ส่วนของ DCC ทำการตอบสนองกับ: 127.0.0.1")) << CliOutput() << irssi_->Log();
  Converse();
  cli_->Type("/DCC CLOSE irssipeer");
  EXPECT_TRUE(CliShows("ยุติการเชื่อมต่อ")) << CliOutput();
  EXPECT_TRUE(irssi_->WaitFor(loop_, "DCC lost chat to torva")) << irssi_->Log();
}

}  // namespace
