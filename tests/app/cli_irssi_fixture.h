#pragma once
// torva-cli and irssi (driven headless in tmux) on one private ngircd, both logged in.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli_under_test.h"
#include "net/poll_loop.h"
#include "support/irssi_peer.h"
#include "support/ngircd_server.h"

namespace torva::testing {

class CliAndIrssi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IrssiPeer::MissingProgram(), "") << "scripts/install-deps installs it";
    ASSERT_TRUE(server_.running()) << server_.error();
    irssi_ = std::make_unique<IrssiPeer>(IrssiOptions{.nick = "irssipeer", .port = server_.port()});
    ASSERT_TRUE(irssi_->running()) << irssi_->error();
    ASSERT_TRUE(irssi_->WaitFor(loop_, "End of MOTD")) << irssi_->Screen();
    PrepareIrssi();
    if (HasFatalFailure()) return;
    cli_ = std::make_unique<CliUnderTest>(loop_, server_.port(), "torva", profile_);
    ASSERT_TRUE(cli_->process->ok());
    ASSERT_TRUE(CliShows("End of MOTD"));
  }
  void TearDown() override {
    if (cli_) {
      EXPECT_EQ(cli_->Finish(), 0);
    }
  }
  // irssi's own settings, once it is logged in and before torva-cli starts.
  virtual void PrepareIrssi() {}

  bool CliShows(const std::string& needle, int ms = 20000) { return cli_->Shows(needle, ms); }
  const std::string& CliOutput() const { return cli_->process->output(); }

  std::string profile_;  // the profile torva-cli starts with
  NgircdServer server_;
  net::PollLoop loop_;
  std::unique_ptr<IrssiPeer> irssi_;
  std::unique_ptr<CliUnderTest> cli_;
};

}  // namespace torva::testing
