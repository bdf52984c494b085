// torva-dde against a running torva-cli joined to a real server: questions answered,
// commands poked in, and what the client says when the service cannot serve it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_under_test.h"
#include "net/poll_loop.h"
#include "support/child_process.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"

namespace torva {
namespace {

using testing::ChildProcess;
using testing::CliUnderTest;

// One torva-dde run: its exit status (-1 until it has been waited for) and everything it printed.
struct DdeRun {
  int status = -1;
  std::string out;
};

// Each call starts a new torva-dde with a 5000 timeout argument and waits up to 15 s. Nothing
// watches its pipe while it runs, so the output is drained after it exits, reading until
// ReadAvailable reports nothing more.
DdeRun Dde(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{TORVA_DDE_PATH, "--control-dir", dir.string(), "--timeout", "5000"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess dde(argv);
  DdeRun run;
  run.status = dde.Wait(15000);
  while (dde.ReadAvailable()) {}
  run.out = dde.output();
  return run;
}

TEST(TorvaDde, AsksAndCommandsARunningProgram) {
  testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  net::PollLoop loop;
  CliUnderTest cli(loop, server.port(), "ddeuser");
  ASSERT_TRUE(cli.Shows("End of MOTD")) << cli.process->output();
  // The control directory lies inside torva-cli's temp home, so the socket belongs to this test
  // alone.
  const auto dir = cli.control_dir();

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // The statuses this table expects: 0 when served; 1 when refused, empty or unknown, sometimes
  // with a DDEERR line; 2 for bad usage, such as a missing topic or an unknown verb. Window 1 is
  // the only window, so window 2 is invalid.
  const std::vector<Case> before = {
      {{"request", "IRC_VERSION"}, 0, "TorvaDDE 1.0\n"},
      {{"request", "IRC_NICKNAME", "1"}, 0, "ddeuser\n"},
      {{"request", "irc_nickname", "active"}, 0, "ddeuser\n"},  // the program's one server window
      {{"request", "IRC_CONNECTED", "1"}, 0, "1\n"},
      {{"request", "IRC_NICKNAME", "2"}, 1, "DDEERR: Invalid Window Id\n"},
      {{"request", "IRC_LOCALPORT", "1"}, 1, ""},       // no data
      {{"request", "IRC_ELSEWHERE", "1"}, 1, ""},       // no such topic
      {{"execute", "IRC_COMMAND", "/join #x"}, 1, ""},  // executes are not served
      {{"poke", "IRC_COMMAND", "9", "/join #x"}, 1, ""},
      {{"poke", "IRC_COMMAND", "1", "/join #dde"}, 0, ""},
      {{"request"}, 2, ""},
      {{"frob", "IRC_VERSION"}, 2, ""},
  };
  // Each case runs as its own torva-dde process. A failure names the verb and, when there is one,
  // the topic.
  for (const Case& c : before) {
    const DdeRun run = Dde(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(run.out, c.out) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
  // The poked join ran in the server window; Thai text goes both ways in UTF-8.
  ASSERT_TRUE(cli.Shows("#dde\t")) << cli.process->output();
  // The topic, with its space and Thai text, is passed as one argument.
  EXPECT_EQ(Dde(dir, {"poke", "IRC_COMMAND", "1", "/topic #dde หัวข้อ ใหม่"}).status, 0);
  ASSERT_TRUE(cli.Shows("หัวข้อ ใหม่")) << cli.process->output();
  // Run only after the join and the topic have shown. As the only member of the channel, ddeuser
  // is listed with @.
  const std::vector<Case> after = {
      {{"request", "IRC_CHANNELS", "1"}, 0, "#dde\n"},
      {{"request", "IRC_MEMBERS", "1,#dde"}, 0, "@ddeuser\n"},
      {{"request", "IRC_CHANVARIABLE", "1,#dde,TOPIC"}, 0, "หัวข้อ ใหม่\n"},
      {{"request", "IRC_VARIABLE", "1,NOSUCH"}, 1, "DDEERR: Undefined variable (NOSUCH)\n"},
  };
  for (const Case& c : after) {
    const DdeRun run = Dde(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args[1];
    EXPECT_EQ(run.out, c.out) << c.args[1];
  }
  // Only checks that the topic list starts with IRC_CHANNELS.
  const DdeRun topics = Dde(dir, {"topics"});
  EXPECT_EQ(topics.status, 0);
  EXPECT_EQ(topics.out.find("IRC_CHANNELS\n"), 0u) << topics.out;

  // A second program on the same place goes on without the service; the first keeps it.
  testing::TempDir other_home;
  // The second instance is offline and points at the same control directory. It fails to register
  // but still exits 0, and it reports the failure as a category 15 line in its status window.
  ChildProcess second(
      {TORVA_CLI_PATH, "--home", other_home.path().string(), "--offline", "--control-dir", dir.string()});
  second.CloseStdin();
  EXPECT_EQ(second.Wait(10000), 0);
  while (second.ReadAvailable()) {}
  EXPECT_NE(second.output().find("status\t15\tDDE Registration failed.\n"), std::string::npos) << second.output();
  // The first instance still answers after the second one's attempt.
  EXPECT_EQ(Dde(dir, {"request", "IRC_NICKNAME", "1"}).out, "ddeuser\n");

  EXPECT_EQ(cli.Finish(), 0);
  // Once torva-cli has exited, its socket file TORVA is gone, and a request exits with 3.
  EXPECT_FALSE(std::filesystem::exists(dir / "TORVA")) << "the socket goes with the program";
  EXPECT_EQ(Dde(dir, {"request", "IRC_VERSION"}).status, 3);
}

TEST(TorvaDde, NoServiceWhenSwitchedOffOrNotTheUsersOwn) {
  testing::TempDir home;
  const auto dir = home.path() / "control";
  // With --no-control, the directory is never created and a request exits with 3.
  ChildProcess cli(
      {TORVA_CLI_PATH, "--home", home.path().string(), "--offline", "--no-control", "--control-dir", dir.string()});
  cli.CloseStdin();
  EXPECT_EQ(cli.Wait(10000), 0);
  EXPECT_FALSE(std::filesystem::exists(dir));
  EXPECT_EQ(Dde(dir, {"request", "IRC_VERSION"}).status, 3);
  // A directory others may write: neither side uses it.
  std::filesystem::create_directory(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  ChildProcess refused({TORVA_CLI_PATH, "--home", home.path().string(), "--offline", "--control-dir", dir.string()});
  refused.CloseStdin();
  EXPECT_EQ(refused.Wait(10000), 0);
  while (refused.ReadAvailable()) {}
  EXPECT_NE(refused.output().find("DDE Registration failed."), std::string::npos) << refused.output();
  EXPECT_FALSE(std::filesystem::exists(dir / "TORVA"));
  EXPECT_EQ(Dde(dir, {"request", "IRC_VERSION"}).status, 3);
}

}  // namespace
}  // namespace torva
