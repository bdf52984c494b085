// A hostile or broken server on loopback against a whole connection: how sessions end
// and come back, what a silent server gets, what floods and odd streams do, and what a
// server's names can do to the log folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "hostile/hostile_session.h"
#include "text/byte_string.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::text::literals;
using torva::testing::HostileSession;
using torva::testing::ScriptedServer;
using Then = ScriptedServer::Then;

namespace {

// Must appear in every line shown for a message typed while disconnected, which the test at the
// end of MessagesTypedWhileDisconnectedShowOnlyTheError checks with find, so no echo of the
// message as sent may appear.
constexpr std::string_view kPleaseConnect = "โปรดเชื่อมต่อ"_cp874;
// The channel list's own lines: its start, its count and its end.
constexpr std::string_view kListStarted = "ทำการค้นหารายชื่อสนทนาห้องได้มา"_cp874;
// Follows the number in the count line: the test builds the expected text as "1000" joined with
// this by text::Cat.
constexpr std::string_view kListCount = " รายชื่อห้อง"_cp874;
constexpr std::string_view kListEnded = "เสร็จสิ้นการหารายชื่อห้องสนทนา"_cp874;
// Thai channel names and nicks.
constexpr std::string_view kThaiRoom = "#กขค"_cp874, kOtherThaiRoom = "#งจฉ"_cp874;
constexpr std::string_view kThaiNick = "นก"_cp874, kOtherThaiNick = "ปลา"_cp874;

// ---- sessions that end ------------------------------------------------------------------

TEST_F(HostileSession, EveryWayTheServerEndsASessionReconnectsAndRejoins) {
  // Each case is a captureless lambda turned into a plain function pointer that ends the current
  // session in one way on the scripted server.
  const struct {
    const char* name;
    void (*end)(ScriptedServer&);
  } cases[] = {
      {"reset", [](ScriptedServer& s) { s.Reset(); }},
      {"orderly close", [](ScriptedServer& s) { s.Disconnect(); }},
      {"ERROR, then close",
       [](ScriptedServer& s) {
         s.Send("ERROR :Closing link: (tv@127.0.0.1) [Killed]\r\n");
         s.Disconnect();
       }},
      {"ERROR, socket left open",
       [](ScriptedServer& s) { s.Send("ERROR :Closing link: (tv@127.0.0.1) [Killed]\r\n"); }},
  };
  // auto_reconnect must be set before LogIn, because the loop below waits for the client to come
  // back on its own.
  auto s = Settings();
  s.options.auto_reconnect = true;
  LogIn(s);
  Join("#c");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both counts are taken afresh per case: each case adds one connection and one JOIN #c, so the
    // next case starts from what the previous one left.
    const int connections = server.connections();
    const std::size_t joins = ServerLineCount("JOIN #c");
    c.end(server);
    // In "ERROR, socket left open" the server never closes anything, so a new connection here
    // shows the client ended the old one after the ERROR by itself.
    ASSERT_TRUE(WaitFor([&] { return server.connections() == connections + 1 && window->logged_in(); })) << Dump();
    ASSERT_TRUE(WaitForServerLine("JOIN #c", joins + 1)) << Dump();
    ASSERT_NE(Channel("#c"), nullptr);  // the window stayed for the new session
  }
}

TEST_F(HostileSession, ClosedDuringRegistrationIsRetriedThreeTimesThenLeft) {
  // Then tells the scripted server what to do after its answer to USER: close, reset, or keep the
  // socket open.
  const struct {
    const char* name;
    std::string reply;
    Then then;
  } cases[] = {
      {"closed after NICK and USER", "", Then::kClose},
      {"reset after NICK and USER", "", Then::kReset},
      {"ERROR, socket left open", "ERROR :Closing link: throttled\r\n", Then::kStay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so a "Reconnecting stopped" line from an earlier case cannot satisfy the
    // wait; Start also closes the earlier case's connection first.
    shown.lines.clear();
    server.ClearAnswers();
    server.Answer("USER ", c.reply, c.then);
    const int before = server.connections();
    auto s = Settings();
    s.options.auto_reconnect = true;
    Start(s);
    window->ConnectOrCancel();
    ASSERT_TRUE(WaitFor([&] { return shown.Has("Reconnecting stopped"); })) << Dump();
    // Four connections: the first attempt plus three retries, after which reconnecting gives up.
    EXPECT_EQ(server.connections() - before, 4);  // the first attempt and three more
    EXPECT_TRUE(shown.Has("Reconnecting stopped: the connection ended before registration 4 times in a row"));
    EXPECT_FALSE(window->reconnect_pending());
    EXPECT_FALSE(window->has_socket());
  }
}

TEST_F(HostileSession, ASilentServerIsGivenUpOn) {
  // Accepts and never says a word: the registration times out.
  auto s = Settings();
  // Seconds, as the message "within 1 seconds" checked below shows.
  s.options.connect_timeout = 1;
  Start(s);
  window->ConnectOrCancel();
  // Waiting for USER first makes the timeout start only once registration is under way.
  ASSERT_TRUE(WaitForServerLine("USER "));
  ASSERT_TRUE(WaitFor([&] { return !window->has_socket(); }, 10000)) << Dump();
  EXPECT_TRUE(shown.Has("No welcome from the server within 1 seconds: registration timed out"));
  // The server side must also see the socket closed, not just the client forget it.
  EXPECT_TRUE(WaitFor([&] { return !server.client_connected(); }));
}

TEST_F(HostileSession, ARegisteredServerThatStopsTalkingIsProbedAndDropped) {
  auto s = Settings();
  // Both in milliseconds: a probe after 200 ms of quiet, and 300 ms for its answer.
  s.quiet_probe_ms = 200;
  s.probe_answer_ms = 300;
  // A server that answers the probe keeps the session.
  server.Answer("PING ", ":srv PONG srv :srv\r\n");
  LogIn(s);
  // Three answered PINGs means the session survived at least three probe cycles.
  ASSERT_TRUE(WaitForServerLine("PING ", 3)) << Dump();
  EXPECT_TRUE(window->logged_in());
  // One that stops answering loses it.
  server.ClearAnswers();
  // Counted after the answers are cleared, so the check below proves at least one more probe went
  // out unanswered before the drop.
  const std::size_t probes = ServerLineCount("PING ");
  ASSERT_TRUE(WaitFor([&] { return !window->has_socket(); })) << Dump();
  EXPECT_GT(ServerLineCount("PING "), probes);
  EXPECT_TRUE(shown.Has("The server did not answer PING within"));
}

// ---- commands while disconnected --------------------------------------------------------

TEST_F(HostileSession, MessagesTypedWhileDisconnectedShowOnlyTheError) {
  LogIn();
  // Connected, a message is echoed as sent.
  Type("/msg bob hello");
  ASSERT_TRUE(WaitForServerLine("PRIVMSG bob :hello"));
  EXPECT_TRUE(shown.Has("*bob* hello"));
  server.Disconnect();
  ASSERT_TRUE(WaitFor([&] { return !window->has_socket(); }));
  const char* typed[] = {"/msg bob are you there", "/notice bob are you there", "/describe bob waits",
                         "/ctcp bob version", "/query bob are you there"};
  for (const char* line : typed) {
    SCOPED_TRACE(line);
    // Cleared per command so only what this one command showed is checked, and the assertion below
    // makes sure something was shown at all.
    shown.lines.clear();
    Type(line);
    ASSERT_FALSE(shown.lines.empty());
    for (const auto& l : shown.lines) EXPECT_NE(l.find(kPleaseConnect), std::string::npos) << l;
  }
}

// ---- what the server announces ----------------------------------------------------------

TEST_F(HostileSession, EmptyOrAbsurdChannelTypesFallBack) {
  const struct {
    std::string announced;
    const char* typed;
    const char* sent;
  } cases[] = {
      {"CHANTYPES=", "/join #f", "JOIN #f"},
      {"CHANTYPES=", "/join &f", "JOIN &f"},
      {"CHANTYPES=", "/join f", "JOIN #f"},
      {"CHANTYPES=abc", "/join #f", "JOIN #f"},
      {"CHANTYPES=#,&", "/join &f", "JOIN &f"},
      {"CHANTYPES=##", "/join #f", "JOIN #f"},
      {"CHANTYPES=" + std::string(300, '#'), "/join #f", "JOIN #f"},
      {"CHANTYPES=#", "/join &f", "JOIN #&f"},  // a sane announcement is followed
      {"CHANTYPES=#&!+", "/join !f", "JOIN !f"},
  };
  LogIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced + " " + c.typed);
    // ServerSays waits for the PONG after the 005, so the new CHANTYPES is in effect before the
    // command is typed.
    ServerSays(":srv 005 tv " + c.announced + " :are supported by this server\r\n");
    // Several cases expect the same line, e.g. "JOIN #f", so only the increase by exactly one is
    // checked; SyncWithServer makes sure that line, if sent, has arrived.
    const std::size_t before = ServerLineCount(c.sent);
    Type(c.typed);
    SyncWithServer();
    EXPECT_EQ(ServerLineCount(c.sent), before + 1) << Dump();
  }
}

TEST_F(HostileSession, UnrequestedChannelListRepliesAreCapped) {
  // Passes 1000 as the channel list limit so the 1500 lines below overflow it.
  LogIn(Settings(), 1000);
  std::string flood;
  // 322 lines with no 321 before them: a listing nobody asked for.
  for (int i = 0; i < 1500; ++i) flood += ":srv 322 tv #ch" + std::to_string(i) + " 3 :topic\r\n";
  server.Send(flood + ":srv 323 tv :End of LIST\r\n");
  ASSERT_TRUE(WaitFor([&] { return !window->channel_list_running() && shown.Has(kListEnded); })) << Dump();
  // Exactly the limit is kept, and the cut message is shown once, not once per dropped line.
  EXPECT_EQ(dispatcher->channel_list().items().size(), 1000u);
  EXPECT_EQ(shown.Count("The channel list is cut at 1000 channels"), 1u);
  EXPECT_EQ(shown.Count(kListStarted), 1u);  // the flood started a listing
  EXPECT_TRUE(shown.Has(text::Cat({"1000", kListCount})));
  // The next listing starts afresh.
  shown.lines.clear();
  Type("/list");
  ASSERT_TRUE(WaitForServerLine("LIST"));
  server.Send(":srv 321 tv Channel :Users Name\r\n:srv 322 tv #one 3 :x\r\n:srv 323 tv :End of LIST\r\n");
  ASSERT_TRUE(WaitFor([&] { return shown.Has(kListEnded); })) << Dump();
  // One item shows the earlier 1000 did not carry over into the new listing.
  EXPECT_EQ(dispatcher->channel_list().items().size(), 1u);
  EXPECT_FALSE(shown.Has("The channel list is cut"));
}

// ---- odd streams (kept as they are) -----------------------------------------------------

TEST_F(HostileSession, NulLoneCrAndEndlessLinesSmuggleNothing) {
  LogIn();
  Join("#c");
  const std::string smuggle = "PRIVMSG #c :smuggled";
  // All cases are sent back to back without waiting; the last one ends mid line and is completed
  // by the "ur" sent below, giving "four".
  const struct {
    const char* name;
    std::string bytes;
    const char* shown;  // what is shown of it
  } cases[] = {
      {"lone CR in a notice", ":srv NOTICE tv :one\r" + smuggle + "\r\n", "one"},
      {"NUL in a notice", ":srv NOTICE tv :two" + std::string(1, '\0') + smuggle + "\r\n", "two"},
      {"endless line", ":srv NOTICE tv :three" + std::string(4000, 'x') + smuggle + "\r\n", "threexxx"},
      {"line split over sends", ":srv NOTICE tv :fo", "four"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Send(c.bytes);
  }
  // The lone CR inside the PING line must cut it, so "PONG :smuggled" is dropped rather than read
  // as a second line.
  server.Send("ur\r\nPING :lone\rPONG :smuggled\r\n");
  ASSERT_TRUE(WaitForServerLine("PONG :lone")) << Dump();
  SyncWithServer();
  // The endless line shows as "threexxx": its start is kept even though the rest is cut.
  for (const auto& c : cases) EXPECT_TRUE(shown.Has(c.shown)) << c.name << Dump();
  // Nothing reached the channel, and the PING was answered once, with its first word.
  for (const auto& l : shown.lines) EXPECT_FALSE(l.starts_with("#c\t") && l.find("smuggled") != l.npos) << l;
  // Exactly one PONG in all: the text after the lone CR produced none.
  EXPECT_EQ(ServerLineCount("PONG "), 1u);
  EXPECT_EQ(ServerLineCount("PONG :lone"), 1u);
  EXPECT_TRUE(window->logged_in());
}

TEST_F(HostileSession, SixtyFourMegabytesWithoutALineEndKeepMemoryFlat) {
  LogIn();
  std::size_t peak = 0;
  // A repeating 1 ms timer samples the connection's buffered bytes while the flood is read,
  // keeping the largest value seen.
  const auto sampler = loop.AddTimer(1, true, [&] { peak = std::max(peak, window->buffered_bytes()); });
  server.Send(":srv NOTICE tv :");
  // 64 << 20 bytes is 64 MiB of 'x' with no line end; the peak must stay at or below 256 << 10,
  // i.e. 256 KiB.
  server.SendFill('x', std::size_t{64} << 20);
  server.Send("\r\nPING :after\r\n");
  // A two-minute deadline, since reading 64 MiB over loopback can take a while.
  ASSERT_TRUE(WaitFor([&] { return ServerLineCount("PONG :after") > 0; }, 120000)) << "stalled";
  loop.CancelTimer(sampler);
  EXPECT_LE(peak, std::size_t{256} << 10);
  // The line came through cut, and what followed it was read as usual.
  EXPECT_TRUE(shown.Has(std::string(1000, 'x')));
  for (const auto& l : shown.lines) EXPECT_LE(l.size(), 1100u);
  EXPECT_TRUE(window->logged_in());
}

TEST_F(HostileSession, TwentyThousandNamesAllArrive) {
  LogIn();
  Join("#c");
  std::string replies;
  std::string line;
  auto flush = [&] {
    if (!line.empty()) replies += ":srv 353 tv = #c :" + line + "\r\n";
    line.clear();
  };
  for (int i = 0; i < 20000; ++i) {
    // i == 0 gives "@tv", the client itself as an operator; every seventh other name is voiced,
    // e.g. i = 7 gives "+n7", i = 14 gives "+n14". The lookup of "n7" below expects the prefix
    // stripped.
    const std::string name = i == 0 ? "@tv" : (i % 7 == 0 ? "+" : "") + ("n" + std::to_string(i));
    // Flushes before a name, plus its separating space, would take the list past 450 bytes, so
    // each 353 line stays short.
    if (line.size() + name.size() + 1 > 450) flush();
    line += (line.empty() ? "" : " ") + name;
  }
  flush();
  server.Send(replies + ":srv 366 tv #c :End of NAMES list\r\n");
  // 20000 members: tv plus n1 to n19999.
  ASSERT_TRUE(WaitFor([&] { return Channel("#c")->members().size() == 20000; })) << Channel("#c")->members().size();
  EXPECT_NE(Channel("#c")->members().Get("n19999"), nullptr);
  EXPECT_NE(Channel("#c")->members().Get("n7"), nullptr);
}

// ---- names and the log folder -----------------------------------------------------------

TEST_F(HostileSession, ServerChosenNamesStayInTheLogFolderEachInItsOwnFile) {
  // Logs go into a subfolder so anything written beside it, one level up, can be detected by the
  // count of entries at the end.
  const std::filesystem::path folder = logs.path() / "in";
  std::filesystem::create_directory(folder);
  auto s = Settings();
  s.options.log_directory = folder.string();
  s.options.log_channels = true;
  s.options.log_priv_msg = true;
  s.options.private_msg_dest = 1;  // a query window per sender
  LogIn(s);
  // Paths with "..", slashes and backslashes, plus look-alike pairs such as "#a/b" and "#a_b",
  // which must still get distinct files.
  const std::vector<std::string> channels = {"#../../escape",
                                             "#/etc/cron.d",
                                             "#..",
                                             "#a/b",
                                             "#a_b",
                                             "#a\\b",
                                             std::string(kThaiRoom),
                                             std::string(kOtherThaiRoom),
                                             "#Thai.Chat"};
  const std::vector<std::string> nicks = {"../../evil", "..", std::string(kThaiNick), std::string(kOtherThaiNick),
                                          "a\\b",       "a_b"};
  std::string bytes;
  for (const auto& c : channels) bytes += ":tv!tv@127.0.0.1 JOIN :" + c + "\r\n";
  for (const auto& n : nicks) bytes += ":" + n + "!u@h PRIVMSG tv :hello\r\n";
  server.Send(bytes);
  // One window for each of the 9 channels and 6 nicks, 15 in all.
  ASSERT_TRUE(WaitFor([&] { return window->windows().size() == channels.size() + nicks.size(); })) << Dump();
  SyncWithServer();
  std::set<std::filesystem::path> paths;
  for (const auto& w : window->windows()) {
    const auto* m = dynamic_cast<windows::MessageWindow*>(w.get());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->logging()) << m->Name();
    EXPECT_EQ(m->LogPath().parent_path(), folder) << m->Name();
    // insert returns false in second when two windows share one log path.
    EXPECT_TRUE(paths.insert(m->LogPath()).second) << "shared: " << m->LogPath();
  }
  // Every file is one of them, directly in the folder; nothing was made beside it.
  std::size_t files = 0;
  // Recursive, so a file made in any subfolder is also counted and must be one of the windows'
  // paths.
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    ++files;
    EXPECT_TRUE(paths.count(e.path())) << e.path();
  }
  EXPECT_EQ(files, paths.size());
  // The temp folder holds exactly one entry, the "in" folder: nothing was written outside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logs.path()), {}), 1);
  // Thai names keep their letters.
  EXPECT_TRUE(paths.count(folder / "#กขค.log"));
  EXPECT_TRUE(paths.count(folder / "นก.log"));
}

}  // namespace
