// DCC chats between torva-cli and irssi (driven headless in tmux) on a real server: irssi
// offers and torva-cli accepts, torva-cli offers and irssi accepts; lines and actions go
// both ways and either side ends the chat.
#include <gtest/gtest.h>

#include <string>

#include "cli_irssi_fixture.h"

namespace {

class DccChatWithIrssi : public torva::testing::CliAndIrssi {
 protected:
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
