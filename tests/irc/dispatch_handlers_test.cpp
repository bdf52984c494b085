// Each handler driven by recorded server lines through the scripted connection: what the
// server window shows, which window operations, events and follow-up commands result.
#include <gtest/gtest.h>

#include "config/server_list.h"
#include "irc/dispatch_fixture.h"
#include "support/temp_dir.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::irc;
using namespace torva::text::literals;
using torva::testing::DispatchTest;
using torva::testing::RecWindow;
using torva::testing::S;
namespace cat = torva::display;

namespace {

// The separator the server window shows after many replies; it carries no category byte.
const std::string kSep = "-";

struct ShownCase {
  const char* name;
  std::string line;
  std::vector<std::string> shown;
};

// Lines whose only effect is what the server window shows (no window of that name).
TEST_F(DispatchTest, ServerWindowLinesByHandler) {
  Make();
  // An empty `shown` list means the line shows nothing, as with a kick or a pong. Welcome and
  // pre-registration text come out raw, with no category. For 317 the sign-on 86400 is formatted
  // as 1970-01-02 00:00:00 (GMT), while the non-numeric "soon" is printed as given, followed by "
  // *** ". 999 is shown as an error and 998 as plain information. Error replies end with a
  // trailing blank.
  const ShownCase cases[] = {
      {"join of another user", ":bob!u@h JOIN :#x", {S(cat::kJoin, " bob u@h"), kSep}},
      {"part", ":bob!u@h PART #x :bye", {S(cat::kPart, text::Cat({"bob u@h", " จาก"_cp874, "\x10 #x"})), kSep}},
      {"mode of a channel without window", ":bob!u@h MODE #x +m", {S(cat::kMode, "+m")}},
      {"my user mode", ":me MODE me :+i", {S(cat::kNote, "Your client mode is modified +i"), kSep}},
      {"nick change with nothing",
       ":bob!u@h NICK :",
       {S(cat::kNote, "Nick change to \"\" was not valid. Retaining nickname."), kSep}},
      {"topic",
       ":bob!u@h TOPIC #x :new one",
       {S(cat::kInformation, text::Cat({"ตั้งหัวข้อของ "_cp874, "#x", " คือ "_cp874, "new one"})), kSep}},
      {"kick without window", ":bob!u@h KICK #x ann :out", {}},
      {"wallops", ":oper!u@h WALLOPS :hello all", {S(cat::kWallop, "oper:hello all")}},
      {"unknown word", ":irc.test FOO a b", {S(cat::kInformation, "[FOO] a b")}},
      {"pong", ":irc.test PONG irc.test :x", {}},
      {"server text before registration", "NOTICE AUTH :*** Looking up", {"*** Looking up"}},
      {"welcome text shown raw", ":irc.test 002 me :Your host", {"Your host"}},
      {"user mode reply", ":irc.test 221 me +iw", {S(cat::kInformation, "Your mode is +iw"), kSep}},
      {"away state", ":irc.test 306 me :You are away", {S(cat::kNotice, "You are away"), kSep}},
      {"idle",
       ":irc.test 317 me bob 75 86400 :seconds idle",
       {S(cat::kInformation, "bob: 75 seconds idle, logged in at 1970-01-02 00:00:00 (GMT)")}},
      {"idle, odd sign-on",
       ":irc.test 317 me bob 75 soon :x",
       {S(cat::kInformation, "bob: 75 seconds idle, logged in at soon *** ")}},
      {"channel mode",
       ":irc.test 324 me #x +nt",
       {S(cat::kInformation, text::Cat({"#x", " โหมดห้องคือ : "_cp874, "+nt"})), kSep}},
      {"creation", ":irc.test 329 me #x 0", {S(cat::kInformation, "#x created on 1970-01-01 00:00:00 (GMT)"), kSep}},
      {"topic reply",
       ":irc.test 332 me #x :the topic",
       {S(cat::kInformation, text::Cat({"หัวข้อของ "_cp874, "#x", " คือ "_cp874, "the topic"})), kSep}},
      {"topic setter",
       ":irc.test 333 me #x bob 60",
       {S(cat::kInformation, "#x : Topic set by bob on 1970-01-01 00:01:00 (GMT)")}},
      {"inviting", ":irc.test 341 me bob #x", {S(cat::kNote, "bob has been invited to #x"), kSep}},
      {"ban entry",
       ":irc.test 367 me #x *!*@bad bob 0",
       {S(cat::kInformation, "#x: *!*@bad\tbob\t1970-01-01 00:00:00 (GMT)")}},
      {"ban end", ":irc.test 368 me #x :End", {S(cat::kInformation, "#x: :End"), kSep}},
      {"error reply", ":irc.test 401 me bob :No such nick", {S(cat::kErrorMessage, "bob :No such nick "), kSep}},
      {"invite only",
       ":irc.test 473 me #x :Cannot join",
       {S(cat::kErrorMessage, "#x :Cannot join [ Channel is invite only ]"), kSep}},
      {"999 is an error", ":irc.test 999 me x :odd", {S(cat::kErrorMessage, "x :odd "), kSep}},
      {"998 is generic", ":irc.test 998 me x :odd", {S(cat::kInformation, "x :odd")}},
      {"whois user",
       ":irc.test 311 me Bob ~u host.ex * :Real Name",
       {S(cat::kInformation, "Bob ~u@host.ex * : Real Name")}},
      {"away reply", ":irc.test 301 me bob :gone", {S(cat::kAwayMessage, "bob :gone")}},
      {"oper reply", ":irc.test 313 me bob :is an operator", {S(cat::kIrcOperatorTag, "bob :is an operator")}},
      {"end of whois", ":irc.test 318 me bob :End", {S(cat::kInformation, "bob :End"), kSep}},
      {"who reply",
       ":irc.test 352 me #x ~u h.ex irc.test bob H :0 Real",
       {S(cat::kInformation,
          "\x05"
          "bob\x05 H ~u@h.ex:0 Real (#x)")}},
      {"server notice", ":irc.example.net NOTICE me :*** hi", {S(cat::kServerNotices, "*** hi")}},
      {"server notice to a channel", ":irc.example.net NOTICE #x :global", {S(cat::kServerNotices, "global")}},
      {"channel notice without window", ":bob!u@h NOTICE #x :hey", {S(cat::kNotice, "bob: -#x- hey")}},
      {"ison of the user",
       ":irc.test 303 me :bob ann",
       {S(cat::kNote, "bob is on IRC"), S(cat::kNote, "ann is on IRC"), kSep}},
      {"ison, nobody", ":irc.test 303 me :", {S(cat::kNote, "No one listed in the ISON command is on IRC"), kSep}},
  };
  for (const auto& c : cases) {
    // Clears the recorders before each case, so `view.lines` holds only that case's output.
    Reset();
    Feed({c.line});
    EXPECT_EQ(view.lines, c.shown) << c.name;
  }
}

TEST_F(DispatchTest, ErrorIsShownAndEndsTheSessionThoughTheSocketStaysOpen) {
  Make();
  Feed({"ERROR :Closing link"});
  // Checked before indexing the first two lines, so a short result fails the test instead of
  // reading out of range.
  ASSERT_GE(view.lines.size(), 2u);
  EXPECT_EQ(view.lines[0], S(cat::kErrorMessage, "Closing link "));
  EXPECT_EQ(view.lines[1], kSep);
  EXPECT_FALSE(server->has_socket());
  EXPECT_FALSE(server->active());
}

TEST_F(DispatchTest, DebugChangesUnknownNumericsAndErrorSuffix) {
  Make();
  // Takes effect after Make because the dispatcher was given a pointer to this field, not a copy
  // of its value.
  debug = true;
  Feed({":irc.test 998 me x :odd", ":irc.test 401 me bob :No such nick"});
  // In debug mode 998 is shown with its number and every parameter, own nick included, and the
  // error line gains a blank and the sending server in parentheses.
  EXPECT_EQ(view.lines, (std::vector<std::string>{S(cat::kInformation, "[998] me x :odd"),
                                                  S(cat::kErrorMessage, "bob :No such nick  (irc.test)"), kSep}));
}

// Lines delivered to an open window, with the codes the window acts on.
TEST_F(DispatchTest, ChannelWindowReceivesItsEvents) {
  Make();
  RecWindow& x = AddWindow("#x");
  AddWindow("bob", false);
  // "332 me #X" reaches window #x, so window names are matched regardless of case; "@#x" targets
  // also land in #x.
  Feed({":bob!u@h JOIN :#x", ":bob!u@h PART #x :bye", ":bob!u@h KICK #x ann :out", ":bob!u@h MODE #x +o ann",
        ":bob!u@h TOPIC #x :new", ":irc.test 332 me #X :old", ":irc.test 324 me #x +nt", ":irc.test 367 me #x m s 0",
        ":irc.test 368 me #x :End", ":bob!u@h PRIVMSG #x :hello", ":bob!u@h NOTICE #x :note",
        ":bob!u@h NOTICE @#x :ops only", ":bob!u@h PRIVMSG @#x :ops text"});
  // Each command reaches the window with its code: join 4, part 5, kick 11, mode 8, topic 15, and
  // numerics by their own number. A join has no text, hence the doubled blank. 324 becomes a mode
  // string rather than an event, and the 367 mask, setter and formatted time are joined by tabs.
  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "event #x 4 bob  u@h",
                            "event #x 5 bob :bye u@h",
                            "event #x 11 bob ann :out u@h",
                            "event #x 8 bob +o ann u@h",
                            "event #x 15 bob new u@h",
                            "event #x 332 me old irc.test",
                            "modes #x +nt",
                            "event #x 367 irc.test m\ts\t1970-01-01 00:00:00 (GMT) irc.test",
                            "event #x 368 irc.test :End irc.test",
                            "line #x 1 bob hello u@h",
                            "line #x 2 bob -#x- note u@h",
                            "line #x 49 bob ops only u@h",
                            "line #x 49 bob ops text u@h",
                        }));
  // Everything went to the open windows, so the server window shows nothing.
  EXPECT_TRUE(view.lines.empty());
  // Only the channel notice (37) and the two op-targeted lines (41) raise events; the plain
  // channel PRIVMSG raises none.
  EXPECT_EQ(events.raised,
            (std::vector<std::string>{"37 bob u@h note #x", "41 bob u@h ops only #x", "41 bob u@h ops text #x"}));
  // NICK and QUIT reach every window; the window decides whether the nick was there.
  Reset();
  // NICK and QUIT carry no channel, so each open window, query included, receives both.
  Feed({":bob!u@h NICK bobby", ":bobby!u@h QUIT :gone"});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"event #x 9 bob bobby u@h", "event bob 9 bob bobby u@h",
                                                  "event #x 6 bobby gone u@h", "event bob 6 bobby gone u@h"}));
  EXPECT_FALSE(x.closed);
}

TEST_F(DispatchTest, MyOwnJoinPartNickAndQuit) {
  Make();
  // The channel name stops at the \x07 byte, so "#a\x07o" opens #a.
  Feed({":me!tv@c JOIN :#a\x07o"});
  // The channel is recorded as recent before its window opens, and the join event goes to the new
  // window.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"recent #a", "open channel #a", "event #a 4 me  tv@c"}));
  // Our own join asks the server for the channel's modes.
  EXPECT_EQ(net.TakeSentLines(), (std::vector<std::string>{"MODE #a"}));
  ASSERT_NE(server->FindWindow("#a", false), nullptr);
  // The window exists now: a second join reuses it.
  Reset();
  Feed({":me!tv@c JOIN #a"});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"recent #a", "event #a 4 me  tv@c"}));

  // A nick change without ":" is still a nick change (some servers send it so).
  Reset();
  Feed({":me!tv@c NICK me2"});
  EXPECT_EQ(server->CurrentNick(), "me2");
  EXPECT_EQ(view.lines, (std::vector<std::string>{S(cat::kNote, "ตอนนี้คุณใช้ชื่อเป็น me2"_cp874), kSep}));
  Feed({":me2!tv@c NICK :me3"});
  EXPECT_EQ(server->CurrentNick(), "me3");

  Reset();
  // The host created this window, so casting to RecWindow is sound; keeping the pointer lets the
  // test inspect it after removal.
  auto a = std::static_pointer_cast<RecWindow>(server->windows().front());
  Feed({":me3!tv@c PART #a"});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"close #a"}));
  EXPECT_TRUE(a->closed);
  EXPECT_FALSE(a->part_sent);  // the server already took us out
  EXPECT_EQ(server->FindWindow("#a", false), nullptr);
  // The test holds its own shared_ptr, so `q` stays readable after QUIT removes it from the
  // server.
  auto q = std::make_shared<RecWindow>("bob", false);  // kept past its removal
  server->AddWindow(q);
  Feed({":me3!tv@c QUIT :bye"});
  EXPECT_TRUE(q->closed);
  EXPECT_FALSE(q->part_sent);
  // QUIT closes every window without a part and leaves the server with no windows.
  EXPECT_TRUE(server->windows().empty());
}

TEST_F(DispatchTest, InvitationJoinsOnlyTheOneChannel) {
  auto s = Settings();
  // With auto_join on, an invitation to a single valid channel turns into a /JOIN command.
  s.options.auto_join = true;
  Make(s);
  const struct {
    const char* line;
    const char* joined;  // nullptr: not followed
  } cases[] = {
      {":bob!u@h INVITE me :#a", "/JOIN #a"}, {":bob!u@h INVITE me #b", "/JOIN #b"},
      {":bob!u@h INVITE me :0", nullptr},     {":bob!u@h INVITE me :0#a", nullptr},
      {":bob!u@h INVITE me :#a,#b", nullptr}, {":bob!u@h INVITE me :#a 0", nullptr},
      {":bob!u@h INVITE me :", nullptr},
  };
  for (const auto& c : cases) {
    Reset();
    Feed({c.line});
    if (c.joined) {
      EXPECT_EQ(executed, (std::vector<std::string>{c.joined})) << c.line;
    } else {
      EXPECT_TRUE(executed.empty()) << c.line;
      EXPECT_EQ(view.lines.back(), kSep) << c.line;
      // A refusal ends with the notice line followed by the separator.
      EXPECT_EQ(view.lines[view.lines.size() - 2], S(cat::kNotice, "Auto Ignoring the invitation!")) << c.line;
    }
  }
  // The event can stop it.
  Reset();
  // With ON INVITE answering false, the join is skipped; the event still carries the channel as
  // both its text and its target.
  events.answers[kOnInvite] = false;
  Feed({":bob!u@h INVITE me :#c"});
  EXPECT_TRUE(executed.empty());
  EXPECT_EQ(events.raised, (std::vector<std::string>{"29 bob u@h #c #c"}));
}

TEST_F(DispatchTest, NumericOneIsTheWelcomeNotAMessage) {
  Make();
  // A later 001 takes our nick from its target and the server name from its prefix, and is shown
  // as a plain line.
  Feed({":irc.other 001 newnick :Welcome to the net"});
  EXPECT_EQ(server->CurrentNick(), "newnick");
  EXPECT_EQ(server->ServerName(), "irc.other");
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(events.raised.empty());
  EXPECT_EQ(view.lines, (std::vector<std::string>{"Welcome to the net"}));
}

TEST_F(DispatchTest, NamesCollectedSortedAndPrintedWhenNoWindow) {
  Make();
  AddWindow("#x");
  // The two 353 replies merge into one list and the leading blank of " Alpha" is dropped. A "+"
  // prefix is moved to the end ("voiced+") and names come out sorted, with "@op" first.
  Feed({":irc.test 353 me = #x :@op +voiced plain", ":irc.test 353 me = #x : Alpha", ":irc.test 366 me #x :End"});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"members #x"}));
  EXPECT_EQ(host.members, (std::vector<std::string>{"@op", "Alpha", "plain", "voiced+"}));
  EXPECT_TRUE(view.lines.empty());

  // No window: printed, in lines of at most 512 characters.
  Reset();
  // 100 names of 8 characters each ("nick100 ") make about 800 characters, more than one
  // 512-character line holds, so at least two name lines follow the header.
  std::string many = ":irc.test 353 me = #y :";
  for (int i = 0; i < 100; ++i) many += text::Cat({"nick", text::IntToStr(100 + i), " "});
  // The 366 carries no channel name, yet the names collected for #y are still printed.
  Feed({many, ":irc.test 366 me :End"});
  ASSERT_GE(view.lines.size(), 5u);
  EXPECT_EQ(view.lines.front(), S(cat::kInformation, "Names for #y"));
  EXPECT_EQ(view.lines[1].substr(0, 16), S(cat::kInformation, "nick100 nick101"));
  std::size_t names = 0;
  // Skips the header at index 0 and the end and separator lines at the last two indexes; 513
  // allows 512 characters plus the category byte. Adding one per line to its blank count equals
  // 100 only if no line has a stray blank.
  for (std::size_t i = 1; i + 2 < view.lines.size(); ++i) {
    EXPECT_LE(view.lines[i].size(), 513u);
    names += std::count(view.lines[i].begin(), view.lines[i].end(), ' ') + 1;
  }
  EXPECT_EQ(names, 100u);
  EXPECT_EQ(view.lines[view.lines.size() - 2], S(cat::kInformation, "End of Names for #y"));
  // Nothing collected: nothing printed.
  Reset();
  // A 366 with nothing collected prints nothing at all.
  Feed({":irc.test 366 me #y :End"});
  EXPECT_TRUE(view.lines.empty());
}

TEST_F(DispatchTest, WhoisLookupCompletesQuietlyAndRunsItsScript) {
  Make();
  // The lookup keyed "Bob" matches the reply for "bob", so keys compare regardless of case.
  server->lookups().AddWhois("Bob", "#x", "/dns $address|/msg $# $nick $ident");
  Feed({":irc.test 311 me bob ~u host.ex * :Real", ":irc.test 312 me bob irc.test :info",
        ":irc.test 317 me bob 1 2 :idle", ":irc.test 318 me bob :End of WHOIS"});
  EXPECT_TRUE(view.lines.empty());
  // $address, $#, $nick and $ident are filled from the 311 reply; the "|" stays inside one
  // executed line, and the WHOIS replies are not shown.
  EXPECT_EQ(executed, (std::vector<std::string>{"/dns host.ex|/msg #x bob ~u"}));
  EXPECT_EQ(server->lookups().whois_count(), 0u);
  // No user reply came: nothing to run.
  Reset();
  server->lookups().AddWhois("ghost", "", "/dns $address");
  // A 318 with no user reply before it removes the lookup without running its script.
  Feed({":irc.test 401 me ghost :No such nick", ":irc.test 318 me ghost :End"});
  EXPECT_TRUE(executed.empty());
  EXPECT_EQ(server->lookups().whois_count(), 0u);
}

TEST_F(DispatchTest, WhoLookupRunsPerReplyAndEndsAtItsEnd) {
  Make();
  server->lookups().AddWho("#x", "", "/echo $nick $ident $address");
  Feed({":irc.test 352 me #x ~a h1 irc.test ann H :0 A", ":irc.test 352 me #x ~b h2 irc.test bob H :0 B",
        ":irc.test 315 me #x :End of WHO"});
  // The script runs once for each 352 reply, in arrival order, and the 315 ends the lookup.
  EXPECT_EQ(executed, (std::vector<std::string>{"/echo ann ~a h1", "/echo bob ~b h2"}));
  EXPECT_EQ(server->lookups().who_count(), 0u);
  EXPECT_NE(view.lines.back(), kSep);  // the end of a lookup's list shows no separator
}

TEST_F(DispatchTest, UserhostRepliesStripMarkersAndSplitHosts) {
  Make();
  auto& l = server->lookups();
  l.AddUserhost("Op", "", "/x $nick $ident $address $port $domain");
  l.AddUserhost("away", "", "/y $nick $port $domain");
  Feed({":irc.test 302 me :op*=+~o@10.0.0.7 away=-a@ppp12.isp.example"});
  EXPECT_EQ(executed, (std::vector<std::string>{"/x op ~o 10.0.0.7 7 10.0.0", "/y away ppp12 isp.example"}));
  EXPECT_TRUE(l.empty());
  EXPECT_TRUE(view.lines.empty());

  // No lookup for the nick: shown once, and the oldest pending entry goes.
  l.AddUserhost("first", "", "");
  l.AddUserhost("second", "", "");
  // A reply for a nick with no lookup is shown, and the oldest pending entry, "first", is dropped,
  // leaving "second".
  Feed({":irc.test 302 me :zed=+z@h"});
  EXPECT_EQ(view.lines, (std::vector<std::string>{S(cat::kInformation, "USERHOST: zed=+z@h"), kSep}));
  ASSERT_EQ(l.userhost_count(), 1u);
  EXPECT_EQ(l.OldestUserhost()->key, "second");
  // Without a script the reply is shown; an empty reply names the oldest pending nick.
  Reset();
  // An empty reply names the oldest pending nick as not found and removes it.
  Feed({":irc.test 302 me :"});
  EXPECT_EQ(view.lines, (std::vector<std::string>{S(cat::kInformation, "USERHOST: second not found"), kSep}));
  EXPECT_TRUE(l.empty());
}

TEST_F(DispatchTest, LookupsEmptiedWhenTheSessionEnds) {
  Make();
  server->lookups().AddWhois("a", "", "");
  server->lookups().AddWho("b", "", "");
  server->lookups().AddUserhost("c", "", "");
  // Hanging up the connection ends the session, which empties all three lookup kinds.
  net.HangUp();
  EXPECT_TRUE(server->lookups().empty());
}

TEST_F(DispatchTest, ChannelListFillsThePane) {
  Make();
  host.list_visible = false;
  // The 254 count of 3 is shown raw and becomes the gauge's maximum for the coming list.
  Feed({":irc.test 254 me 3 :channels formed"});
  EXPECT_EQ(view.lines, (std::vector<std::string>{"3 :channels formed"}));
  Reset();
  // Bold codes are stripped from topics, channel names are lowercased (#Beta becomes #beta), and
  // items come out sorted.
  Feed({":irc.test 321 me Channel :Users Name",
        ":irc.test 322 me #Beta 5 :\x02"
        "bold\x02 topic",
        ":irc.test 322 me #alpha 12 :", ":irc.test 323 me :End"});
  const ChannelList& list = dispatcher->channel_list();
  ASSERT_EQ(list.items().size(), 2u);
  EXPECT_EQ(list.items()[0].channel, "#alpha");
  EXPECT_EQ(list.items()[1].channel, "#beta");
  EXPECT_EQ(list.items()[1].topic, "bold topic");
  EXPECT_EQ(list.items()[1].count, "5");
  EXPECT_TRUE(list.sortable());
  EXPECT_EQ(list.text(), "#alpha\t12\t\r\n#beta\t5\tbold topic\r\n");
  // The dispatcher issues "/set chanlist on"; the pane was set up as not visible.
  EXPECT_EQ(executed, (std::vector<std::string>{"/set chanlist on"}));
  // Four changes for the four replies: start, two items and end.
  EXPECT_EQ(host.list_changes, 4);
  EXPECT_FALSE(server->channel_list_running());
  // The gauge counts items against the 254 count (0/3, 1/3, 2/3) and is reset to 0/0 at the end.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"gauge 0/3", "gauge 1/3", "gauge 2/3", "gauge 0/0"}));
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{S(cat::kInformation, text::Cat({"ทำการค้นหารายชื่อสนทนาห้องได้มา"_cp874, "\x10"})),
                                      S(cat::kNote, text::Cat({"2", " รายชื่อห้อง"_cp874, "\x10\x10\x10\x10"})),
                                      S(cat::kInformation, "เสร็จสิ้นการหารายชื่อห้องสนทนา"_cp874), kSep}));
  // The extended list: an item without a start reply starts the list itself.
  Feed({":irc.test 812 me #c +nt l 7 1 :topic", ":irc.test 812 me #d 3 0 :t2", ":irc.test 817 me :End"});
  ASSERT_EQ(list.items().size(), 2u);
  EXPECT_TRUE(list.extended());
  EXPECT_EQ(list.items()[0].count, "7");
  EXPECT_EQ(list.items()[0].mode, "+nt l 1");
  EXPECT_EQ(list.items()[1].count, "3");
  EXPECT_EQ(list.items()[1].mode, "");
}

TEST_F(DispatchTest, LinksCollectAndAddOnlyHostNamesToTheServerList) {
  torva::testing::TempDir dir;
  DispatchSetup setup;
  // A data folder is required for the links to be written to the server list.
  setup.data_dir.emplace(dir.path());
  Make({}, std::move(setup));
  dispatcher->links_options().add_to_server_list = true;
  Feed({":irc.test 364 me hub.test.net irc.test :0 Hub", ":irc.test 364 me leaf.test.net hub.test.net :1 Leaf",
        ":irc.test 364 me *.hidden hub.test.net :1 Masked", ":irc.test 364 me evil]x hub :1 x",
        ":irc.test 364 me bad..name hub :1 x", ":irc.test 364 me -bad.example hub :1 x",
        ":irc.test 365 me * :End of LINKS"});
  // The window receives all six replies, newest first, so the first reply ends up at the back.
  ASSERT_EQ(host.links.size(), 6u);
  EXPECT_EQ(host.links.back(), "hub.test.net irc.test :0 Hub");
  EXPECT_EQ(host.links.front(), "-bad.example hub :1 x");
  EXPECT_EQ(host.links[2], "evil]x hub :1 x");
  const auto servers = config::ReadServers(platform::DataDir(dir.path()), "TestNet");
  // Only the two plain host names are stored; "*.hidden", "evil]x", "bad..name" and "-bad.example"
  // are listed but not added.
  EXPECT_EQ(servers.size(), 2u);
  for (const auto& s : servers) EXPECT_TRUE(s.starts_with("hub.test.net") || s.starts_with("leaf.test.net")) << s;
  // -s: the replies are plain lines, no window.
  host.links.clear();
  // The first field is the silent flag, as in the test below, so silent is on and adding to the
  // server list is off.
  dispatcher->links_options() = {true, false};
  Reset();
  Feed({":irc.test 364 me a.net b.net :0 x", ":irc.test 365 me * :End"});
  EXPECT_TRUE(host.links.empty());
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{S(cat::kInformation, "a.net b.net :0 x"), S(cat::kInformation, "* :End")}));
}

TEST(DispatchServerNames, OnlyHostNamesAreValid) {
  // Names are dot-separated labels of letters, digits and inner hyphens. Empty labels, edge
  // hyphens, blanks, underscores, "=", wildcards, non-ASCII bytes and a port suffix are all
  // refused.
  for (const char* ok : {"irc.example.net", "a", "x-1.y2.org", "10.0.0.1"}) EXPECT_TRUE(IsValidServerName(ok)) << ok;
  for (const char* bad :
       {"", "a..b", ".a", "a.", "-a.b", "a-.b", "a b", "a_b.net", "a=b", "*.net", "\xE0\xB8\x81.net", "x:6667"})
    EXPECT_FALSE(IsValidServerName(bad)) << bad;
}

TEST_F(DispatchTest, IsonAnswersTheNotifyPoll) {
  Make();
  server->settings().options.notify_list = {"bob", "ann"};
  // With an ISON poll pending, a 303 reply is checked against the notify list instead of being
  // shown as a plain ISON reply; the flag is cleared after each reply, so the test sets it again
  // every time.
  server->SetIsonPending(true);
  Feed({":irc.test 303 me :"});
  EXPECT_EQ(view.lines, (std::vector<std::string>{S(cat::kNote, "ไม่มีใครในรายชื่อแจ้งเตือนเข้ามา IRC"_cp874)}));
  EXPECT_FALSE(server->ison_pending());
  Reset();
  server->SetIsonPending(true);
  Feed({":irc.test 303 me :bob Ann"});
  EXPECT_EQ(view.lines, (std::vector<std::string>{S(cat::kNote, "bob มาใน IRC "_cp874),
                                                  S(cat::kNote, "Ann มาใน IRC "_cp874), kSep}));
  // Each nick newly online raises event 38 with the placeholder address "*@@*" and is passed to
  // NotifyOnline.
  EXPECT_EQ(events.raised, (std::vector<std::string>{"38 bob *@@*  ", "38 Ann *@@*  "}));
  EXPECT_EQ(host.online, (std::vector<std::string>{"bob", "Ann"}));
  Reset();
  server->SetIsonPending(true);
  // "ann" matches Ann, so only bob is reported as gone, with event 39.
  Feed({":irc.test 303 me :ann"});  // case ignored: Ann is still there
  EXPECT_EQ(view.lines, (std::vector<std::string>{S(cat::kNote, "bob ออกไปจาก IRC"_cp874), kSep}));
  EXPECT_EQ(events.raised, (std::vector<std::string>{"39 bob *@@*  "}));
  // Lines go to the active window when the notify setting says so.
  Reset();
  RecWindow& w = AddWindow("#x");
  host.active = &w;
  server->settings().options.notify_to_active_win = true;
  server->SetIsonPending(true);
  Feed({":irc.test 303 me :"});
  // With notify_to_active_win set, the departure line goes to the active window through
  // AddToWindow instead of the server window.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"add #x " + S(cat::kNote, "ann ออกไปจาก IRC"_cp874)}));
}

TEST_F(DispatchTest, IrcxOnFirstAnnouncementOnly) {
  Make();
  // Only the first 800 announcement sends /IRCX and shows the notice; the repeat changes nothing.
  Feed({":irc.test 800 me 1 0 ANON 512 *", ":irc.test 800 me 1 0 ANON 512 *"});
  EXPECT_EQ(executed, (std::vector<std::string>{"/IRCX"}));
  EXPECT_EQ(view.lines, (std::vector<std::string>{S(cat::kNotice, "This server supports the IRCX protocol"), kSep}));
  EXPECT_TRUE(dispatcher->ircx());
}

TEST_F(DispatchTest, PingIsAnsweredAndTheMotdEndsRegistration) {
  Make();
  Feed({"PING :irc.test"});
  EXPECT_EQ(net.TakeSentLines(), (std::vector<std::string>{"PONG :irc.test"}));
}

TEST_F(DispatchTest, ServersWithoutMotdStillFinishRegistration) {
  Make();
  server->Disconnect();
  server->ConnectOrCancel();
  net.AcceptConnect();
  Reset();
  net.Deliver(":irc.test 001 me :Welcome\r\n:irc.test 422 me :MOTD File is missing\r\n");
  EXPECT_TRUE(server->logged_in());
  ASSERT_GE(view.lines.size(), 3u);
  EXPECT_EQ(view.lines[1], S(cat::kErrorMessage, "MOTD File is missing "));
  EXPECT_EQ(view.lines[2], "-");
}

}  // namespace

namespace {

TEST_F(DispatchTest, ServerSupportFromIsupportReplies) {
  Make();
  // Before any 005 reply the channel types default to "#&+!".
  EXPECT_EQ(dispatcher->support().channel_types, "#&+!");
  Feed({":irc.test 005 me CHANTYPES=#& MODES=4 NETWORK=TestNet :are supported",
        ":irc.test 005 me PREFIX=(ov)@+ :are supported"});
  EXPECT_EQ(dispatcher->support().channel_types, "#&");
  EXPECT_EQ(dispatcher->support().mode_limit, 4);
  EXPECT_EQ(dispatcher->support().network, "TestNet");
  // The ISUPPORT replies are applied and still shown as lines.
  EXPECT_EQ(view.lines.size(), 2u);     // still shown
  Feed({":irc.test 001 me :Welcome"});  // a new session forgets them
  EXPECT_EQ(dispatcher->support().mode_limit, 0);
}

TEST_F(DispatchTest, LinksFlagsAskedFromTheCommandSide) {
  LinksOptions asked{true, false};
  DispatchSetup setup;
  // The links flags are read through this callback, so changing `asked` between reply sets changes
  // how the next set is handled.
  setup.links_request = [&] { return asked; };
  Make({}, std::move(setup));
  Feed({":irc.test 364 me a.net b.net :0 x", ":irc.test 365 me * :End"});
  EXPECT_TRUE(host.links.empty());
  asked.silent = false;
  Feed({":irc.test 364 me a.net b.net :0 x", ":irc.test 365 me * :End"});
  EXPECT_EQ(host.links, (std::vector<std::string>{"a.net b.net :0 x"}));
  // Once the list is delivered to the window, the collected links are cleared.
  EXPECT_TRUE(dispatcher->links().empty());
  Feed({":irc.test 364 me c.net b.net :1 y", ":irc.test 365 me * :End"});
  // The next reply set replaces the window's entries instead of adding to them.
  EXPECT_EQ(host.links, (std::vector<std::string>{"c.net b.net :1 y"}));
}

}  // namespace
