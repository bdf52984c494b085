// torva-cli running a TIL callback on channel messages against a real server.
#include <gtest/gtest.h>

#include <string>

#include "irc/raw_client.h"
#include "net/poll_loop.h"
#include "support/child_process.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"

namespace {

using torva::testing::ChildProcess;

TEST(TorvaCliScripts, ACallbackScriptAnswersInTheChannel) {
  torva::testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::testing::TempDir home;
  // The script takes the sender, command and target off $0 and adds 1 to n for every message. It
  // answers in the target when the rest is ':!count', with the trailing parameter's colon kept,
  // and sets scriptresult to 1 when the rest contains hide.
  home.Write("count.til",
             "{$P-}var n: value;\r\n"
             "var rest, who, cmd, target: string;\r\n"
             "begin rest := $0; who := strtoken(rest); cmd := strtoken(rest); target := strtoken(rest);\r\n"
             "  n := n + 1;\r\n"
             "  if rest = ':!count' then command('/msg ', target, ' ', n, ' messages so far')\r\n"
             "  else if strpos('hide', rest) > 0 then scriptresult := 1\r\n"
             "end\r\n");
  torva::net::PollLoop loop;
  torva::testing::RawIrcClient other(loop, server.port());
  ASSERT_TRUE(other.Register("talker"));
  other.Send("JOIN #cli");
  ChildProcess cli({TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--server",
                    "127.0.0.1:" + std::to_string(server.port()), "--nick", "counter"});
  ASSERT_TRUE(cli.ok());
  // Output is collected into cli.output() only while this watch is registered, so it stays until
  // after the last output check.
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  auto output_has = [&](const std::string& needle) {
    return loop.RunUntil([&] { return cli.output().find(needle) != std::string::npos; }, 10000);
  };
  ASSERT_TRUE(output_has("End of MOTD")) << cli.output();
  // Joins, loads the script and ties it to PRIVMSG events in one write; each command ends with a
  // newline.
  cli.Write("/join #cli\n/addtil count\n/callback privmsg count\n");
  ASSERT_TRUE(other.WaitFor(":counter!~torva@127.0.0.1 JOIN :#cli\r\n"));
  other.Send("PRIVMSG #cli :please hide this");
  other.Send("PRIVMSG #cli :shown line");
  other.Send("PRIVMSG #cli :!count");
  ASSERT_TRUE(other.WaitFor(":counter!~torva@127.0.0.1 PRIVMSG #cli :3 messages so far\r\n")) << cli.output();
  ASSERT_TRUE(output_has("<talker> shown line")) << cli.output();
  // The hidden line was still counted, yet never reached the output.
  EXPECT_EQ(cli.output().find("please hide this"), std::string::npos) << cli.output();
  cli.Write("/exit\n");
  EXPECT_EQ(cli.Wait(10000), 0);
  loop.Unwatch(watch);
}

}  // namespace
