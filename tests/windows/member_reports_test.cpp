// What a server reports about users once asked to (away-notify, account-notify,
// extended-join, chghost): the member models follow, the windows stay quiet, and a
// server that was not asked, or does not offer them, is read as before.
#include <gtest/gtest.h>

#include <string>

#include "hostile/hostile_session.h"
#include "windows/member_list.h"
#include "windows/message_window.h"

namespace torva::windows {
namespace {

class MemberReports : public testing::HostileSession {
 protected:
  // Logs in to a server that offers `offer` and acknowledges what is asked for, then joins
  // #c with bob (op, voice: multi-prefix) and carol in it.
  void LogInOffering(const std::string& offer) {
    server.Answer("CAP LS 302", ":srv CAP * LS :" + offer + "\r\n");
    server.SetResponder([](const std::string& line) -> std::string {
      if (line.rfind("CAP REQ :", 0) == 0) return ":srv CAP tv ACK :" + line.substr(9) + "\r\n";
      if (line == "CAP END") return std::string(kWelcome);
      return {};
    });
    server.Answer("USER ", "");  // registration waits for CAP END
    Start(Settings());
    window->ConnectOrCancel();
    ASSERT_TRUE(WaitFor([&] { return window->logged_in(); })) << Dump();
    server.Answer("JOIN #c",
                  ":tv!tv@127.0.0.1 JOIN :#c\r\n:srv 353 tv = #c :tv @+bob carol\r\n:srv 366 tv #c :End\r\n");
    Type("/join #c");
    ASSERT_TRUE(WaitFor([&] { return Channel("#c") && Channel("#c")->members().size() == 3; })) << Dump();
  }
  const MemberEntry* Member(std::string_view nick) { return Channel("#c")->members().Get(nick); }
  std::size_t ChannelLines() const {
    std::size_t n = 0;
    for (const auto& l : shown.lines) n += l.starts_with("#c\t");
    return n;
  }
};

constexpr const char* kAllFour = "away-notify account-notify extended-join chghost multi-prefix";

TEST_F(MemberReports, OnlyWhatIsOfferedIsAskedFor) {
  LogInOffering("chghost batch away-notify");
  EXPECT_EQ(ServerLineCount("CAP REQ :chghost away-notify"), 1u) << Dump();
  EXPECT_EQ(ServerLineCount("CAP REQ"), 1u) << Dump();
}

TEST_F(MemberReports, AwayStatesFollowTheMembersWithoutLinesInTheChannel) {
  LogInOffering(kAllFour);
  server.Send(":bob!b@bh PRIVMSG tv :hello\r\n");  // a query with bob
  ASSERT_TRUE(WaitFor([&] { return window->FindWindow("bob", false) != nullptr; })) << Dump();
  const std::size_t before = ChannelLines();
  ServerSays(":bob!b@bh AWAY :out to lunch\r\n");
  ASSERT_NE(Member("bob"), nullptr);
  EXPECT_TRUE(Member("bob")->away);
  EXPECT_FALSE(Member("carol")->away);
  EXPECT_TRUE(
      shown.Has("bob\t\x11"
                "bob is away: out to lunch"))
      << Dump();
  // The same state again (a second channel's copy, a rejoin) is not told twice.
  ServerSays(":bob!b@bh AWAY :out to lunch\r\n");
  EXPECT_EQ(shown.Count("is away"), 1u) << Dump();
  // The flag survives a fresh names list and a nick change.
  ServerSays(":srv 353 tv = #c :tv @bob carol\r\n:srv 366 tv #c :End\r\n:bob!b@bh NICK bobby\r\n");
  ASSERT_NE(Member("bobby"), nullptr);
  EXPECT_TRUE(Member("bobby")->away);
  ServerSays(":bobby!b@bh AWAY\r\n");
  EXPECT_FALSE(Member("bobby")->away);
  EXPECT_EQ(ChannelLines(), before + 1) << Dump();  // only the nick change
  EXPECT_FALSE(shown.Has("[AWAY]")) << Dump();
}

TEST_F(MemberReports, AccountsFromJoinsAndAccountLines) {
  LogInOffering(kAllFour);
  struct Case {
    std::string line;
    std::string nick;
    std::string account;
  };
  const Case cases[] = {
      {":dave!d@dh JOIN #c daveacc :Dave Real Name\r\n", "dave", "daveacc"},
      {":erin!e@eh JOIN #c * :Erin\r\n", "erin", ""},
      {":carol!c@ch ACCOUNT carolacc\r\n", "carol", "carolacc"},
      {":dave!d@dh ACCOUNT *\r\n", "dave", ""},
      {":frank!f@fh JOIN :#c\r\n", "frank", ""},  // the plain form still reads
  };
  for (const Case& c : cases) {
    ServerSays(c.line);
    const MemberEntry* e = Member(c.nick);
    ASSERT_NE(e, nullptr) << c.line << Dump();
    EXPECT_EQ(e->account, c.account) << c.line;
  }
  // Joins are shown with the channel's own name; the account and real name are no part of it.
  EXPECT_TRUE(
      shown.Has("#c\t\x02"
                "dave [d@dh]"))
      << Dump();
  EXPECT_EQ(window->FindWindow("#c daveacc", false), nullptr);
  EXPECT_FALSE(shown.Has("[ACCOUNT]")) << Dump();
}

TEST_F(MemberReports, AChangedHostIsOneQuietLineNotAQuitAndJoin) {
  LogInOffering(kAllFour);
  ServerSays(":bob!b@old.host PRIVMSG #c :hi\r\n");  // the address becomes known
  ASSERT_EQ(Channel("#c")->members().CountWithHost("old.host"), 1u);
  const std::size_t before = ChannelLines();
  ServerSays(":bob!b@old.host CHGHOST newb new.host\r\n");
  const MemberEntry* bob = Member("bob");
  ASSERT_NE(bob, nullptr);
  ASSERT_TRUE(bob->address);
  EXPECT_EQ(bob->address->address, "newb@new.host");
  EXPECT_EQ(bob->mark, '@');
  EXPECT_TRUE(bob->voice);
  EXPECT_EQ(Channel("#c")->members().CountWithHost("old.host"), 0u);
  EXPECT_EQ(Channel("#c")->members().CountWithHost("new.host"), 1u);
  EXPECT_EQ(Channel("#c")->members().size(), 3u);
  EXPECT_EQ(ChannelLines(), before + 1) << Dump();
  EXPECT_TRUE(
      shown.Has("#c\t\x08"
                "bob changed host to newb@new.host"))
      << Dump();
  // Someone who is in no channel of ours changes nothing and shows nothing.
  ServerSays(":zed!z@zh CHGHOST zz zh2\r\n");
  EXPECT_FALSE(shown.Has("zed")) << Dump();
}

TEST_F(MemberReports, ServersNotAskedShowTheLinesAsBefore) {
  LogInOffering("multi-prefix");
  ServerSays(
      ":bob!b@bh AWAY :gone\r\n"
      ":carol!c@ch ACCOUNT carolacc\r\n"
      ":bob!b@bh CHGHOST x y\r\n"
      ":dave!d@dh JOIN #c daveacc :Dave\r\n");
  EXPECT_FALSE(Member("bob")->away);
  EXPECT_EQ(Member("carol")->account, "");
  EXPECT_TRUE(shown.Has("\t\x10[AWAY] :gone")) << Dump();
  EXPECT_TRUE(shown.Has("[ACCOUNT] carolacc")) << Dump();
  EXPECT_TRUE(shown.Has("[CHGHOST] x y")) << Dump();
  // An extended join from a server that was not asked still names the channel first.
  ASSERT_NE(Member("dave"), nullptr) << Dump();
  EXPECT_EQ(Member("dave")->account, "");
}

}  // namespace
}  // namespace torva::windows
