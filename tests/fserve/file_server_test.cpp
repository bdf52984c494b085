// A file server session driven over loopback by a scripted user.

#include <gmock/gmock.h>

#include <chrono>
#include <ctime>

#include "irc/line_assembler.h"
#include "text/byte_string.h"

#include "fserve/fserve_fixture.h"
#include "irc/event_ids.h"
#include "text/cp874.h"

namespace torva::fserve {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace text::literals;
namespace fs = std::filesystem;

std::string Ev(int id, const std::string& rest) { return std::to_string(id) + " " + rest; }

// Opening the server writes six lines to the view in a fixed order; no fserver.txt was written
// into the data folder, so the sign-on load fails and is logged with its full path.
TEST_F(FileServerTest, OpeningLogsTheListenerAndAMissingSignOnFile) {
  ASSERT_TRUE(server_->Open());
  // Connect() dials server_->port(), so the listener must report a real port once Open() succeeds.
  EXPECT_NE(server_->port(), 0);
  // The leading control byte is part of each expected line; status lines and the sign-on error
  // begin with different bytes. "stamp" comes from the fixture's date_time.
  EXPECT_EQ(view_.lines.at(0),
            "\x01"
            "File server opened on stamp");
  EXPECT_EQ(view_.lines.at(1),
            "\x01"
            "Max. connections: 16 Hold queue: 5");
  EXPECT_EQ(view_.lines.at(2),
            "\x0f"
            "Unable to load MOTD [" +
                (data_.path() / "fserver.txt").string() + "]");
  EXPECT_EQ(view_.lines.at(3), "-");
  EXPECT_EQ(view_.lines.at(4),
            "\x01"
            "IP: 0.0.0.0 Listening on Port: " +
                std::to_string(server_->port()));
  EXPECT_EQ(view_.lines.at(5),
            "\x01"
            "Online & waiting connections...");
  // Shutdown both logs the close and leaves open() false.
  server_->Shutdown();
  EXPECT_TRUE(
      view_.Saw("\x01"
                "File server closed on stamp"));
  EXPECT_FALSE(server_->open());
}

// Only the first word of the typed line is taken as the nick, and it is matched without regard to
// case: "Ann" was invited and "ANN and more words" logs in. The sign-on text then uses the
// lower-case form "ann".
TEST_F(FileServerTest, OnlyAnInvitedNickLogsInAndGetsTheSignOnText) {
  WriteData("fserver.txt", "Welcome $1\r\n/notice $1 hello\r\nEnjoy\r\n");
  OpenAndInvite();
  Connect();
  received_.clear();
  // A nick with no invitation only brings back the prompt. No user is added, and the connection
  // stays open.
  Send("mallory");
  ASSERT_TRUE(WaitFor("Before proceeding you must enter your IRC Nickname \r\n"));
  EXPECT_TRUE(server_->users().empty());

  received_.clear();
  Send("ANN and more words");
  ASSERT_TRUE(WaitFor("Current directory is \x05" + Shown() + "/\x05\r\n"));
  // The "/notice $1 hello" line never reaches the user. After $1 is expanded it goes to
  // Host::RunCommand, while the other sign-on lines are sent in order, followed by the directory
  // line.
  EXPECT_EQ(received_, "Welcome ann\r\nEnjoy\r\nCurrent directory is \x05" + Shown() + "/\x05\r\n");
  EXPECT_THAT(host_.commands, ::testing::ElementsAre("/notice ann hello"));
  EXPECT_TRUE(
      view_.Saw("\x01"
                "Received connection from 127.0.0.1"));
  EXPECT_TRUE(
      view_.Saw("\x01"
                "ann (127.0.0.1) has logged in."));
  ASSERT_EQ(server_->users().size(), 1u);
  EXPECT_EQ(server_->users()[0]->irc_address, "*@127.0.0.1");
  // Logging in uses up the invitation.
  EXPECT_TRUE(server_->invitations().empty());
  // The login event has empty text, hence the trailing space in "nick address text".
  EXPECT_THAT(host_.events, ::testing::Contains(Ev(irc::kOnFservLogin, "ann *@127.0.0.1 ")));

  // Every later line is the user's text first.
  received_.clear();
  Send("frob it");
  ASSERT_TRUE(WaitFor("*** Unimplemented command ** [frob]\r\n"));
  // Each line after login raises kOnFservText with the whole line. Only the first word appears in
  // brackets in the reply, so "frob it" is answered with "[frob]".
  EXPECT_THAT(host_.events, ::testing::Contains(Ev(irc::kOnFservText, "ann *@127.0.0.1 frob it")));
  EXPECT_THAT(Ask("put x", "]\r\n"), "*** Unimplemented command ** [put]\r\n");
  EXPECT_THAT(Ask("MOTD", "]\r\n"), "*** Unimplemented command ** [MOTD]\r\n");

  received_.clear();
  // "bye" makes the server close the connection and log it. The user list is empty again
  // afterwards.
  Send("bye");
  ASSERT_TRUE(WaitClosed());
  EXPECT_TRUE(
      view_.Saw("\x01"
                "Connection closed for ann"));
  EXPECT_TRUE(server_->users().empty());
}

TEST_F(FileServerTest, EventsCanHoldBackTheSignOnTextAndTheUsersLines) {
  WriteData("fserver.txt", "Welcome\r\n");
  // RecordingHost::RaiseEvent returns false for these ids, which holds back what follows each
  // event.
  host_.cancel[irc::kOnFservLogin] = true;
  host_.cancel[irc::kOnFservText] = true;
  OpenAndInvite();
  Connect();
  received_.clear();
  Send("ann");
  ASSERT_TRUE(WaitFor("Current directory is"));
  // A cancelled login event holds back the sign-on text, but the directory line is still sent.
  EXPECT_THAT(received_, Not(HasSubstr("Welcome")));
  received_.clear();
  Send("frob");
  Send("frob");
  // Nothing answers held-back lines; a line the event lets through still does.
  ASSERT_TRUE(Run([&] { return host_.events.size() >= 3; }));
  host_.cancel[irc::kOnFservText] = false;
  Send("frob2");
  ASSERT_TRUE(WaitFor("[frob2]\r\n"));
  // Only the frob2 answer arrived after the clear, which shows the two held-back lines produced
  // nothing.
  EXPECT_EQ(received_, "*** Unimplemented command ** [frob2]\r\n");
}

TEST_F(FileServerTest, AFailedSignOnExpansionIsLogged) {
  WriteData("fserver.txt", "Welcome\r\n");
  // ExpandSignon now returns false. The login still completes, because Login() waits for the
  // directory line, and the failure is only logged.
  host_.expansion_works = false;
  Login();
  EXPECT_TRUE(
      view_.Saw("\x0f"
                "Error in MOTD"));
}

TEST_F(FileServerTest, ListsAFolderInBothFormats) {
  WriteFile(home() / "a.txt", "12345");
  WriteFile(home() / "b.bin", std::string(1234, 'x'));
  WriteFile(home() / ".hidden", "x");
  fs::create_directories(home() / "music");
  // tm_year counts from 1900 and tm_mon from 0, so this is local 2020-01-02 15:04:05. tm_isdst of
  // -1 lets mktime decide daylight saving.
  std::tm stamp{};
  stamp.tm_year = 120;
  stamp.tm_mon = 0;
  stamp.tm_mday = 2;
  stamp.tm_hour = 15;
  stamp.tm_min = 4;
  stamp.tm_sec = 5;
  stamp.tm_isdst = -1;
  fs::last_write_time(home() / "a.txt",
                      std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&stamp))));
  Login();

  const std::string list = Ask("dir");
  const auto lines = text::SplitLines(list);
  // Six lines are expected: the header, three entries (a.txt, b.bin and music; .hidden is not one
  // of them), the count line and a lone space line.
  ASSERT_EQ(lines.size(), 6u) << list;
  EXPECT_EQ(lines[0], "Directory of " + Shown() + "/*.*");
  const std::vector<std::string> entries(lines.begin() + 1, lines.begin() + 4);
  const auto starting = [&](const std::string& prefix) {
    for (const auto& e : entries)
      if (e.rfind(prefix, 0) == 0) return e;
    return std::string();
  };
  // "mm/dd/yyyy hh:mm am ", local time: hours and minutes (not seconds).
  EXPECT_EQ(starting("a.txt"), "a.txt                       5 01/02/2020 03:04 pm ");
  EXPECT_EQ(starting("b.bin").substr(0, 30), "b.bin                    1234 ");
  EXPECT_EQ(starting("music").substr(0, 30), "music                   <DIR> ");
  EXPECT_EQ(lines[4], "End of list... 5 files.");
  EXPECT_EQ(lines[5], " ");

  // The command word and the switch are accepted in upper case.
  const std::string wide = Ask("DIR -w");
  const auto wlines = text::SplitLines(wide);
  ASSERT_EQ(wlines.size(), 4u) << wide;
  // Three items of 16 columns are sent together once the line is full or the list ends.
  EXPECT_EQ(wlines[1].size(), 48u);
  // In the wide format, folders are shown inside angle brackets and each item is padded to 16
  // columns.
  EXPECT_THAT(wlines[1], HasSubstr("<music>         "));
  EXPECT_THAT(wlines[1], HasSubstr("a.txt           "));
  EXPECT_EQ(wlines[2], "End of list... 5 files.");

  // An unknown switch is named, and the list still comes; a pattern narrows it.
  const std::string narrowed = Ask("dir -x *.TXT");
  EXPECT_THAT(narrowed, HasSubstr("Unknown parameter: x\r\n"));
  EXPECT_THAT(narrowed, HasSubstr("Directory of " + Shown() + "/*.TXT\r\n"));
  EXPECT_THAT(narrowed, HasSubstr("a.txt "));
  EXPECT_THAT(narrowed, Not(HasSubstr("b.bin")));
  EXPECT_THAT(narrowed, HasSubstr("End of list... 1 files.\r\n"));
  // A folder named outright lists what is in it.
  WriteFile(home() / "music" / "song.mp3", "la");
  const std::string sub = Ask("dir music");
  EXPECT_THAT(sub, HasSubstr("Directory of " + Shown("music") + "/*.*\r\n"));
  EXPECT_THAT(sub, HasSubstr("song.mp3 "));
  // Each command a logged-in user types is echoed to the view as "nick: line".
  EXPECT_TRUE(
      view_.Saw("\x10"
                "ann: dir -x *.TXT"));
}

TEST_F(FileServerTest, ChangesFolderWithinTheHomeFolder) {
  fs::create_directories(home() / "music" / "old");
  Login();
  // Every successful cd reply ends with the lone-space line that Ask waits for.
  EXPECT_EQ(Ask("cd music"), "Current directory is now \x05" + Shown("music") + "/\x05\r\n \r\n");
  EXPECT_EQ(Ask("CHDIR old"), "Current directory is now \x05" + Shown("music/old") + "/\x05\r\n \r\n");
  EXPECT_EQ(Ask("cd .."), "Current directory is now \x05" + Shown("music") + "/\x05\r\n \r\n");
  // A lone backslash goes back to the home folder itself. A full path inside home, as on the next
  // line, is also accepted.
  EXPECT_EQ(Ask("cd \\"), "Current directory is now \x05" + Shown() + "/\x05\r\n \r\n");
  EXPECT_EQ(Ask("cd " + Shown("music")), "Current directory is now \x05" + Shown("music") + "/\x05\r\n \r\n");
  // A missing folder is reported with the full path it would have had under the current folder,
  // and the same text is raised as kOnFservUserErr.
  EXPECT_EQ(Ask("cd nowhere", "\r\n"), "Invalid directory " + Shown("music/nowhere") + "\r\n");
  EXPECT_THAT(host_.events, ::testing::Contains(Ev(irc::kOnFservUserErr,
                                                   "ann *@127.0.0.1 Invalid directory " + Shown("music/nowhere"))));
  // An error the event holds back is not sent.
  host_.cancel[irc::kOnFservUserErr] = true;
  received_.clear();
  Send("cd nowhere");
  Send("cd \\");
  ASSERT_TRUE(WaitFor(" \r\n"));
  // Only the "cd \" answer arrived, which shows the held-back error sent nothing. The command is
  // still logged.
  EXPECT_EQ(received_, "Current directory is now \x05" + Shown() + "/\x05\r\n \r\n");
  EXPECT_TRUE(
      view_.Saw("\x10"
                "ann: cd nowhere"));
}

// Every way out of the home folder is refused, whatever the command.
TEST_F(FileServerTest, NoNameLeadsOutOfTheHomeFolder) {
  fs::create_directories(home() / "music");
  WriteFile(data_.path() / "secret.txt", "secret");
  // "publicity" starts with the same letters as the home folder "public". A check that only
  // compared string prefixes would let outside + "/publicity/x.txt" through.
  fs::create_directories(data_.path() / "publicity");
  WriteFile(data_.path() / "publicity" / "x.txt", "x");
  // Both links lie inside home by name but point outside it, one at the data folder and one at
  // secret.txt.
  fs::create_symlink(data_.path(), home() / "out");
  fs::create_symlink(data_.path() / "secret.txt", home() / "secret.txt");
  Login();
  const std::string outside = data_.path().string();
  const std::vector<std::string> names = {
      "..",
      "../secret.txt",
      "music/../../secret.txt",
      "music\\..\\..\\secret.txt",
      "\\..\\secret.txt",
      outside + "/secret.txt",
      Shown() + "/../secret.txt",
      outside + "/publicity/x.txt",
      "/etc/passwd",
      "c:\\",
      "C:secret.txt",
      "out/secret.txt",
      "secret.txt",
      std::string("a\x01") + "b",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A name that stays inside on paper is shown as the full path it stands for.
    const bool on_paper_inside = name == "out/secret.txt" || name == "secret.txt";
    EXPECT_EQ(Ask("cd " + name, "\r\n"),
              "You do not have permission to use " + (on_paper_inside ? Shown(name) : name) + "\r\n");
    EXPECT_EQ(Ask("get " + name, "\r\n"), "You do not have permission to access " + name + "\r\n");
    EXPECT_EQ(Ask("read " + name, "\r\n"), "You do not have permission to access " + name + "\r\n");
  }
  // Listings and searches of a place outside, and through the link to one.
  std::string outside_backslashed = outside;
  // The same outside path is also tried with backslash separators.
  std::replace(outside_backslashed.begin(), outside_backslashed.end(), '/', '\\');
  for (const std::string& name : {std::string("../*.*"), outside_backslashed + "\\*.txt", std::string("out/*.*"),
                                  std::string("music/../../*.*"), std::string("c:\\*.*")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Ask("dir " + name, "\r\n"), "You do not have permission to use " + name + "\r\n");
    EXPECT_EQ(Ask("whereis " + name, "\r\n"), "You do not have permission to use " + name + "\r\n");
  }
  EXPECT_EQ(Ask("dir out", "\r\n"), "You do not have permission to use out\r\n");
  // A search does not wander through the link either.
  const std::string found = Ask("whereis secret*", "files.\r\n");
  EXPECT_THAT(found, Not(HasSubstr(outside + "/secret.txt")));
  // bob's side of the transfer pair recorded nothing sent while all these commands were refused.
  EXPECT_THAT(pair_.bob_host.sent, ::testing::IsEmpty());
}

TEST_F(FileServerTest, ReadsTextFilesOnly) {
  // The lines end in CR LF, LF and LF. The third has 11 + 400 = 411 bytes of text before its
  // ending.
  WriteFile(home() / "notes.TXT", "first line\r\nsecond line\nthird line " + std::string(400, 'z') + "\n");
  WriteFile(home() / "song.mp3", "la");
  Login();
  const std::string text = Ask("read notes.TXT", "zz\r\n");
  const auto lines = text::SplitLines(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "first line");
  EXPECT_EQ(lines[1], "second line");
  // A reply is at most 255 bytes with its CR LF.
  EXPECT_EQ(lines[2].size(), 253u);
  // Only .txt files may be read, and the extension is compared without regard to case, as
  // notes.TXT shows.
  EXPECT_EQ(Ask("read song.mp3", "\r\n"), "ERROR: READ can only be used with text (.txt) files.\r\n");
  EXPECT_EQ(Ask("read gone.txt", "\r\n"), "File not found: " + Shown("gone.txt") + "\r\n");
  EXPECT_TRUE(
      view_.Saw("\x10"
                "ann: read notes.TXT"));
}

TEST_F(FileServerTest, SearchesDepthFirstWithItsSwitches) {
  WriteFile(home() / "top.txt", "t");
  WriteFile(home() / "a" / "one.txt", "1");
  WriteFile(home() / "a" / "deep" / "two.txt", "2");
  WriteFile(home() / "a" / "deep" / "skip.bin", "2");
  Login();
  const std::string all = Ask("whereis *.txt", "files.\r\n \r\n");
  // Files of a folder before its subfolders; each folder's block ends with "-".
  const std::string expected_tail = "Searching: " + Shown("a") + "\r\nFound: " + Shown("a/one.txt") +
                                    "\r\n-\r\nSearching: " + Shown("a/deep") + "\r\nFound: " + Shown("a/deep/two.txt") +
                                    "\r\n-\r\nEnd of list... 3 files.\r\n \r\n";
  EXPECT_EQ(all, "Searching: " + Shown() + "\r\nFound: " + Shown("top.txt") + "\r\n-\r\n" + expected_tail);

  // With -QS the reply holds only top.txt and no "Searching:" or "-" lines. Switches are accepted
  // in upper case.
  EXPECT_EQ(Ask("whereis -QS *.txt", "files.\r\n \r\n"),
            "Found: " + Shown("top.txt") + "\r\nEnd of list... 1 files.\r\n \r\n");
  // Switches may also come after the pattern.
  EXPECT_EQ(Ask("whereis two.txt -fq", "files.\r\n \r\n"),
            "Found: " + Shown("a/deep/two.txt") + "\r\nEnd of list... 1 files.\r\n \r\n");
  // An unknown switch is named with a "***" prefix, and the search still runs. The folder part
  // "a\" of the pattern starts the search in a, and it goes down to a/deep.
  EXPECT_EQ(Ask("whereis -z a\\*.bin -q", "files.\r\n \r\n"),
            "***Unknown parameter: z\r\nFound: " + Shown("a/deep/skip.bin") + "\r\nEnd of list... 1 files.\r\n \r\n");
  EXPECT_TRUE(
      view_.Saw("\x10"
                "ann: whereis -QS *.txt"));
}

TEST_F(FileServerTest, SendsARequestedFileThroughARealTransfer) {
  const std::string bytes = testing::RandomBytes(300000);
  WriteFile(home() / "music" / "song.mp3", bytes);
  // Two fetches are allowed this session.
  OpenAndInvite(2);
  Connect();
  Send("ann");
  ASSERT_TRUE(WaitFor("Current directory is"));
  Ask("cd music");
  received_.clear();
  Send("GET song.mp3");
  ASSERT_TRUE(WaitFor("\r\n"));
  // The reply is the _cp874-converted text literal followed by the full path between \x05 bytes.
  // The get event carries the path in the form the file system gives.
  EXPECT_EQ(received_, std::string("ส่งอยู่ "_cp874) + "\x05" + Shown("music/song.mp3") + "\x05\r\n");
  EXPECT_THAT(host_.events,
              ::testing::Contains(Ev(irc::kOnFservGet, "ann *@127.0.0.1 " + (home() / "music/song.mp3").string())));
  const fs::path arrived = pair_.bob_host.downloads() / "song.mp3";
  // Waits up to 30 seconds for both ends of the transfer to finish before comparing all 300000
  // bytes.
  ASSERT_TRUE(Run([&] { return pair_.AllEnded(); }, 30000));
  std::ifstream in(arrived, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(got == bytes) << "sizes " << got.size() << " and " << bytes.size();

  // A file that is not there is an error reply; the second fetch reaches the limit.
  EXPECT_EQ(Ask("get none.mp3", "\r\n"), "File not found: " + Shown("music/none.mp3") + "\r\n");
  received_.clear();
  Send("tget song.mp3");
  ASSERT_TRUE(WaitClosed());
  EXPECT_THAT(received_, HasSubstr("Maximum session downloads requested. Closing Connection\r\n"));
  EXPECT_THAT(host_.events, ::testing::Contains(Ev(irc::kOnFservMaxGet, "ann *@127.0.0.1 ")));
  EXPECT_THAT(host_.events, ::testing::Contains(Ev(irc::kOnFservClose, "ann *@127.0.0.1 ")));
  // The second fetch reaches the limit and closes the session, but the file was still offered, and
  // "tget" offers it with TSEND.
  EXPECT_THAT(pair_.ann_host.sent.back(), HasSubstr("DCC TSEND song.mp3 "));
  EXPECT_TRUE(
      view_.Saw("\x10"
                "ann: get song.mp3"));
}

TEST_F(FileServerTest, HelpComesFromTheHelpFile) {
  // The help file has [HELP] and [HELP topic] sections whose numbered keys give the lines in
  // order.
  WriteData(
      "fshelp.txt",
      "[HELP]\r\n1=Commands:\r\n2=DIR CD GET\r\n[HELP GET]\r\n1=GET file\r\n[HELP UNKNOWN]\r\n1=No such topic\r\n");
  Login();
  EXPECT_EQ(Ask("help"), "Commands:\r\nDIR CD GET\r\n \r\n");
  // Only the first word after "help" picks the topic, and "get" matches [HELP GET].
  EXPECT_EQ(Ask("help get more"), "GET file\r\n \r\n");
  // A topic with no section falls back to [HELP UNKNOWN].
  EXPECT_EQ(Ask("help frob"), "No such topic\r\n \r\n");
  fs::remove(data_.path() / "fshelp.txt");
  // Without the help file, the reply names the topic.
  EXPECT_EQ(Ask("help frob"), "No help for frob\r\n \r\n");
}

TEST_F(FileServerTest, IdleSessionsAreWarnedOnceThenClosed) {
  Login();
  now_ms_ += 90000;  // the limit (2 minutes) less 30 seconds
  server_->CheckIdle();
  // The warning is due at 90000 ms, which is the 120000 ms limit less 30000.
  ASSERT_TRUE(WaitFor("\x03Idle connection will timeout in approximately 30 seconds\x03\r\n"));
  received_.clear();
  now_ms_ += 1000;
  // At 91000 ms a second check adds nothing. The received_ check below shows that only the frob
  // answer came after the clear.
  server_->CheckIdle();
  // A line typed resets the clock; after it, the warning may come again.
  Send("frob");
  ASSERT_TRUE(WaitFor("[frob]\r\n"));
  EXPECT_EQ(received_, "*** Unimplemented command ** [frob]\r\n");
  // The frob line restarted the clock. 119999 ms after it is past the warning point but 1 ms short
  // of the limit, so a second warning comes but no close.
  now_ms_ += 119999;
  // kIdleCheckTicks ticks reach the same idle check as CheckIdle.
  for (int i = 0; i < FileServer::kIdleCheckTicks; ++i) server_->Tick();
  ASSERT_TRUE(WaitFor("30 seconds"));
  EXPECT_FALSE(peer_closed_);
  // Exactly 120000 ms since the last line closes the connection.
  now_ms_ += 1;
  server_->CheckIdle();
  ASSERT_TRUE(WaitClosed());
  EXPECT_TRUE(
      view_.Saw("\x01"
                "Disconnecting idle connection for ann (127.0.0.1)"));
}

TEST_F(FileServerTest, InvitationsAndUnnamedConnectionsExpire) {
  OpenAndInvite();
  // An address with a full "nick!user@host" is kept as given. The relative homedir with a
  // backslash is resolved under the data folder.
  ASSERT_TRUE(server_->Invite({.nick = "bob!b@host", .network = "net", .homedir = "shared\\music", .max_gets = 3}));
  ASSERT_EQ(server_->invitations().size(), 2u);
  // A home folder named without a full path is one in the program's folder.
  EXPECT_EQ(server_->invitations()[1].home, data_.path() / "shared" / "music");
  EXPECT_EQ(server_->invitations()[1].irc_address, "bob!b@host");
  EXPECT_EQ(server_->invitations()[1].max_gets, 3);
  Connect();
  // After 120000 ms the unused invitations are cancelled, and the connection that never named
  // itself is dropped.
  now_ms_ += 120000;
  server_->CheckIdle();
  EXPECT_TRUE(server_->invitations().empty());
  EXPECT_TRUE(
      view_.Saw("\x01"
                "Cancelling connection for ann (ann)"));
  ASSERT_TRUE(WaitClosed());
  EXPECT_TRUE(
      view_.Saw("\x01"
                "Disconnecting idle/invalidated connection for 127.0.0.1"));
  EXPECT_TRUE(
      view_.Saw("\x01"
                "Invalidated connection closed for   (127.0.0.1) "));
}

TEST_F(FileServerTest, FloodingAndASecondConnectionFromOneAddressEndConnections) {
  OpenAndInvite();
  Connect();
  received_.clear();
  // 400 bytes with no line end trip the flood check, and the server sends one message before it
  // closes.
  ASSERT_EQ(testing::PlainWrite(peer_.get(), std::string(400, 'x')), 400u);
  ASSERT_TRUE(WaitClosed());
  EXPECT_EQ(received_,
            "\x02"
            "Disconnected for flooding!\x02\r\n");

  // ann is invited again before the second round.
  ASSERT_TRUE(server_->Invite({.nick = "ann", .network = "net"}));
  Connect();
  Send("ann");
  ASSERT_TRUE(WaitFor("Current directory is"));
  testing::PlainFd second = testing::PlainConnect(server_->port());
  // A second connection from the same address, while ann is logged in, closes ann's connection.
  // The loop that follows shows the second one is closed too.
  ASSERT_TRUE(WaitClosed());
  std::string second_got;
  ASSERT_TRUE(Run([&] { return !testing::PlainRead(second.get(), second_got); }));
  EXPECT_TRUE(server_->users().empty());
  // After both closes no user or connection is left.
  EXPECT_EQ(server_->connection_count(), 0);
}

TEST_F(FileServerTest, LongLinesAreCutAndTheSessionGoesOn) {
  Login();
  // An endless line arrives in pieces below the flood limit; it is cut, not kept whole.
  const std::uint64_t before = server_->users().at(0)->bytes_received;
  // 400 pieces of 150 bytes make a 60000-byte line. Each piece is waited for until counted, and
  // buffered input stays within assembly capacity plus one line's length.
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(testing::PlainWrite(peer_.get(), std::string(150, 'y')), 150u);
    ASSERT_TRUE(Run([&] { return server_->users().at(0)->bytes_received == before + 150u * (i + 1); }));
    ASSERT_LE(server_->buffered_input("ann"),
              irc::LineAssembler::kAssemblyCapacity + irc::LineAssembler::kMaxLineLength);
  }
  ASSERT_FALSE(peer_closed_);
  // The empty line ends the cut line, and whatever reply that produces is cleared before frob is
  // tested.
  Send("");
  received_.clear();
  Send("frob");
  ASSERT_TRUE(WaitFor("[frob]\r\n")) << received_.size() << received_.substr(0, 300);
  EXPECT_FALSE(peer_closed_);
}

// A user that stops reading holds up its own listing; what waits for it stays bounded.
TEST_F(FileServerTest, AUserThatStopsReadingIsNotBufferedWithoutBound) {
  std::string big;
  const int kLines = 300000;
  // About 3.5 MB of CR LF lines, which must come back byte for byte.
  for (int i = 0; i < kLines; ++i) big += "line " + std::to_string(i) + "\r\n";
  WriteFile(home() / "big.txt", big);
  // A small receive window, so that the system's buffers fill early.
  Login(4096);
  StopReading();
  Send("read big.txt");
  // With the user's socket unwatched, the server must notice it cannot write. Queued output then
  // stays under the high-water mark plus one reply.
  ASSERT_TRUE(Run([&] { return server_->waiting_for_reader("ann"); }, 30000));
  EXPECT_LT(server_->queued_bytes("ann"), FileServer::kOutputHighWater + FileServer::kMaxReply);
  // Others are still served meanwhile: the idle check runs, the log takes lines.
  server_->CheckIdle();
  StartReading();
  ASSERT_TRUE(Run([&] { return received_.size() >= big.size(); }, 60000))
      << received_.size() << " of " << big.size() << " queued " << server_->queued_bytes("ann") << " closed "
      << peer_closed_ << " tail " << received_.substr(received_.size() - 40);
  EXPECT_TRUE(received_ == big);
}

TEST_F(FileServerTest, MessagesReachOneUserOrAll) {
  // Before Open, Message reports kNotOpen for any nick.
  EXPECT_EQ(server_->Message("ann", "hi", false), FileServer::Delivery::kNotOpen);
  Login();
  EXPECT_EQ(server_->Message("bob", "hi", false), FileServer::Delivery::kNotConnected);
  // The nick is matched without regard to case, and the view shows it as passed, "ANN".
  EXPECT_EQ(server_->Message("ANN", "hello there", false), FileServer::Delivery::kSent);
  ASSERT_TRUE(WaitFor("hello there\r\n"));
  EXPECT_TRUE(
      view_.Saw("\x09"
                "ANN: hello there"));
  // "*" reaches every user, and true closes each connection after the message.
  EXPECT_EQ(server_->Message("*", "bye now", true), FileServer::Delivery::kSent);
  ASSERT_TRUE(WaitClosed());
  EXPECT_THAT(received_, HasSubstr("bye now\r\n"));
  EXPECT_TRUE(
      view_.Saw("\x01"
                "Connection closed for ann"));
}

TEST(FileServerOptions, ReadAndWrittenInTheSettingsFile) {
  testing::TempDir dir;
  auto ini = config::IniFile::Open(dir.path() / "vizerazo.ini");
  // An empty settings file gives the defaults. The second argument becomes the default home
  // folder.
  Options o = Options::Load(*ini, "/home/x/public");
  EXPECT_EQ(o.idle_timeout_minutes, 2);
  EXPECT_EQ(o.default_max_gets, 5);
  EXPECT_EQ(o.default_homedir, "/home/x/public");
  EXPECT_EQ(o.signon_file, "fserver.txt");
  EXPECT_TRUE(o.one_connection);
  o.idle_timeout_minutes = 7;
  o.force_dns = true;
  o.default_homedir = "/srv/files";
  // Save writes a [FileServer] section with CR LF endings and booleans as 1.
  ASSERT_TRUE(o.Save(*ini));
  const std::string text = dir.Read("vizerazo.ini");
  EXPECT_THAT(text, HasSubstr("[FileServer]\r\n"));
  EXPECT_THAT(text, HasSubstr("IdleTimeout=7\r\n"));
  EXPECT_THAT(text, HasSubstr("ForceDNS=1\r\n"));
  EXPECT_THAT(text, HasSubstr("DefaultHomedir=/srv/files\r\n"));
  // Once the home folder is saved, the argument given to Load is no longer used.
  const Options again = Options::Load(*ini, "unused");
  EXPECT_EQ(again.idle_timeout_minutes, 7);
  EXPECT_EQ(again.default_homedir, "/srv/files");
  // Surrounding spaces are trimmed. Empty, non-numeric, negative, partly numeric ("1e3") and
  // overflowing text all give 2.
  for (const auto& [typed, value] : std::vector<std::pair<std::string, int>>{
           {"10", 10}, {" 3 ", 3}, {"", 2}, {"x", 2}, {"-4", 2}, {"1e3", 2}, {"99999999999", 2}})
    EXPECT_EQ(Options::NumberOrTwo(typed), value) << typed;
}

}  // namespace
}  // namespace torva::fserve
