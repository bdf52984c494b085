// Playing a text file into a conversation window: /PLAYFILE and its controls, timed on the
// virtual clock, with the protocol lines that reach the wire.
#include "windows/play_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "windows/member_actions_fixture.h"

using namespace torva;
using namespace torva::windows;
using namespace torva::windows::testing;

namespace {

using Lines = std::vector<std::string>;

class PlayFileTest : public CommandFixture {
 protected:
  // Writes `bytes` to a file in the temporary folder; its path.
  std::string File(const std::string& name, const std::string& bytes) {
    // Write puts the bytes under the temporary folder and file(name) gives the full path, which is
    // what /playfile is then typed with.
    dir.Write(name, bytes);
    return dir.file(name);
  }
  // A null source runs the line in the server window, as the /playpause at the start of the pause
  // test relies on.
  void Run(irc::SessionWindow* source, const std::string& line) { processor().ExecuteLine(source, line); }
  PlayQueue* PlayOf(const std::string& window) {
    // The lookup passes false so that it never makes the window. dynamic_cast gives null for a
    // window that is not a MessageWindow, and then no play queue is reported.
    auto* w = dynamic_cast<MessageWindow*>(server->FindWindow(window, false));
    return w ? commands->FindPlay(*w) : nullptr;
  }

  // Descriptors this process has open.
  static std::size_t OpenFiles() {
    std::size_t n = 0;
    // The directory iterator's own descriptor is in /proc/self/fd while it walks it, so only the
    // difference between two counts means anything. The tests compare counts and never read one
    // alone.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  }

  // Holds every file written through File for the life of each test.
  torva::testing::TempDir dir;
};

TEST_F(PlayFileTest, ShortIntervalsSendEveryLineAtOnceKeepingTheLinesAsWritten) {
  // Empty lines are skipped; a CR before the line feed goes; leading colons and spaces stay.
  const std::string file = File("a.txt", "one\n\n\r\ntwo\r\n:three: x\n  four\nfive");
  // All three delays play the whole file at once, with no clock advance, so one tiny, zero and
  // negative delay all fall into the same case.
  for (const std::string delay : {"1", "0", "-7"}) {
    SCOPED_TRACE("delay " + delay);
    // Each turn replays the same file. Sent() returns only what went out since its last call, so
    // each turn sees only its own lines.
    Run(nullptr, "/playfile bob " + file + " " + delay);
    // Traced: "\n\r\n" gives two empty lines and both are dropped. "two\r\n" loses its CR.
    // ":three: x" gets an extra colon after the trailing-parameter colon, so the leading colon
    // survives the protocol. The final "five" has no newline and is still sent.
    EXPECT_EQ(Sent(), (Lines{"PRIVMSG bob :one", "PRIVMSG bob :two", "PRIVMSG bob ::three: x", "PRIVMSG bob :  four",
                             "PRIVMSG bob :five"}));
    ASSERT_NE(PlayOf("bob"), nullptr);
    // After an immediate play the queue object stays, but it is neither playing nor holding the
    // file open.
    EXPECT_FALSE(PlayOf("bob")->playing());
    EXPECT_FALSE(PlayOf("bob")->reader().is_open());
  }
  // The private window was opened once and shows what was sent.
  EXPECT_EQ(server->windows().size(), 1u);
  ASSERT_FALSE(views["bob"].lines.empty());
  // The window echoes the first line sent under the user's own nick.
  EXPECT_EQ(views["bob"].lines.front(), Line(20, "<me> one"));
}

TEST_F(PlayFileTest, TimedPlaySendsOneLinePerTickAndStopsAtTheEnd) {
  struct Case {
    std::string flags, word;
  };
  const std::string file = File("b.txt", "first line\n\nsecond\nthird\n");
  // Either -N or -n turns every line into a NOTICE. With no flag the lines go as PRIVMSG.
  for (const Case& c : {Case{"", "PRIVMSG"}, Case{"-N ", "NOTICE"}, Case{"-n ", "NOTICE"}}) {
    SCOPED_TRACE(c.flags);
    Run(nullptr, "/playfile bob " + c.flags + file + " 250");
    PlayQueue* play = PlayOf("bob");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->interval_ms(), 250);
    EXPECT_TRUE(play->playing());
    // The first line also waits one full interval: nothing at 249 ms, and it goes at 250.
    loop.Advance(249);
    EXPECT_TRUE(net.sent.empty());
    loop.Advance(1);
    // net.sent holds the raw wire bytes with CRLF. It is cleared by hand because it was read
    // directly and not through Sent().
    EXPECT_EQ(net.sent, c.word + " bob :first line\r\n");
    net.sent.clear();
    loop.Advance(250);
    EXPECT_EQ(Sent(), (Lines{c.word + " bob :second"}));
    loop.Advance(250);
    EXPECT_EQ(Sent(), (Lines{c.word + " bob :third"}));
    // The trailing newline adds no empty fourth line. The queue stops and closes the file as soon
    // as the last line goes.
    EXPECT_FALSE(play->playing());
    EXPECT_FALSE(play->reader().is_open());
    // A finished play never restarts, however long the clock runs.
    loop.Advance(1000);
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(PlayFileTest, EmptyOrUnreadableDelayMeansOneSecond) {
  const std::string file = File("c.txt", "x\ny\n");
  for (const std::string delay : {"", "soon"}) {
    SCOPED_TRACE("delay '" + delay + "'");
    // For the empty case nothing at all follows the file name.
    Run(nullptr, "/playfile bob " + file + (delay.empty() ? "" : " " + delay));
    ASSERT_NE(PlayOf("bob"), nullptr);
    EXPECT_EQ(PlayOf("bob")->interval_ms(), 1000);
    // One second per line: nothing at 999 ms, and both lines by 2000 ms.
    loop.Advance(999);
    EXPECT_TRUE(Sent().empty());
    loop.Advance(1001);
    EXPECT_EQ(Sent(), (Lines{"PRIVMSG bob :x", "PRIVMSG bob :y"}));
  }
}

TEST_F(PlayFileTest, PauseResumeAndStopActOnTheSourceWindowOnly) {
  const std::string file = File("d.txt", "1\n2\n3\n4\n");
  Run(nullptr, "/playfile bob " + file + " 100");
  irc::SessionWindow* bob = server->FindWindow("bob", false);
  ASSERT_NE(bob, nullptr);
  loop.Advance(100);
  EXPECT_EQ(Sent(), (Lines{"PRIVMSG bob :1"}));

  // Pausing in the server window must leave bob's play untouched.
  Run(nullptr, "/playpause");  // the server window has nothing playing
  Run(bob, "/playpause");
  // Paused is its own state: paused() is true while playing() is false.
  EXPECT_TRUE(PlayOf("bob")->paused());
  EXPECT_FALSE(PlayOf("bob")->playing());
  loop.Advance(1000);
  EXPECT_TRUE(Sent().empty());

  // Resuming waits a full interval again before the next line.
  Run(bob, "/playresume");
  loop.Advance(100);
  EXPECT_EQ(Sent(), (Lines{"PRIVMSG bob :2"}));

  Run(bob, "/playstop");
  // Stop drops the pending line and closes the file, so a later /playresume finds nothing to send.
  EXPECT_FALSE(PlayOf("bob")->has_line());
  EXPECT_FALSE(PlayOf("bob")->reader().is_open());
  Run(bob, "/playresume");  // nothing remains
  loop.Advance(1000);
  EXPECT_TRUE(Sent().empty());
  // Neither the stray pause nor the empty resume writes anything to the server window.
  EXPECT_TRUE(server_view.lines.empty());
}

TEST_F(PlayFileTest, NewPlayReplacesTheRunningOne) {
  Run(nullptr, "/playfile bob " + File("old.txt", "old 1\nold 2\nold 3\n") + " 100");
  loop.Advance(100);
  // Traced: "old 1" goes at 100 ms, and the new play replaces the old one at that moment, so "old
  // 2" never goes. "new 1" follows at 400 ms and "new 2" at 700 ms.
  Run(nullptr, "/playfile bob " + File("new.txt", "new 1\nnew 2\n") + " 300");
  loop.Advance(1000);
  EXPECT_EQ(Sent(), (Lines{"PRIVMSG bob :old 1", "PRIVMSG bob :new 1", "PRIVMSG bob :new 2"}));
}

TEST_F(PlayFileTest, TicksAreSkippedWhileTheSendQueueHoldsLinesBack) {
  // These settings make the send queue pace lines, and ApplySettings hands the changed options to
  // the server.
  options().enable_flood_control = true;
  options().flood_delay_rate = 900;
  options().flood_limit = 4;
  server->ApplySettings();
  // HOLD is queued instead of sent, which leaves exactly one line waiting.
  Run(nullptr, "/quote HOLD");
  ASSERT_EQ(server->send_queue().size(), 1u);

  Run(nullptr, "/playfile bob " + File("e.txt", "a\nb\nc\n") + " 250");
  // Three ticks pass while HOLD waits: nothing of the file joins it.
  loop.Advance(800);
  EXPECT_EQ(server->send_queue().size(), 1u);
  EXPECT_TRUE(Sent().empty());
  // The pacing tick at 900 sends HOLD; the play tick at 1000 queues "a", which then
  // holds back the next ticks in turn.
  for (int t = 800; t < 3000; t += 50) {
    loop.Advance(50);
    ASSERT_LE(server->send_queue().size(), 1u) << "at " << t + 50;
  }
  // By 3000 ms only "a" and "b" have got out, and "c" follows within the next second.
  EXPECT_EQ(Sent(), (Lines{"HOLD", "PRIVMSG bob :a", "PRIVMSG bob :b"}));
  loop.Advance(1000);
  EXPECT_EQ(Sent(), (Lines{"PRIVMSG bob :c"}));
}

TEST_F(PlayFileTest, FilesThatCannotBeReadReportTheirErrorNumber) {
  struct Case {
    std::string file;
    int error;
  };
  // Opening a folder as the file must fail with EISDIR, and a missing path with ENOENT.
  std::filesystem::create_directory(dir.path() / "sub");
  for (const Case& c : {Case{dir.file("missing.txt"), ENOENT}, Case{dir.file("sub"), EISDIR}}) {
    SCOPED_TRACE(c.file);
    server_view.lines.clear();
    Run(nullptr, "/playfile bob " + c.file + " 250");
    // The error number appears in decimal after " : ". The 15 is the category the fixture's Line
    // helper takes.
    EXPECT_EQ(server_view.lines, (Lines{Line(15, "Error reading file " + c.file + " : " + std::to_string(c.error))}));
    loop.Advance(1000);
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(PlayFileTest, TargetsThatCannotBePlayedTo) {
  const std::string file = File("f.txt", "x\n");
  struct Case {
    std::string typed;
    Lines shown;
  };
  // Naming the server itself as target is refused, followed by a separator line. Asking for -d to
  // a nick with no DCC connection is refused with no separator.
  for (const Case& c : {Case{"/playfile irc.test " + file, {Line(15, "Can not playfile to the server"), "-"}},
                        Case{"/playfile bob -d " + file, {Line(15, "No DCC connection created for bob")}}}) {
    SCOPED_TRACE(c.typed);
    server_view.lines.clear();
    Run(nullptr, c.typed);
    EXPECT_EQ(server_view.lines, c.shown);
    // Neither refusal opens a window.
    EXPECT_TRUE(server->windows().empty());
    loop.Advance(2000);
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(PlayFileTest, ClosingTheWindowOrEndingTheSessionStopsThePlay) {
  const std::string file = File("g.txt", "1\n2\n3\n4\n");
  // The window closes (and is freed) between two ticks.
  Run(nullptr, "/playfile bob " + file + " 100");
  loop.Advance(100);
  EXPECT_EQ(Sent(), (Lines{"PRIVMSG bob :1"}));
  {
    // The copy of the window's pointer lives only inside this block, so the test holds nothing
    // that keeps the window alive once it closes.
    auto bob = server->windows().front();
    bob->Close();
  }
  ASSERT_TRUE(server->windows().empty());
  // With the window gone, the play's pending ticks send nothing more.
  loop.Advance(1000);
  EXPECT_TRUE(Sent().empty());

  // A paused play whose window closes lets go of its file at the next tick.
  const auto open_files = OpenFiles();
  Run(nullptr, "/playfile dave " + file + " 100");
  Run(server->FindWindow("dave", false), "/playpause");
  EXPECT_EQ(OpenFiles(), open_files + 1);
  server->windows().front()->Close();
  // The file is released on the next tick and not by the close itself, hence the 100 ms advance
  // before counting.
  loop.Advance(100);
  EXPECT_EQ(OpenFiles(), open_files);
  EXPECT_TRUE(Sent().empty());

  // The session ends: nothing more is sent or shown, not even once reconnected.
  Run(nullptr, "/playfile carol " + file + " 100");
  loop.Advance(100);
  EXPECT_EQ(Sent(), (Lines{"PRIVMSG carol :1"}));
  server_view.lines.clear();
  // The lines are cleared both before and after the disconnect, so whatever the disconnect shows
  // is ignored and only output from the play's tick would be caught.
  server->Disconnect();
  server_view.lines.clear();
  loop.Advance(100);
  // carol's window still exists after the disconnect, but its play has stopped and let go of the
  // file.
  EXPECT_FALSE(PlayOf("carol")->playing());
  EXPECT_FALSE(PlayOf("carol")->reader().is_open());
  EXPECT_TRUE(server_view.lines.empty());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(PlayFileTest, ALargeFileIsReadAsItPlays) {
  std::string big;
  // Far more than one buffer of text, so reading it whole would show in bytes_read.
  for (int i = 0; i < 100000; ++i) big += "line number " + std::to_string(i) + "\n";
  Run(nullptr, "/playfile bob " + File("big.txt", big) + " 250");
  loop.Advance(250);
  EXPECT_EQ(Sent(), (Lines{"PRIVMSG bob :line number 0"}));
  const PlayQueue* play = PlayOf("bob");
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(play->has_line());
  // After the first line, no more than one buffer has been read, so the file is read as it plays.
  EXPECT_LE(play->reader().bytes_read(), PlayFileReader::kBufferSize);
  loop.Advance(250);
  EXPECT_EQ(Sent(), (Lines{"PRIVMSG bob :line number 1"}));
}

TEST(PlayFileReader, LongLinesAreCutAndTheirRestSkipped) {
  torva::testing::TempDir dir;
  // A line many buffers long, then lines around the limit (with and without CR).
  const std::string huge(5 * PlayFileReader::kBufferSize + 17, 'x');
  const std::string limit(10, 'y');
  // limit is exactly 10 characters and is kept whole. limit+"z" is 11 and is cut back to 10. The
  // CR is dropped in both cases, and "tail" has no newline.
  dir.Write("long.txt", huge + "\nnext\n" + limit + "\r\n" + limit + "z\r\n" + "tail");
  // The argument is the longest line, in characters, the reader hands out.
  PlayFileReader reader(10);
  ASSERT_TRUE(reader.Open(dir.file("long.txt")));
  std::string line;
  Lines got;
  while (reader.NextLine(line)) {
    EXPECT_LE(line.size(), 10u);
    got.push_back(line);
  }
  EXPECT_EQ(reader.error(), 0);
  // The huge line gives ten x's. Its rest is skipped and never comes back as further lines.
  EXPECT_EQ(got, (Lines{std::string(10, 'x'), "next", limit, limit, "tail"}));
  // The bound on capacity shows the string never grew to hold the long line.
  EXPECT_LE(line.capacity(), 64u);  // nothing past the limit was ever held
}

TEST_F(PlayFileTest, DccChatLinesGoAtOnceOverTheChatAsText) {
  auto chat = commands->Make(WindowKind::kDccChat, "bob");
  InputLine input(*chat, processor());
  Lines chat_sent;
  // Lines for the chat go through this hook, and returning true reports that the send worked.
  input.dcc_send = [&](std::string_view l) {
    chat_sent.emplace_back(l);
    return true;
  };
  commands->RegisterInputLine(*chat, input);
  // -D ignores the 5000 ms delay and sends everything at once. The empty line is dropped, and
  // "/quit bye" goes as plain text instead of being run.
  Run(nullptr, "/playfile bob -D " + File("h.txt", "hello\n\n/quit bye\n") + " 5000");
  EXPECT_EQ(chat_sent, (Lines{"hello", "/quit bye"}));
  EXPECT_TRUE(Sent().empty());  // nothing ran as a command, nothing went to the server
  EXPECT_TRUE(server->logged_in());
  // Unregistered before input leaves scope, so the command layer keeps no reference to it.
  commands->UnregisterInputLine(*chat);
}

}  // namespace
