// CTCP between torva-cli and a real client of another make (irssi, driven headless in
// tmux) on a real server: each asks the other and shows the answer.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "net/poll_loop.h"
#include "support/child_process.h"
#include "support/irssi_peer.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"

namespace {

using torva::testing::ChildProcess;
using torva::testing::IrssiPeer;

TEST(CtcpWithIrssi, EachAsksTheOtherAndShowsTheAnswer) {
  ASSERT_EQ(IrssiPeer::MissingProgram(), "") << "scripts/install-deps installs it";
  torva::testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::net::PollLoop loop;
  IrssiPeer irssi({.nick = "irssipeer", .port = server.port()});
  ASSERT_TRUE(irssi.running()) << irssi.error();
  ASSERT_TRUE(irssi.WaitFor(loop, "End of MOTD")) << irssi.Screen();

  torva::testing::TempDir home;
  ChildProcess cli({TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--server",
                    "127.0.0.1:" + std::to_string(server.port()), "--nick", "torva"});
  ASSERT_TRUE(cli.ok());
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  auto cli_shows = [&](const std::string& needle) {
    return loop.RunUntil([&] { return cli.output().find(needle) != std::string::npos; }, 10000);
  };
  ASSERT_TRUE(cli_shows("End of MOTD")) << cli.output();

  irssi.Type("/ctcp torva VERSION");
  EXPECT_TRUE(irssi.WaitFor(loop, "CTCP VERSION reply from torva: TORVAXP:WIN 9x/ME/NT/XP/:1.1 (build "))
      << irssi.Log();
  EXPECT_TRUE(cli_shows("127.0.0.1\t12\t[irssipeer VERSION]\n")) << cli.output();
  // A bare PING comes back bare; irssi's timed PING comes back whole, so irssi can tell
  // the round trip.
  irssi.Type("/ctcp torva PING");
  EXPECT_TRUE(irssi.WaitFor(loop, "CTCP PING reply from torva:")) << irssi.Log();
  irssi.Type("/ping torva");
  ASSERT_TRUE(irssi.WaitFor(loop, " seconds")) << irssi.Log();
  EXPECT_TRUE(std::regex_search(irssi.Log(), std::regex("CTCP PING reply from torva: [0-9]+\\.[0-9]+ seconds")))
      << irssi.Log();

  cli.Write("/CTCP irssipeer VERSION\n");
  EXPECT_TRUE(cli_shows("127.0.0.1\t13\t[irssipeer VERSION Response]: irssi v")) << cli.output();

  loop.Unwatch(watch);
  cli.CloseStdin();
  EXPECT_EQ(cli.Wait(10000), 0);
}

}  // namespace
