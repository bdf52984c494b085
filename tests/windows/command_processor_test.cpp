// The command processor over the command table: a typed line, the protocol lines it
// sends and the echo it shows, from the server window and from conversation windows.
#include "irc/command_processor.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "text/byte_string.h"
#include "text/cp874.h"
#include "windows/input_history.h"
#include "windows/member_actions_fixture.h"

using namespace torva;
using namespace torva::windows;
using namespace torva::windows::testing;
using namespace torva::text::literals;

namespace {

// One case of the table below: the line typed in a window, the protocol lines it must send, and
// the first display line it must show in the window named by echo_window.
struct Row {
  std::string source;  // "" = the server window
  std::string typed;
  std::vector<std::string> sent;
  std::string echo_window;  // "" = the server window
  std::string echo;         // a display line; "" = nothing shown anywhere
};

// Short name for the fixture's Line, so each row's expected display line stays on one line.
std::string L(int category, std::string_view text) { return Line(category, text); }

// Adds nothing to CommandFixture; it only groups these cases under one test name.
class CommandTable : public CommandFixture {};

TEST_F(CommandTable, TypedLinesSendAndEcho) {
  // Both /ctcp bob ping and /ping bob must send exactly this line, so it is written once.
  const std::string ping = "PRIVMSG bob :\x01PING 1700000000\x01";
  // Among the rows: /join puts '#' before names without a channel prefix (a becomes #a, while
  // +modeless, !x and &c are kept). Unknown words like /foo go out upper-cased. /sound adds .wav
  // only when the file has no extension, and /media drops the directory. From the server window,
  // /me and /part send nothing.
  const std::vector<Row> rows = {
      // From the server window.
      {"", "/msg bob hi there", {"PRIVMSG bob :hi there"}, "", L(1, " *bob* hi there")},
      {"", "/privmsg #c :a: b", {"PRIVMSG #c :a: b"}, "", L(1, " *#c* a: b")},
      {"", "/notice bob yo", {"NOTICE bob :yo"}, "", L(1, "[bob] yo")},
      {"", "/notice bob \x01VERSION x\x01", {"NOTICE bob :\x01VERSION x\x01"}, "", ""},
      {"", "/ctcp bob version", {"PRIVMSG bob :\x01VERSION\x01"}, "", L(12, "*bob* VERSION ")},
      {"",
       "/ctcp bob userinfo more text",
       {"PRIVMSG bob :\x01USERINFO more text\x01"},
       "",
       L(12, "*bob* USERINFO more text")},
      {"", "/ctcp bob ping", {ping}, "", L(12, "*bob* PING ")},
      {"", "/ping bob", {ping}, "", L(12, "*bob* PING")},
      {"",
       "/describe #c waves",
       {"PRIVMSG #c :\x01"
        "ACTION waves\x01"},
       "",
       L(14, " *#c* waves")},
      {"", "/me waves", {}, "", ""},
      {"", "/join a,#b,&c", {"JOIN #a,#b,&c"}, "", ""},
      {"", "/join +modeless,!x,y k1,k2", {"JOIN +modeless,!x,#y k1,k2"}, "", ""},
      {"", "/leave #x bye now", {"PART #x :bye now"}, "", ""},
      {"", "/part", {}, "", ""},
      {"", "/kick #c bob go away", {"KICK #c bob :go away"}, "", ""},
      {"", "/topic #c", {"TOPIC #c"}, "", ""},
      {"", "/topic #c new topic", {"TOPIC #c :new topic"}, "", ""},
      {"", "/topic #c :", {"TOPIC #c :"}, "", ""},
      {"", "/ison a b", {"ISON a b"}, "", ""},
      {"", "/wallops hi all", {"WALLOPS :hi all"}, "", ""},
      {"", "/away gone", {"AWAY :gone"}, "", ""},
      {"", "/unaway", {"AWAY :"}, "", ""},
      {"", "/kill bob bye", {"KILL bob :bye"}, "", ""},
      {"", "/quote PRIVMSG x :raw :stuff", {"PRIVMSG x :raw :stuff"}, "", ""},
      {"", "/verbose NAMES #c", {"NAMES #c"}, "", ""},
      {"", "/foo bar baz", {"FOO bar baz"}, "", ""},
      {"", "/mode #c +o bob", {"MODE #c +o bob"}, "", ""},
      {"", "/nick newme", {"NICK newme"}, "", ""},
      {"", "/invite bob #c", {"INVITE bob #c"}, "", ""},
      {"", "/whois bob", {"WHOIS bob"}, "", ""},
      {"", "/links", {"LINKS"}, "", L(7, "Loading links...")},
      {"", "/links -s *.net", {"LINKS *.net"}, "", ""},
      {"", "/wallchops #c hi", {"WALLCHOPS #c :hi"}, "", L(10, "*#c* hi")},
      {"", "/who #c", {"WHO #c"}, "", ""},
      {"", "/who #c o", {"WHO #c o"}, "", ""},
      {"", "/userhost bob", {"USERHOST bob"}, "", ""},
      {"", "/opnotice #none hi", {}, "", L(15, "No window or invalid channel: #none")},
      {"", "/dccmsg bob hi", {}, "", L(15, "No DCC connection created for bob")},
      {"", "/dcc send bob f.txt", {}, "", L(15, "Command not available: DCC")},
      {"", "hello", {}, "", L(15, text::Cat({" ** ใช้ภายใน ** "_cp874, "hello", " *** ไม่ใช่คำสั่ง"_cp874, "\x10"}))},
      {"", "/query irc.test", {}, "", L(15, "Can not query the server")},
      {"", "/sound bob ding", {"PRIVMSG bob :\x01SOUND ding.wav \x01"}, "", L(12, "*bob* SOUND ")},
      {"", "/media bob c:\\music\\song.mid la", {"PRIVMSG bob :\x01MEDIA song.mid la\x01"}, "", L(12, "*bob* MEDIA ")},
      {"", "/achan hello all", {"PRIVMSG #c :hello all"}, "#c", L(20, "<me> hello all")},
      {"",
       "/awin /me waves",
       {"PRIVMSG #c :\x01"
        "ACTION waves\x01"},
       "#c",
       L(14, "me waves")},
      {"", "/close #c", {"PART #c"}, "", ""},
      {"", "/newwindow out", {}, "", ""},
      {"", "/flush", {}, "", ""},
      {"", "/set verbose on", {}, "", ""},  // quietly switched
      {"", "/login other", {}, "", L(15, "Command not available: LOGIN")},
      {"", "//echo x", {}, "", L(15, text::Cat({" ** ใช้ภายใน ** "_cp874, "echo x", " *** ไม่ใช่คำสั่ง"_cp874, "\x10"}))},
      // From the channel window "#c" (named as the target, or not).
      {"#c", "/msg #c hi", {"PRIVMSG #c :hi"}, "#c", L(20, "<me> hi")},
      {"#c", "/msg bob hi", {"PRIVMSG bob :hi"}, "#c", L(1, "me:  *bob* hi")},
      {"#c", "/notice #c yo", {"NOTICE #c :yo"}, "#c", L(1, "me: yo")},
      {"#c", "/notice bob yo", {"NOTICE bob :yo"}, "#c", L(1, "me: *bob* yo")},
      {"#c",
       "/me waves",
       {"PRIVMSG #c :\x01"
        "ACTION waves\x01"},
       "#c",
       L(14, "me waves")},
      {"#c",
       "/describe #c waves",
       {"PRIVMSG #c :\x01"
        "ACTION waves\x01"},
       "#c",
       L(14, "me waves")},
      {"#c",
       "/describe bob waves",
       {"PRIVMSG bob :\x01"
        "ACTION waves\x01"},
       "#c",
       L(14, "me  *bob* waves")},
      {"#c", "/part", {"PART #c"}, "", ""},
      {"#c", "/wallchops #c hi", {"WALLCHOPS #c :hi"}, "#c", L(10, "me: hi")},
      {"#c", "/topic", {}, "#c", L(8, "#c topic: ")},
      {"#c", "/display > nowhere raw text", {}, "", "raw text"},
      {"#c", "/display shown here", {}, "#c", "shown here"},
      {"#c", "/query bob hello", {"PRIVMSG bob :hello"}, "bob", L(20, "<me> hello")},
      {"#c", "/sound #c ding.mid", {"PRIVMSG #c :\x01SOUND ding.mid \x01"}, "#c", L(11, "me ding.mid ")},
  };
  // Every row starts from the same state, so no row depends on what an earlier row sent, opened or
  // showed.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed + " from " + (row.source.empty() ? "the server window" : row.source));
    // This loop walks over a copy of the window list, so closing a window cannot disturb the loop.
    for (const auto& w : std::vector<std::shared_ptr<irc::SessionWindow>>(server->windows())) w->Close();
    // Calling Sent here throws away lines sent earlier, so the check below sees only this row's
    // lines.
    Sent();
    views.clear();
    // This recreates the channel window #c with bob as a member, which the rows typed from "#c"
    // look up by name. It lives until the end of the iteration.
    auto channel = Channel({"bob"});
    server_view.lines.clear();

    // An empty source means the server window, which ExecuteLine takes as a null window.
    irc::SessionWindow* source = row.source.empty() ? nullptr : server->FindWindow(row.source, false);
    processor().ExecuteLine(source, row.typed);

    EXPECT_EQ(Sent(), row.sent);
    // All the views are gathered into one list, so a row that expects no echo fails if a line
    // shows up in any window.
    std::vector<std::string> shown = server_view.lines;
    for (auto& [name, v] : views) shown.insert(shown.end(), v.lines.begin(), v.lines.end());
    if (row.echo.empty()) {
      EXPECT_TRUE(shown.empty()) << shown.front();
      continue;
    }
    // views[] adds an empty entry for a window that never got a view, so the ASSERT below reports
    // that case instead of reading past the end.
    const auto& where = row.echo_window.empty() ? server_view.lines : views[row.echo_window].lines;
    ASSERT_FALSE(where.empty());
    // Only the first line is compared; separator lines that may follow are not checked.
    EXPECT_EQ(where.front(), row.echo);
  }
}

// JOIN is a built-in and is sent even though an alias has that name. FOO and MODE are passed on
// when no alias matches, so their aliases run instead and nothing is sent for them. BAR has no
// alias and goes to the server upper-cased.
TEST_F(CommandTable, BuiltInsWinOverAliasesAndOtherWordsTryTheAliasFirst) {
  commands->aliases = {{"JOIN", 1}, {"FOO", 1}, {"MODE", 1}};
  std::vector<std::string> ran;
  commands->alias_body = [&](const std::string& name, const std::string& args) { ran.push_back(name + " " + args); };
  processor().ExecuteLine(nullptr, "/join #x");
  processor().ExecuteLine(nullptr, "/foo 1 2");
  processor().ExecuteLine(nullptr, "/mode #x +i");
  processor().ExecuteLine(nullptr, "/bar 3");
  EXPECT_EQ(ran, (std::vector<std::string>{"FOO 1 2", "MODE #x +i"}));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"JOIN #x", "BAR 3"}));
}

// Each sound or media request that names a file is also handed on as "KIND|file" to be played
// locally, and /sound makes ding into ding.wav. A /ctcp sound without a file still sends the empty
// request but hands nothing on.
TEST_F(CommandTable, SoundsSentAreHandedOnToBePlayedHere) {
  processor().ExecuteLine(nullptr, "/sound bob ding hello");
  processor().ExecuteLine(nullptr, "/ctcp bob sound bell.wav hi");
  processor().ExecuteLine(nullptr, "/ctcp bob media tune.mid");
  processor().ExecuteLine(nullptr, "/ctcp bob sound");  // no file: nothing to play
  EXPECT_EQ(commands->delegated, (std::vector<std::string>{"SOUND|ding.wav", "SOUND|bell.wav", "MEDIA|tune.mid"}));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG bob :\x01SOUND ding.wav hello\x01",
                                              "PRIVMSG bob :\x01SOUND bell.wav hi\x01",
                                              "PRIVMSG bob :\x01MEDIA tune.mid\x01", "PRIVMSG bob :\x01SOUND \x01"}));
}

// A line starting with "//" expands identifiers. From the channel window, $members gives 3, $mode
// gives +nt, $audience gives #c and $topic gives the topic bob set. From the server window,
// $members expands to nothing, so only "Y" is sent.
TEST_F(CommandTable, IdentifiersReadTheChannelWindow) {
  auto channel = Channel({"bob", "carol"});
  channel->HandleChannelEvent(kCodeTopic, "bob", "the topic", "b@h");
  channel->ApplyModeString("+nt");
  processor().ExecuteLine(channel.get(), "// /quote X $members $mode $audience : $topic");
  processor().ExecuteLine(nullptr, "// /quote Y $members");  // not in a channel: nothing
  EXPECT_EQ(Sent(), (std::vector<std::string>{"X 3 +nt #c : the topic", "Y"}));
}

// The alias body calls its own alias again. The processor runs it exactly kMaxCommandDepth times,
// then refuses with one error line followed by a "-" separator.
TEST_F(CommandTable, SelfCallingAliasStopsAtTheDepthLimit) {
  commands->aliases = {{"LOOP", 1}};
  int runs = 0;
  commands->alias_body = [&](const std::string&, const std::string&) {
    ++runs;
    processor().ExecuteLine(nullptr, "/loop");
  };
  processor().ExecuteLine(nullptr, "/loop");
  EXPECT_EQ(runs, irc::kMaxCommandDepth);
  ASSERT_EQ(server_view.lines.size(), 2u);
  EXPECT_EQ(server_view.lines[0], L(15, "Commands nested too deeply; stopped at: /loop"));
  EXPECT_EQ(server_view.lines[1], "-");
}

// The filter keeps the minimum of 10, leaves the maximum at -1 because none was given, and
// upper-cases the mask. The list is marked as running. After SetIrcx(true) the same command sends
// LISTX instead of LIST.
TEST_F(CommandTable, ListStoresItsFilterAndNetworkDecidesTheWord) {
  processor().ExecuteLine(nullptr, "/list -min 10 *help*");
  EXPECT_EQ(processor().list_filter().min_users, 10);
  EXPECT_EQ(processor().list_filter().max_users, -1);
  EXPECT_EQ(processor().list_filter().mask, "*HELP*");
  EXPECT_TRUE(server->channel_list_running());
  processor().SetIrcx(true);
  processor().ExecuteLine(nullptr, "/list");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"LIST", "LISTX"}));
}

// Mask type 4 turns the full address into bob!*@* and switches ignoring on. A bare nick cannot
// form a mask, so /protect sends WHOIS and records a lookup keyed by the lower-case nick. That
// lookup holds the command to run again with $nick!$ident@$address, and the protect list stays
// empty until then. Mask mode 9 is rejected and the list is left empty.
TEST_F(CommandTable, IgnoreWithMaskTypesAndLookups) {
  processor().ExecuteLine(nullptr, "/ignore bob!user@dial7.example.net 4");
  EXPECT_EQ(options().ignore_list, (std::vector<std::string>{"bob!*@*"}));
  EXPECT_TRUE(options().ignore_enabled);
  EXPECT_EQ(server_view.lines, (std::vector<std::string>{L(7, "bob!*@* has been added to the ignore list."), "-"}));
  server_view.lines.clear();

  processor().ExecuteLine(nullptr, "/protect -d Carol 3");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"WHOIS Carol"}));
  ASSERT_EQ(commands->lookups.size(), 1u);
  EXPECT_EQ(commands->lookups[0].key, "carol");
  EXPECT_EQ(commands->lookups[0].script, "/protect -d $nick!$ident@$address 3");
  EXPECT_TRUE(options().protect_list.empty());

  processor().ExecuteLine(nullptr, "/autoop a!b@c 9");
  EXPECT_EQ(server_view.lines, (std::vector<std::string>{L(15, "Invalid mask mode : 9"), "-"}));
  EXPECT_TRUE(options().auto_op_list.empty());
}

// "-d" applies to every word after it: B removes b whatever its case, and c reports that it is not
// in the list. The poll goes out at once. From "?watch!x@y" only "watch" is sent, and it is
// followed by the other names and a trailing space.
TEST_F(CommandTable, NotifyEditsTheListAndPollsAtOnce) {
  options().notify_list = {"b", "?watch!x@y"};
  processor().ExecuteLine(nullptr, "/notify a -d B c");
  EXPECT_EQ(options().notify_list, (std::vector<std::string>{"?watch!x@y", "a"}));
  EXPECT_TRUE(options().enable_notify);
  EXPECT_EQ(server_view.lines, (std::vector<std::string>{L(7, "a has been added to the notify list."),
                                                         L(7, "B has been removed from the notify list."),
                                                         L(7, "c not found in the notify list."), "-"}));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"ISON watch a "}));
  EXPECT_TRUE(server->ison_pending());
}

// /quit sends its message, closes the channel windows and disconnects. /server with a host alone
// keeps the network name and uses port 6667, then opens a connection. "Net2;third.test 7000" sets
// the network, host and port together.
TEST_F(CommandTable, QuitClosesTheWindowsAndServerChangesHost) {
  auto channel = Channel({"bob"});
  processor().ExecuteLine(nullptr, "/quit see you");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"QUIT :see you"}));
  EXPECT_TRUE(channel->closed());
  EXPECT_FALSE(server->connected());

  processor().ExecuteLine(nullptr, "/server other.test");
  EXPECT_EQ(server->settings().connection_entry, "TestNet:other.test:6667");
  ASSERT_FALSE(net.opens.empty());
  EXPECT_EQ(net.opens.back().host, "other.test");
  EXPECT_EQ(net.opens.back().port, 6667);
  processor().ExecuteLine(nullptr, "/server Net2;third.test 7000");
  EXPECT_EQ(server->settings().connection_entry, "Net2:third.test:7000");
}

// Traced: the first /callback lists none. "PRIVMSG onmsg" installs a callback silently. "JOIN"
// without a script is refused. The second bare /callback lists PRIVMSG. "-d privmsg" removes it
// whatever the case, so the registry ends empty.
TEST_F(CommandTable, CallbackRegistry) {
  processor().ExecuteLine(nullptr, "/callback");
  processor().ExecuteLine(nullptr, "/callback PRIVMSG onmsg");
  processor().ExecuteLine(nullptr, "/callback JOIN");
  processor().ExecuteLine(nullptr, "/callback");
  processor().ExecuteLine(nullptr, "/callback -d privmsg");
  EXPECT_TRUE(server->callbacks().empty());
  EXPECT_EQ(server_view.lines,
            (std::vector<std::string>{L(1, "No callbacks installed"), "-", L(15, "No call back script provided"), "-",
                                      L(16, "Call back for PRIVMSG: onmsg"), "-"}));
}

// The input is split at CRLF or LF, and the empty line is skipped. The plain line is rejected with
// an error. Only the two command lines reach the history callback.
TEST_F(CommandTable, ServerInputTakesEachLineAndKeepsHistory) {
  InputHistory history;
  processor().ServerInput("/join #a\r\nplain\n\n/msg bob x", [&](std::string_view line) { history.Add(line); });
  EXPECT_EQ(Sent(), (std::vector<std::string>{"JOIN #a", "PRIVMSG bob :x"}));
  EXPECT_EQ(server_view.lines.front(), L(15, text::Cat({"-ไม่ใช่คำสั่ง"_cp874, "\x10\x10 - plain"})));
  EXPECT_EQ(history.lines(), (std::deque<std::string>{"/join #a", "/msg bob x"}));
}

// /save writes the options changed by commands into the profile silently, and reading that profile
// back finds them.
TEST_F(CommandTable, SaveWritesTheListsEditedByCommand) {
  torva::testing::TempDir dir;
  server->settings().profile = dir.path() / "profile.ini";
  processor().ExecuteLine(nullptr, "/ignore spammer");
  server_view.lines.clear();
  processor().ExecuteLine(nullptr, "/save");
  EXPECT_TRUE(server_view.lines.empty());
  config::OptionsRecord read;
  config::ReadOptions(server->settings().profile, read, platform::DataDir(dir.path()));
  EXPECT_EQ(read.ignore_list, (std::vector<std::string>{"spammer"}));
  EXPECT_TRUE(read.ignore_enabled);

  // A profile under directories that do not exist cannot be written. An error line and a separator
  // are shown, and only the start of the error line is compared.
  server->settings().profile = dir.path() / "missing-dir" / "x" / "profile.ini";
  processor().ExecuteLine(nullptr, "/save");
  ASSERT_EQ(server_view.lines.size(), 2u);
  EXPECT_EQ(server_view.lines[0].substr(0, 30), L(15, "Unable to save the settings: "));
}

}  // namespace
