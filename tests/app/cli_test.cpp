// torva-cli as a user of automation sees it: a real server, a second user, commands on
// standard input and display lines on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "irc/raw_client.h"
#include "net/poll_loop.h"
#include "support/child_process.h"
#include "support/http_test_server.h"
#include "support/loopback.h"
#include "support/net_peer.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace {

using torva::testing::ChildProcess;

TEST(TorvaCli, ConnectsRunsCommandsPrintsLinesAndQuitsAtEndOfInput) {
  torva::testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::testing::TempDir home;
  torva::net::PollLoop loop;
  torva::testing::RawIrcClient other(loop, server.port());
  ASSERT_TRUE(other.Register("otheruser"));
  other.Send("JOIN #cli");

  // Home, server and nick all come on the command line, so the CLI connects without any input.
  ChildProcess cli({TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--server",
                    "127.0.0.1:" + std::to_string(server.port()), "--nick", "clinick"});
  ASSERT_TRUE(cli.ok());
  // Each readable event on the child's standard output adds what is available to cli.output(); the
  // RunUntil waits below see output only through this watch.
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  auto output_has = [&](const std::string& needle) {
    return loop.RunUntil([&] { return cli.output().find(needle) != std::string::npos; }, 10000);
  };
  // Display lines are tab-separated: window name, a number, then the text, ending in a newline.
  ASSERT_TRUE(output_has("127.0.0.1\t1\tคุณได้เชื่อมต่อเรียบร้อยแล้ว\n")) << cli.output();
  EXPECT_NE(cli.output().find("127.0.0.1\t0\tEnd of MOTD command\n"), std::string::npos) << cli.output();
  EXPECT_NE(cli.output().find("127.0.0.1\t0\t-\n"), std::string::npos);

  // Two commands go in one write; the second sends non-ASCII text typed as UTF-8.
  cli.Write("/JOIN #cli\n/msg #cli สวัสดี from the cli\n");
  // The terminal's UTF-8 reaches the channel as code page 874.
  ASSERT_TRUE(other.WaitFor(":clinick!~torva@127.0.0.1 PRIVMSG #cli :\xCA\xC7\xD1\xCA\xB4\xD5 from the cli\r\n"));
  // The reply is sent in the same code page, so the CLI has to convert it to UTF-8 before printing
  // it.
  other.Send("PRIVMSG #cli :\xA4\xC3\xD1\xBA");
  // Channel traffic is shown in the channel's own window.
  ASSERT_TRUE(output_has("#cli\t20\t<otheruser> ครับ\n")) << cli.output();

  // End of input ends the program: it quits the server, seen here as QUIT, and exits with status
  // 0.
  cli.CloseStdin();
  ASSERT_TRUE(other.WaitFor(" QUIT :"));
  loop.Unwatch(watch);
  EXPECT_EQ(cli.Wait(10000), 0);
}

TEST(TorvaCli, TalksOverTlsTrustingWhatTheSystemStoreVariablesName) {
  torva::testing::TempDir home;
  // The server certificate, its key and the CA file are generated into the temporary home.
  const auto certs = torva::testing::MakeTestCertificates(home.path());
  torva::testing::NgircdOptions options;
  options.tls_certificate_file = certs.server_cert_file;
  options.tls_key_file = certs.server_key_file;
  torva::testing::NgircdServer server(options);
  ASSERT_TRUE(server.running()) << server.error();
  torva::net::PollLoop loop;
  torva::testing::RawIrcClient other(loop, server.port());
  ASSERT_TRUE(other.Register("otheruser"));
  other.Send("JOIN #tls");

  // SSL_CERT_FILE names the trust store, as for any program using the system's.
  ChildProcess cli({"/usr/bin/env", "SSL_CERT_FILE=" + certs.ca_file, TORVA_CLI_PATH, "--no-control", "--home",
                    home.path().string(), "--server", "127.0.0.1:+" + std::to_string(server.tls_port()), "--nick",
                    "tlsnick"});
  // The + before the port in --server goes with the server's TLS port.
  ASSERT_TRUE(cli.ok());
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  ASSERT_TRUE(loop.RunUntil([&] { return cli.output().find("End of MOTD") != std::string::npos; }, 10000))
      << cli.output();
  // Only the TLSv1. prefix is checked, so any TLS 1.x version passes.
  EXPECT_NE(cli.output().find("Secure connection: TLSv1."), std::string::npos) << cli.output();
  cli.Write("/JOIN #tls\n/msg #tls sealed\n");
  ASSERT_TRUE(other.WaitFor(":tlsnick!~torva@127.0.0.1 PRIVMSG #tls :sealed\r\n"));
  cli.CloseStdin();
  ASSERT_TRUE(other.WaitFor(" QUIT :"));
  loop.Unwatch(watch);
  EXPECT_EQ(cli.Wait(10000), 0);
}

TEST(TorvaCli, ExitEndsTheProgramWithItsQuit) {
  torva::testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::testing::TempDir home;
  torva::net::PollLoop loop;
  torva::testing::RawIrcClient other(loop, server.port());
  ASSERT_TRUE(other.Register("watcher"));
  other.Send("JOIN #cli");
  ChildProcess cli({TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--server",
                    "127.0.0.1:" + std::to_string(server.port()), "--nick", "leaver"});
  ASSERT_TRUE(cli.ok());
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  ASSERT_TRUE(loop.RunUntil([&] { return cli.output().find("End of MOTD") != std::string::npos; }, 10000));
  loop.Unwatch(watch);
  cli.Write("/JOIN #cli\n");
  ASSERT_TRUE(other.WaitFor(":leaver!~torva@127.0.0.1 JOIN :#cli\r\n"));
  // The command language's own words: an inline script and a file in the data directory.
  cli.Write("// /quote PRIVMSG #cli :inline | /quote PRIVMSG #cli :two\n/write notes.txt first note\n");
  // The | separates the inline script's two commands, and each is sent as its own PRIVMSG, in
  // order.
  ASSERT_TRUE(other.WaitFor(":leaver!~torva@127.0.0.1 PRIVMSG #cli :inline\r\n"));
  ASSERT_TRUE(other.WaitFor(":leaver!~torva@127.0.0.1 PRIVMSG #cli :two\r\n"));
  ASSERT_TRUE(other.WaitFor(":leaver!~torva@127.0.0.1 PRIVMSG #cli :two\r\n"));
  cli.Write("/exit\n");  // standard input stays open
  // /exit alone quits the server connection while input is still open.
  EXPECT_TRUE(other.WaitFor(":leaver!~torva@127.0.0.1 QUIT :"));
  EXPECT_EQ(cli.Wait(10000), 0);
  // /write stores the text in the home directory, ending the line with CRLF.
  EXPECT_EQ(home.Read("notes.txt"), "first note\r\n");
}

TEST(TorvaCli, RejectsUnknownArguments) {
  ChildProcess cli({TORVA_CLI_PATH, "--bogus"});
  ASSERT_TRUE(cli.ok());
  // Exit status 2 marks the unknown option.
  EXPECT_EQ(cli.Wait(10000), 2);
}

TEST(TorvaCli, OfflineAnswersTheFramesCommandsWithTheDesktopsTexts) {
  torva::testing::TempDir home;
  torva::net::PollLoop loop;
  // --offline starts with no server connection, so the commands below run locally.
  ChildProcess cli({TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--offline"});
  ASSERT_TRUE(cli.ok());
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  // All input, ending with /exit, goes in one write, and the test then waits for the program to
  // end.
  cli.Write("/login nobody.ini\n/playmedia missing.wav\n/runmenu FOO\n/tile\n/exit\n");
  EXPECT_EQ(cli.Wait(10000), 0);
  // Drains whatever output is still in the pipe after exit.
  while (cli.ReadAvailable()) {}
  loop.Unwatch(watch);
  const std::string& out = cli.output();
  // Each refused command reports in the status window with the number 15.
  for (const char* line :
       {"status\t15\tConnection profile not found: nobody.ini\n", "status\t15\tFile not found: missing.wav\n",
        "status\t15\tMenu item not found: FOO\n", "status\t15\tCommand not available: TILE\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

TEST(TorvaCli, OfflineRunsScriptFilesWithTheirWords) {
  torva::testing::TempDir home;
  // greet prints $1 and *2, then defines greeted from $1. For "world and all", $1 is world and *2
  // is "and all", giving "hello world and and all"; for "again", *2 is empty, giving "hello again
  // and ".
  home.Write("greet.til", "{$P-}\r\nwriteln('hello ', $1, ' and ', *2)\r\ncommand('/define greeted=' + $1)\r\n");
  torva::net::PollLoop loop;
  ChildProcess cli({TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--offline"});
  ASSERT_TRUE(cli.ok());
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  // Runs greet twice and a missing script once, then /define with no argument, whose output should
  // show greeted holding the second run's word.
  cli.Write("/loadscript greet world and all\n/loadscript greet again\n/loadscript missing\n/define\n/exit\n");
  EXPECT_EQ(cli.Wait(10000), 0);
  while (cli.ReadAvailable()) {}
  loop.Unwatch(watch);
  const std::string& out = cli.output();
  const std::string compiled = "status\t1\tทำการ ตรวจสคริบ : " + (home.path() / "greet.til").string() + "\n";
  EXPECT_NE(out.find(compiled), std::string::npos) << out;
  EXPECT_EQ(out.find(compiled, out.find(compiled) + 1), std::string::npos) << "compiled once, then run from the cache";
  EXPECT_NE(out.find("status\t0\thello world and and all\n"), std::string::npos) << out;
  EXPECT_NE(out.find("status\t0\thello again and \n"), std::string::npos) << out;
  // A missing script is reported with the full .til path it was looked for under.
  EXPECT_NE(out.find("status\t15\tไม่เจอสคริบชื่อ: " + (home.path() / "missing.til").string()), std::string::npos) << out;
  EXPECT_NE(out.find("status\t16\t$greeted=again\n"), std::string::npos) << out;
}

TEST(TorvaCli, ScriptsSeeTheEventsFilesUserLevels) {
  torva::testing::TempDir home;
  // The profile names an events file whose single level, friends, matches any user at example.org.
  home.Write("my.ini", "[Main]\r\nEvents=mine.tef\r\n");
  home.Write("mine.tef",
             "[Levels]\r\nEnabled=1\r\nCount=1\r\nLevel1=friends\r\n"
             "[friends]\r\nUserCount=1\r\nUser1=*!*@example.org\r\nEventCount=0\r\n");
  // userlevel gives the matching level's name, and nothing for eve at other.net, hence
  // [friends][].
  home.Write("level.til",
             "{$P-}\r\nwriteln('[', userlevel('bob!b@example.org', '#room'), '][', "
             "userlevel('eve!e@other.net', '#room'), ']')\r\n");
  torva::net::PollLoop loop;
  ChildProcess cli(
      {TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--profile", "my.ini", "--offline"});
  ASSERT_TRUE(cli.ok());
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  cli.Write("/loadscript level\n/exit\n");
  EXPECT_EQ(cli.Wait(10000), 0);
  while (cli.ReadAvailable()) {}
  loop.Unwatch(watch);
  EXPECT_NE(cli.output().find("status\t0\t[friends][]\n"), std::string::npos) << cli.output();
}

TEST(TorvaCli, ListsAndRunsPopupEntriesByName) {
  torva::testing::TempDir home;
  // popups.irc has a heading Ops with the entry Make under it; mainmenu.irc has the entry Go. The
  // test expects them to be named UserMenuItem2 and UserMenuItem3.
  home.Write("popups.irc", "Ops\r\n.Make:/timer made 1 5 /x\r\n");
  home.Write("mainmenu.irc", "Go:/timer go 1 5 /y\r\n");
  torva::net::PollLoop loop;
  ChildProcess cli({TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--offline"});
  ASSERT_TRUE(cli.ok());
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  // Lists the popup entries, runs one by name, asks for an unknown one, then runs the main-menu
  // entry; /exit comes only after the timer appears.
  cli.Write("/popup popups\n/popup popups UserMenuItem2\n/popup popups Nothing\n/runmenu UserMenuItem3\n");
  const std::string& out = cli.output();
  // The main-menu entry runs once its /RUNMENU line is over.
  EXPECT_TRUE(loop.RunUntil([&] { return out.find("Timer GO is created") != std::string::npos; }, 10000)) << out;
  cli.Write("/exit\n");
  EXPECT_EQ(cli.Wait(10000), 0);
  while (cli.ReadAvailable()) {}
  loop.Unwatch(watch);
  // Timer names are shown upper-cased in their messages.
  for (const char* line :
       {"popup\t0\tUserMenuItem2 Ops/Make: /timer made 1 5 /x\n", "status\t16\tTimer MADE is created and active\n",
        "popup\t0\tNo such popup entry: Nothing\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

TEST(TorvaCli, LoadsTheProfilesAliasAndEventsFilesAtStart) {
  torva::testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::testing::TempDir home;
  // The profile names an alias file and an events file, which are loaded at start.
  home.Write("my.ini", "[Main]\r\nAliases=mine.taf\r\nEvents=mine.tef\r\n");
  home.Write("mine.taf", "GREET:/msg $1 hello from an alias\r\n");
  // The single level matches every user, and its ON TEXT handler answers a channel line containing
  // ping with pong and the sender's nick.
  home.Write("mine.tef",
             "[Levels]\r\nEnabled=1\r\nCount=1\r\nLevel1=all\r\n"
             "[all]\r\nUserCount=1\r\nUser1=*!*@*\r\nEventCount=1\r\nEvent1=ON TEXT:*ping*:#:/msg # pong $nick:-\r\n");
  torva::net::PollLoop loop;
  torva::testing::RawIrcClient other(loop, server.port(), "127.0.0.2");
  ASSERT_TRUE(other.Register("pinger"));
  other.Send("JOIN #cli");
  ChildProcess cli({TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--profile", "my.ini", "--server",
                    "127.0.0.1:" + std::to_string(server.port()), "--nick", "evbot"});
  ASSERT_TRUE(cli.ok());
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  ASSERT_TRUE(loop.RunUntil([&] { return cli.output().find("End of MOTD") != std::string::npos; }, 10000));
  // /greet runs the alias, with #cli as its $1.
  cli.Write("/JOIN #cli\n/greet #cli\n");
  ASSERT_TRUE(other.WaitFor(":evbot!~torva@127.0.0.1 PRIVMSG #cli :hello from an alias\r\n")) << other.received();
  other.Send("PRIVMSG #cli :ping?");
  ASSERT_TRUE(other.WaitFor(":evbot!~torva@127.0.0.1 PRIVMSG #cli :pong pinger\r\n")) << cli.output();
  other.Send("PRIVMSG #cli :shown");
  // Waiting for a later line first means the ping line would already have been printed if it were
  // shown at all.
  ASSERT_TRUE(
      loop.RunUntil([&] { return cli.output().find("#cli\t20\t<pinger> shown\n") != std::string::npos; }, 10000));
  EXPECT_EQ(cli.output().find("<pinger> ping?"), std::string::npos) << "the handler's :- keeps it off the screen";
  cli.CloseStdin();
  EXPECT_EQ(cli.Wait(10000), 0);
  loop.Unwatch(watch);
}

}  // namespace

TEST(TorvaCli, RunsTheIdentServerItsSettingsSwitchOnAndPrintsItsLog) {
  torva::testing::TempDir home;
  // The ident server listens on a free loopback port chosen here and written into its settings.
  const std::uint16_t port = torva::testing::PickFreeLoopbackPort();
  // tident.ini switches the ident server on with the user id carol.
  home.Write("tident.ini", "[Ident]\r\nEnabled=true\r\nident=carol\r\nport=" + std::to_string(port) + "\r\n");
  torva::net::PollLoop loop;
  ChildProcess cli(
      {TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--offline", "--ident-address", "127.0.0.1"});
  ASSERT_TRUE(cli.ok());
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  // The CLI starts the listener by itself, so the test waits for it before connecting.
  ASSERT_TRUE(torva::testing::WaitForLoopbackListener(port, 10000));
  torva::testing::PlainFd peer = torva::testing::PlainConnect(port);
  ASSERT_TRUE(loop.RunUntil([&] { return torva::testing::PlainConnected(peer.get()); }, 5000));
  // An ident query names two ports, and the reply repeats them followed by USERID, UNIX and the
  // user id.
  torva::testing::PlainWrite(peer.get(), "4000, 6667\r\n");
  std::string reply;
  // Reads until the reply ends in a newline, since it may arrive in pieces.
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        torva::testing::PlainRead(peer.get(), reply);
        return reply.ends_with("\n");
      },
      5000));
  EXPECT_EQ(reply, "4000, 6667 : USERID : UNIX : carol\r\n");
  // /SET IDENTD names another user and keeps the server on; the settings are kept at exit.
  cli.Write("/set identd on dave\n");
  // Waits until the CLI has printed something about IDENTD, so the next query meets the new user
  // id.
  ASSERT_TRUE(loop.RunUntil([&] { return cli.output().find("IDENTD") != std::string::npos; }, 5000));
  torva::testing::PlainWrite(peer.get(), "4001, 6667\r\n");
  reply.clear();
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        torva::testing::PlainRead(peer.get(), reply);
        return reply.ends_with("\n");
      },
      5000));
  EXPECT_EQ(reply, "4001, 6667 : USERID : UNIX : dave\r\n");
  // Closing the peer's connection is what produces the Disconnected log line.
  peer.Reset();
  ASSERT_TRUE(loop.RunUntil([&] { return cli.output().find("ident\t1\tDisconnected\n") != std::string::npos; }, 5000));
  cli.Write("/exit\n");
  EXPECT_EQ(cli.Wait(10000), 0);
  while (cli.ReadAvailable()) {}
  loop.Unwatch(watch);
  const std::string& out = cli.output();
  // The ident server's log goes to the window named ident.
  for (const char* line : {"ident\t1\tConnection: 127.0.0.1\n", "ident\t16\tConnection: 127.0.0.1 4000, 6667\n",
                           "ident\t16\tSent: 4000, 6667 : USERID : UNIX : carol\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  // The settings file rewritten at exit keeps the server switched on and stores the new user id.
  const std::string saved = home.Read("tident.ini");
  EXPECT_NE(saved.find("Enabled=true\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ident=dave\r\n"), std::string::npos) << saved;
}

TEST(TorvaCli, FetchesStoreFilesAndSayWhatCannotBeFetched) {
  torva::testing::TempDir home;
  torva::testing::HttpTestServer web;
  // The route answers with a bare HTTP/1.0 header and the nine body bytes "zip bytes".
  web.Route("/pub/notes.zip", {.pieces = {"HTTP/1.0 200 OK\r\n\r\nzip bytes"}, .filler = 0, .stall = false});
  torva::net::PollLoop loop;
  // The server's end of each request wakes the loop: the file is whole by then.
  web.WakeOnActivity([&loop] { loop.Post([] {}); });
  ChildProcess cli({TORVA_CLI_PATH, "--no-control", "--home", home.path().string(), "--offline"});
  ASSERT_TRUE(cli.ok());
  const auto watch = loop.Watch(cli.stdout_fd(), torva::net::kIoRead, [&](unsigned) { cli.ReadAvailable(); });
  // One HTTP fetch and one FTP fetch; the FTP request is refused with a message.
  cli.Write("/fetch " + web.Url("/pub/notes.zip") + "\n/fetch ftp://files.example/a.zip\n");
  const auto stored = home.path() / "notes.zip";
  // Waits for the stored file to reach its full 9 bytes and for the FTP refusal to be printed; the
  // error_code form of file_size reports a missing file through ec instead of throwing.
  EXPECT_TRUE(loop.RunUntil(
      [&] {
        std::error_code ec;
        return std::filesystem::file_size(stored, ec) == 9 &&
               cli.output().find("FTP protocol has not been implemented at this time.") != std::string::npos;
      },
      10000))
      << cli.output();
  cli.Write("/exit\n");
  EXPECT_EQ(cli.Wait(10000), 0);
  loop.Unwatch(watch);
  // The file is stored in the home directory under the URL's last path segment.
  EXPECT_EQ(home.Read("notes.zip"), "zip bytes");
  EXPECT_NE(cli.output().find("status\t15\tFTP protocol has not been implemented at this time.\n"), std::string::npos)
      << cli.output();
}
