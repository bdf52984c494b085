// torva-cli reports the notify list's users on standard output like any other line.
#include <gtest/gtest.h>

#include <string>

#include "cli_under_test.h"
#include "irc/raw_client.h"
#include "net/poll_loop.h"
#include "support/ngircd_server.h"

namespace {

TEST(TorvaCli, ReportsTheNotifyListsUsers) {
  torva::testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::net::PollLoop loop;
  torva::testing::RawIrcClient buddy(loop, server.port());
  ASSERT_TRUE(buddy.Register("buddy"));
  // The profile's notify list holds buddy, who is already registered, and a second entry, ?ghost;
  // the text is CRLF-separated INI.
  torva::testing::CliUnderTest cli(loop, server.port(), "clinick",
                                   "[notify]\r\nnoEnabled=1\r\nnoCount=2\r\nno1=buddy\r\nno2=?ghost\r\n");
  ASSERT_TRUE(cli.Shows("127.0.0.1\t7\tbuddy มาใน IRC \n")) << cli.process->output();
  cli.Type("/notify -d ?ghost");
  ASSERT_TRUE(cli.Shows("127.0.0.1\t7\t?ghost has been removed from the notify list.\n")) << cli.process->output();
  // /NOTIFY asks again: whoever is on is announced again.
  const std::string on = "127.0.0.1\t7\tbuddy มาใน IRC \n";
  // Counts every occurrence of the announcement in the output so far; each search resumes one
  // character past the last hit, so each line is counted once.
  auto count = [&] {
    const std::string& out = cli.process->output();
    int n = 0;
    for (auto at = out.find(on); at != std::string::npos; at = out.find(on, at + 1)) ++n;
    return n;
  };
  // Waits up to 20 seconds for the second announcement of buddy.
  ASSERT_TRUE(loop.RunUntil([&] { return count() == 2; }, 20000)) << cli.process->output();
  EXPECT_EQ(cli.Finish(), 0);
}

}  // namespace
