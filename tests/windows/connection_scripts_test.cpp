// Compiled scripts in a connection: the script commands and their texts, the cache and
// the lifetime of its programs, where a script's lines and commands go, dialogs, and the
// callbacks on server messages (against a scripted server and against ngircd).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostile/hostile_session.h"
#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/manual_loop.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"
#include "text/cp874.h"
#include "windows/connection.h"
#include "windows/window_fixture.h"

namespace torva::windows {
namespace {

using namespace text::literals;
using testing::Line;
using testing::RecordingServerView;
using testing::RecordingView;

// Builds the line shown when no script of that name exists: colour 15, a fixed CP874 prefix, byte
// 0x10, then the name exactly as typed.
std::string NotFound(std::string_view name) {
  return Line(15, std::string("ไม่เจอสคริบชื่อ"_cp874) + "\x10: " + std::string(name));
}
// Builds the colour 1 line shown before each compile. A run served from the cache shows none, so
// whether this line appears tells the tests whether a compile happened.
std::string Compiling(std::string_view name) {
  return Line(1, std::string("ทำการ ตรวจสคริบ : "_cp874) + std::string(name));
}

// Lets a test choose which member positions the window reports as selected, which is what
// snicklist reads.
struct SelectingView final : RecordingView {
  std::vector<int> selected;
  std::vector<int> SelectedMemberPositions() const override { return selected; }
};

// Dialog answers decided by the test, with a hook to run code while a dialog is up.
struct ScriptedPrompts final : irc::Prompts {
  // Runs inside every dialog while the script waits for its answer, so a test can close windows or
  // connections or start nested runs at that moment.
  std::function<void()> during;
  std::vector<std::string> asked;
  // The answer every AskYesNo returns, fixed by the test.
  bool yes = true;
  bool AskYesNo(std::string_view q) override {
    asked.emplace_back(q);
    if (during) during();
    return yes;
  }
  // Records the text and ignores the title; like AskYesNo it runs the hook before returning.
  void MessageBox(std::string_view text, std::string_view) override {
    asked.emplace_back(text);
    if (during) during();
  }
};

// Each window name gets its own SelectingView, created on first use by operator[]. Since std::map
// never moves its elements, the pointers handed to the connection stay valid as more windows are
// added.
struct ScriptViews final : ConnectionViews {
  RecordingServerView server;
  std::map<std::string, SelectingView> windows;
  ScriptedPrompts prompts;
  irc::ServerWindowView* ServerTextView() override { return &server; }
  MessageWindowView* CreateWindowView(WindowKind, std::string_view name) override {
    return &windows[std::string(name)];
  }
  irc::Prompts* Prompts() override { return &prompts; }
};

// One connection whose transport factory returns nullptr, so typed commands run locally. The
// temporary home is the data directory where /addtil and /loadscript look for .til files.
class ScriptCommands : public ::testing::Test {
 protected:
  ScriptCommands() {
    list = std::make_unique<ConnectionList>(ProgramServices{
        .loop = loop, .transports = [] { return nullptr; }, .data_dir = platform::DataDir(home.path())});
    irc::SessionSettings s;
    s.nick = "me";
    connection = &list->Open(std::move(s), views);
  }
  // A TIL script stored as an alias (statistics line off).
  void Script(std::string_view name, std::vector<std::string> lines) {
    // Only the first line gets the directive, so `lines` must not be empty.
    lines[0] = "{$P-}" + lines[0];
    connection->script().aliases().Set(name, std::move(lines));
  }
  // Clears the server window first, so the result holds only what this one input printed there.
  std::vector<std::string> Type(std::string_view line) {
    views.server.lines.clear();
    connection->TypeServerInput(line);
    return views.server.lines;
  }

  torva::testing::TempDir home;
  torva::testing::ManualLoop loop;
  ScriptViews views;
  std::unique_ptr<ConnectionList> list;
  Connection* connection = nullptr;
};

using Lines = std::vector<std::string>;

// The cases run in order on one connection, so each depends on the cache left by the ones before
// it. For "hello a b c", $1 is "a", *2 is "b c" and $0 is "a b c". "HELLO x" reuses the program
// compiled from "hello", so names are matched without regard to case. "bad" shows a compile line
// both times, so a failed compile is not kept.
TEST_F(ScriptCommands, EveryCommandSpeaksItsExactTexts) {
  Script("hello", {"writeln('hi ', $1, '|', *2, '|', $0)", "scriptresult := 3"});
  Script("bad", {"writeln('x')", "end"});
  struct Case {
    std::string line;
    Lines shown;
  };
  // -q still reports a missing name, while -Q prints nothing. Callback words are matched without
  // case but keep their first spelling when listed. /addtil and /loadscript add ".til" and look
  // under the home directory.
  const std::vector<Case> cases = {
      {"/runscript nothing", {NotFound("nothing"), "-"}},
      {"/runscript hello a b c", {Compiling("hello"), "hi a|b c|a b c"}},
      {"/runscript HELLO x", {"hi x||x"}},  // from the cache: no compile line
      {"/runscript bad",
       {Compiling("bad"), Line(15, "Script Compiler Error (line 2) : syntax error [current token: end]")}},
      {"/runscript bad",
       {Compiling("bad"), Line(15, "Script Compiler Error (line 2) : syntax error [current token: end]")}},
      {"/compile hello", {Compiling("hello")}},
      {"/compile nothing", {NotFound("nothing"), "-"}},
      {"/clearcache hello", {Line(1, "Script cleared from cache: hello"), "-"}},
      {"/clearcache hello", {NotFound("hello"), "-"}},
      {"/clearcache -q nothing", {NotFound("nothing"), "-"}},
      {"/runscript hello", {Compiling("hello"), "hi ||"}},
      {"/clearcache -Q hello", {}},
      {"/runscript hello", {Compiling("hello"), "hi ||"}},
      {"/clearcache", {Line(1, "Internal script cache has been cleared"), "-"}},
      {"/clearcache -q", {}},
      {"/callback", {Line(1, "No callbacks installed"), "-"}},
      {"/callback PRIVMSG", {Line(15, "No call back script provided"), "-"}},
      {"/callback PRIVMSG seen", {}},
      {"/callback 372 motd", {}},
      {"/callback privmsg seen2", {}},  // replaces the entry of the same word
      {"/callback", {Line(16, "Call back for PRIVMSG: seen2"), Line(16, "Call back for 372: motd"), "-"}},
      {"/callback -d privmsg", {}},
      {"/callback", {Line(16, "Call back for 372: motd"), "-"}},
      {"/addtil missing", {NotFound((home.path() / "missing.til").string()), "-"}},
      {"/loadscript missing", {NotFound((home.path() / "missing.til").string())}},
  };
  // Streaming the typed line names the failing case.
  for (const Case& c : cases) EXPECT_EQ(Type(c.line), c.shown) << c.line;
}

// Globals start at zero and persist between runs of one cached program, giving 1 and then 2.
// /compile replaces the program, so the count restarts at 1.
TEST_F(ScriptCommands, CachedProgramsKeepTheirGlobalsUntilRecompiled) {
  Script("counter", {"var n: value;", "begin n := n + 1; writeln(n) end"});
  EXPECT_EQ(Type("/runscript counter"), (Lines{Compiling("counter"), "1"}));
  EXPECT_EQ(Type("/runscript counter"), Lines{"2"});
  Type("/compile counter");
  EXPECT_EQ(Type("/runscript counter"), Lines{"1"});
  // The session ending drops the compiled programs.
  ASSERT_EQ(connection->scripts().cache_size(), 1u);
  // Ending the session empties the cache, so the next run compiles again and starts from fresh
  // globals.
  connection->server().UserDisconnect(std::nullopt);
  EXPECT_EQ(connection->scripts().cache_size(), 0u);
  EXPECT_EQ(Type("/runscript counter"), (Lines{Compiling("counter"), "1"}));
}

// /addtil finds greet.til under home and stores it as the alias "[greet]". It can then be run as
// greet or as [greet], and the compile line echoes the name as typed.
TEST_F(ScriptCommands, AddTilInstallsAFileAsAModuleFoundByItsName) {
  home.Write("greet.til", "{$P-}writeln('v1 ', $1)\r\n");
  EXPECT_EQ(Type("/addtil greet"), Lines{});
  ASSERT_TRUE(connection->script().aliases().Contains("[greet]"));
  EXPECT_EQ(Type("/runscript greet you"), (Lines{Compiling("greet"), "v1 you"}));
  // Installing it again replaces the module and the next run compiles the new text.
  home.Write("greet.til", "{$P-}writeln('v2 ', $1)\r\n");
  // The ".til" suffix may also be given; the file found is the same.
  Type("/addtil greet.til");
  EXPECT_EQ(Type("/runscript greet me"), (Lines{Compiling("greet"), "v2 me"}));
  EXPECT_EQ(Type("/runscript [greet] us"), (Lines{Compiling("[greet]"), "v2 us"}));
}

// The program clears the cache, recompiles itself (hence the second compile line) and clears the
// cache again, then finishes with its own globals intact. s is "kept one", which is 8 characters
// long.
TEST_F(ScriptCommands, ARunningProgramOutlivesClearCacheAndCompileOfItself) {
  Script("self", {"var s: string;", "begin s := 'kept ' + $1; command('/clearcache -q'); command('/compile self');",
                  "command('/clearcache -q'); writeln(s, ' ', strlen(s)) end"});
  const Lines shown = Type("/runscript self one");
  EXPECT_EQ(shown, (Lines{Compiling("self"), Compiling("self"), "kept one 8"}));
  EXPECT_EQ(connection->scripts().cache_size(), 0u);
}

// char(13) ends the command, so a=1 is defined and the text after it is dropped, leaving b
// undefined. char(10) cuts the same way, so c is "2" rather than "2", newline, "x".
TEST_F(ScriptCommands, ACommandIsOneLineCutAtItsFirstBreakAndAt512) {
  Script("cmd", {"var s: string; i: value;", "begin for i := 1 to 600 do s := s + 'x';",
                 "command('/define a=1', char(13), '/define b=2');", "command('/define c=2', char(10), 'x');",
                 "command('/define long=', s) end"});
  Type("/runscript cmd");
  const script::VariableList& vars = connection->script().user_variables();
  ASSERT_NE(vars.Find("a"), nullptr);
  EXPECT_EQ(*vars.Find("a"), "1");
  EXPECT_EQ(vars.Find("b"), nullptr);
  ASSERT_NE(vars.Find("c"), nullptr);
  EXPECT_EQ(*vars.Find("c"), "2");
  ASSERT_NE(vars.Find("long"), nullptr);
  // The whole command is cut to 512 bytes. "/define long=" takes 13 of them, so only 499 of the
  // 600 x's reach the value.
  EXPECT_EQ(vars.Find("long")->size(), 512u - std::string_view("/define long=").size());
}

// $members and nickcount both give 3. Position 1 of the displayed list is bob, so snicklist
// returns him. The output goes to the window the run started from, and only the compile line goes
// to the server window.
TEST_F(ScriptCommands, LinesGoToTheWindowTheScriptStartedFromWhileItIsOpen) {
  auto room = connection->OpenWindow(WindowKind::kChannel, "#room");
  room->SetMembers({"@amy", "bob", "+carl"});
  views.windows["#room"].selected = {1};  // the list reads @amy, bob, carl+
  Script("where", {"writeln('members ', $members, ' ', nickcount('#room'), ' ', snicklist('#room', 1))"});
  connection->processor().ExecuteLine(room.get(), "/runscript where");
  EXPECT_EQ(views.windows["#room"].lines, Lines{"members 3 3 bob"});
  EXPECT_EQ(views.server.lines, Lines{Compiling("where")});

  // The window closes while a dialog is up: the rest goes to the server window.
  Script("box", {"writeln('before')", "if messagebox('q', 'c', 0) = 1 then writeln('after')"});
  // The room closes while the dialog is up. "before" was already printed in it, and "after" falls
  // back to the server window. With type 0 the dialog yields 1 here, so "after" does print.
  views.prompts.during = [&] { room->Close(); };
  views.server.lines.clear();
  views.windows["#room"].lines.clear();
  connection->processor().ExecuteLine(room.get(), "/runscript box");
  EXPECT_EQ(views.windows["#room"].lines, Lines{"before"});
  ASSERT_FALSE(views.server.lines.empty());
  EXPECT_EQ(views.server.lines.front(), Compiling("box"));
  EXPECT_EQ(views.server.lines.back(), "after");
}

// Closing the connection's scripts during the dialog stops the run at that call. Nothing after it
// runs: no "after" line, and no "reached" variable.
TEST_F(ScriptCommands, ARunWhoseConnectionEndsDuringADialogHalts) {
  Script("ask", {"writeln(messagebox('Sure?', 'c', 4))", "command('/define reached 1')", "writeln('after')"});
  views.prompts.during = [&] { connection->scripts().Close(); };
  EXPECT_EQ(Type("/runscript ask"), Lines{Compiling("ask")});
  EXPECT_EQ(views.prompts.asked, Lines{"Sure?"});
  EXPECT_EQ(connection->script().user_variables().Find("reached"), nullptr);
}

// The outer run sets n=1 and scriptresult=1, then opens the dialog. During the dialog, the inner
// run of the same cached program raises n to 2 and sets its own result to 2. When the outer run
// resumes it sees the shared n=2 but keeps its own result of 1. Only one compile line appears.
TEST_F(ScriptCommands, ANestedRunOfTheSameProgramKeepsTheOuterRunsContext) {
  Script("nest",
         {"var n, m: value;", "begin n := n + 1; scriptresult := n;",
          "if $1 = 'outer' then m := messagebox('q', 'c', 0);", "writeln($1, ' n=', n, ' result=', scriptresult) end"});
  views.prompts.during = [&] { connection->processor().ExecuteLine(nullptr, "/runscript nest inner"); };
  EXPECT_EQ(Type("/runscript nest outer"), (Lines{Compiling("nest"), "inner n=2 result=2", "outer n=2 result=1"}));

  // A script that starts itself again and again is stopped.
  Script("again", {"command('/runscript again')"});
  // Without the hook no dialog starts a nested run, so the recursion comes only from the script's
  // own command.
  views.prompts.during = nullptr;
  const Lines shown = Type("/runscript again");
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& l) {
    return l.find("nested too deeply") != std::string::npos;
  })) << shown.size();
}

}  // namespace
}  // namespace torva::windows

// ---- callbacks on server messages -------------------------------------------------------------

namespace torva::windows {
namespace {

// Counts the channel's messages, remembers what each nick said last (in an ini file) and
// answers "!seen nick" with one line.
const std::vector<std::string> kSeenScript = {
    "{$P-}var count: value;",
    "var rest, who, target, said, nick, asked: string;",
    "begin",
    "  rest := $0; who := strtoken(rest); asked := strtoken(rest); target := strtoken(rest);",
    "  said := strcopy(rest, 2, strlen(rest));",
    "  nick := strcopy(who, 1, strpos('!', who) - 1);",
    "  count := count + 1;",
    "  if strcopy(said, 1, 6) = '!seen ' then begin",
    "    asked := strcopy(said, 7, 400);",
    "    command('/msg ', target, ' ', asked, ' said: ', iniread('seen.ini', 'Seen', asked, 'nothing'), ' (',"
    "            count, ' messages)')",
    "  end else iniwrite('seen.ini', 'Seen', nick, said)",
    "end",
};

// Runs against a scripted server. Install stores a module's lines directly as an alias under its
// bracketed name.
class ScriptCallbacks : public torva::testing::HostileSession {
 protected:
  // Stores the module text as given: Install adds no {$P-}, so callers put it in their lines
  // themselves.
  void Install(std::string_view module, const std::vector<std::string>& lines) {
    connection->script().aliases().Set(module, lines);
  }
  // Counts the lines the program sent to the scripted server that match the given prefix.
  std::size_t Received(std::string_view prefix) const { return ServerLineCount(prefix); }
};

// Counting runs: "hello there" is message 1, "hi bob" is 2, and "!seen bob" is 3. That gives "(3
// messages)" and bob's stored line.
TEST_F(ScriptCallbacks, ACallbackScriptCountsMessagesAndAnswersSeen) {
  LogIn();
  Join("#room");
  Install("[seen]", kSeenScript);
  Type("/callback PRIVMSG seen");
  ServerSays(":bob!b@h PRIVMSG #room :hello there\r\n:amy!a@h PRIVMSG #room :hi bob\r\n");
  // The messages were still shown: the script left scriptresult at 0.
  EXPECT_TRUE(shown.Has("hello there")) << Dump();
  EXPECT_TRUE(shown.Has("hi bob")) << Dump();
  // The program's own answer is sent, not received, so it does not run the callback or add to the
  // count.
  ServerSays(":amy!a@h PRIVMSG #room :!seen bob\r\n");
  ASSERT_TRUE(WaitForServerLine("PRIVMSG #room :bob said: hello there (3 messages)")) << Dump();

  // Remote text stays data: one protocol line, nothing in it runs or is filled in.
  ServerSays(":eve!e@h PRIVMSG #room :!seen $me | /quit %x\r\n");
  // Eve's line is message 4. The asked nick is the raw "$me | /quit %x", which is not in the ini
  // file, so the answer is "nothing".
  SyncWithServer();
  EXPECT_EQ(Received("PRIVMSG #room :$me | /quit %x said: nothing (4 messages)"), 1u) << Dump();
  EXPECT_EQ(Received("QUIT"), 0u);
  EXPECT_EQ(Received("PRIVMSG"), 2u) << Dump();
}

// hush sets scriptresult to 1 only when "secret" is found, and then the line is not shown.
TEST_F(ScriptCallbacks, ASwallowingCallbackHidesTheLineAndAFailingOneDoesNot) {
  LogIn();
  Install("[hush]", {"{$P-}if strpos('secret', $0) > 0 then scriptresult := 1"});
  // f calls itself without end, so the run halts after already setting scriptresult to 1.
  Install("[crash]", {"{$P-}procedure f; begin f end;", "begin scriptresult := 1; f end"});
  Type("/callback NOTICE hush");
  ServerSays(":srv NOTICE tv :a secret notice\r\n:srv NOTICE tv :an open notice\r\n");
  EXPECT_FALSE(shown.Has("a secret notice")) << Dump();
  EXPECT_TRUE(shown.Has("an open notice")) << Dump();
  // A run halted by an exception lets the line through, whatever its result was.
  Type("/callback NOTICE crash");
  // Giving NOTICE a second script replaces hush, so only crash runs on this line.
  ServerSays(":srv NOTICE tv :after a crash\r\n");
  EXPECT_TRUE(shown.Has("after a crash")) << Dump();
  EXPECT_TRUE(shown.Has("Process halted.")) << Dump();
}

// A PING callback naming no installed script prints the not-found line. The PONG is still sent,
// exactly once, and the session stays logged in.
TEST_F(ScriptCallbacks, AMissingCallbackScriptDoesNotDropThePing) {
  LogIn();
  Type("/callback PING nothere");
  // ServerSays waits for the answer to its own PING.
  ServerSays("PING :first\r\n");
  // Exactly one PONG shows the reply is neither lost nor doubled.
  EXPECT_EQ(Received("PONG :first"), 1u);
  EXPECT_TRUE(shown.Has(std::string("ไม่เจอสคริบชื่อ"_cp874) + "\x10: nothere")) << Dump();
  EXPECT_TRUE(window->logged_in());
}

// The same scripts in a connection to ngircd, with another user in the channel.
class NgircdCallbacks : public ::testing::Test {
 protected:
  // The ping timeout goes to ngircd. The default of 120 keeps server pings out of ordinary tests,
  // while NgircdPing passes 5.
  explicit NgircdCallbacks(int ping_timeout = 120)
      : server(Options(ping_timeout)), resolver(loop), layer(loop, resolver) {}
  static torva::testing::NgircdOptions Options(int ping_timeout) {
    torva::testing::NgircdOptions o;
    o.ping_timeout = ping_timeout;
    return o;
  }

  void Open() {
    ASSERT_TRUE(server.running()) << server.error();
    list = std::make_unique<ConnectionList>(ProgramServices{
        .loop = loop, .transports = irc::NetTransportFactory(layer), .data_dir = platform::DataDir(home.path())});
    irc::SessionSettings s;
    s.connection_entry = "Test:127.0.0.1:" + std::to_string(server.port());
    s.nick = "seer";
    c = &list->Open(std::move(s), views);
    c->server().ConnectOrCancel();
    ASSERT_TRUE(loop.RunUntil([&] { return c->server().logged_in(); }, 10000));
  }
  // Searches the server window and every window the connection created.
  bool Shown(std::string_view needle) const {
    for (const auto& l : views.server.lines)
      if (l.find(needle) != std::string::npos) return true;
    for (const auto& [name, view] : views.windows)
      for (const auto& l : view.lines)
        if (l.find(needle) != std::string::npos) return true;
    return false;
  }

  torva::testing::NgircdServer server;
  torva::testing::TempDir home;
  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  ScriptViews views;
  std::unique_ptr<ConnectionList> list;
  Connection* c = nullptr;
};

// Two of amy's messages arrive before the answer: "good morning" and "!seen amy". So the count is
// 2, and only the first is written to seen.ini.
TEST_F(NgircdCallbacks, SeenAnswersInTheChannelAndASwallowedNoticeIsNotShown) {
  Open();
  torva::testing::RawIrcClient other(loop, server.port());
  ASSERT_TRUE(other.Register("amy"));
  other.Send("JOIN #room");
  std::string module;
  for (const auto& l : kSeenScript) module += l + "\r\n";
  home.Write("seen.til", module);
  home.Write("hush.til", "{$P-}if strpos('secret', $0) > 0 then scriptresult := 1\r\n");
  // One input holding several lines separated by newlines runs them in order, so the join and the
  // installs come before the callbacks.
  c->TypeServerInput("/join #room\n/addtil seen\n/addtil hush\n/callback PRIVMSG seen\n/callback NOTICE hush");
  ASSERT_TRUE(other.WaitFor(":seer!~torva@127.0.0.1 JOIN :#room"));
  other.Send("PRIVMSG #room :good morning");
  other.Send("PRIVMSG #room :!seen amy");
  ASSERT_TRUE(other.WaitFor(":seer!~torva@127.0.0.1 PRIVMSG #room :amy said: good morning (2 messages)\r\n"))
      << other.received();
  other.Send("NOTICE seer :a secret for you");
  other.Send("NOTICE seer :plain news");
  ASSERT_TRUE(loop.RunUntil([&] { return Shown("plain news"); }, 10000));
  EXPECT_FALSE(Shown("a secret for you"));
  EXPECT_TRUE(Shown("good morning"));  // the counted messages were shown all the same
  // iniwrite creates seen.ini under the home directory, with CRLF line ends.
  EXPECT_EQ(home.Read("seen.ini"), "[Seen]\r\namy=good morning\r\n");
}

class NgircdPing : public NgircdCallbacks {
 protected:
  NgircdPing() : NgircdCallbacks(5) {}
};

// Each server PING runs the missing callback, and the not-found line marks that. Seeing two such
// lines while still logged in shows the first PONG was sent in time.
TEST_F(NgircdPing, AMissingCallbackOnPingKeepsTheConnection) {
  Open();
  c->TypeServerInput("/callback PING nothere");
  const std::string not_found = std::string("ไม่เจอสคริบชื่อ"_cp874) + "\x10: nothere";
  // The server pings a silent client and drops it when no answer comes in time.
  const auto pings = [&] {
    return std::count_if(views.server.lines.begin(), views.server.lines.end(),
                         [&](const std::string& l) { return l.find(not_found) != std::string::npos; });
  };
  // Stops on either outcome, so a dropped connection fails the test quickly instead of waiting out
  // the limit.
  ASSERT_TRUE(loop.RunUntil([&] { return pings() >= 2 || !c->server().logged_in(); }, 30000));
  EXPECT_TRUE(c->server().logged_in());
  EXPECT_GE(pings(), 2);
}

}  // namespace
}  // namespace torva::windows
