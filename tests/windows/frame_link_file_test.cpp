/*
 * Checks the link-file parser against accepted files with their defaults and against hostile or
 * malformed fields. It then checks the join message and connection entry built from a parsed link.
 * Finally it checks how session settings are drawn from a profile's user section, with length
 * caps. A parse gives a LinkFileResult whose link is set on success and whose error is non-empty
 * on refusal.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "windows/frame_connection.h"
#include "windows/frame_link_file.h"

using namespace torva::windows;

namespace {

// Keys match in any case and allow spaces around '='. CR LF and LF both end a line, and a section
// header or unknown key is skipped. A missing PORT becomes 6667, and a channel without '#' gets
// one in front ("thai" becomes "#thai"). A missing channel or title stays empty.
TEST(LinkFile, ReadsKeysWithDefaults) {
  struct Case {
    const char* contents;
    const char* server;
    const char* port;
    const char* channel;
    const char* title;
  } const cases[] = {
      {"SERVER=irc.example.test\r\nPORT=6668\r\nCHANNEL=#thai\r\nTITLE=Thai room\r\n", "irc.example.test", "6668",
       "#thai", "Thai room"},
      {"server = irc.example.test\nchannel=thai\n", "irc.example.test", "6667", "#thai", ""},
      {"[Link]\nSERVER=127.0.0.1\nUNKNOWN=x\n", "127.0.0.1", "6667", "", ""},
  };
  for (const auto& c : cases) {
    const LinkFileResult r = ParseLinkFile(c.contents);
    ASSERT_TRUE(r.link) << c.contents << r.error;
    EXPECT_EQ(r.link->server, c.server);
    EXPECT_EQ(r.link->port, c.port);
    EXPECT_EQ(r.link->channel, c.channel);
    EXPECT_EQ(r.link->title, c.title);
  }
}

TEST(LinkFile, RefusesWhatAWebPageCouldSmuggleIn) {
  // Each entry must give no link and a non-empty error. The entries cover a missing SERVER, shell
  // punctuation or an empty label in the host, a port outside 1 to 65535 or with non-digits, a
  // comma or space in the channel, and control bytes such as BEL or a carriage return inside a
  // field.
  const char* const bad[] = {
      "TITLE=no server\n",
      "SERVER=irc.test;rm -rf\n",
      "SERVER=irc..test\n",
      "SERVER=irc.test\nPORT=0\n",
      "SERVER=irc.test\nPORT=65536\n",
      "SERVER=irc.test\nPORT=66x\n",
      "SERVER=irc.test\nCHANNEL=#a,#b\n",
      "SERVER=irc.test\nCHANNEL=#a b\n",
      "SERVER=irc.test\nCHANNEL=#a\x07\n",
      "SERVER=irc.test\nCHANNEL=#a\rQUIT\n",
      "SERVER=irc.test\nTITLE=x\x01y\n",
  };
  for (const char* contents : bad) {
    const LinkFileResult r = ParseLinkFile(contents);
    EXPECT_FALSE(r.link) << contents;
    EXPECT_FALSE(r.error.empty()) << contents;
  }
}

TEST(LinkFile, JoinLineAndConnectionEntry) {
  LinkFile link;
  link.server = "irc.test";
  link.port = "7000";
  link.title = "Room";
  link.channel = "#r";
  // The flag chooses the "already attempting" wording; the channel in parentheses follows the
  // title.
  EXPECT_EQ(LinkJoinLine(link, false), "Joining Room (#r)");
  EXPECT_EQ(LinkJoinLine(link, true), "Already attempting to join Room (#r)");
  link.channel.clear();
  // With no channel the parentheses go too.
  EXPECT_EQ(LinkJoinLine(link, false), "Joining Room");
  // The entry is "WEB:" followed by server and port joined by a colon.
  EXPECT_EQ(LinkConnectionEntry(link), "WEB:irc.test:7000");
}

}  // namespace

namespace {

// The entry joins network and server with ':'. Long values are cut: alternate nick 60 to 45, real
// name 100 to 80, password 50 to 45. The ident is the e-mail's part before '@' cut to 20
// characters. An empty part before '@' falls back to "torva".
TEST(SessionSettingsFromProfile, TakesTheUserSectionWithItsLimits) {
  torva::testing::TempDir dir;
  torva::config::ProfileUser user;
  user.network_pref = "Demo";
  user.server_pref = "127.0.0.1:6667";
  user.nick1 = "somchai";
  user.nick2 = std::string(60, 'n');
  user.email = "averyveryverylongusername@example.test";
  user.name = std::string(100, 'r');
  user.password = std::string(50, 'p');
  user.mode_invisible = true;
  auto s = SessionSettingsFromProfile(user, torva::platform::DataDir(dir.path()));
  EXPECT_EQ(s.connection_entry, "Demo:127.0.0.1:6667");
  EXPECT_EQ(s.nick, "somchai");
  EXPECT_EQ(s.alternate_nick.size(), 45u);
  EXPECT_EQ(s.ident, "averyveryverylonguse");
  EXPECT_EQ(s.real_name.size(), 80u);
  EXPECT_EQ(s.server_password.size(), 45u);
  EXPECT_TRUE(s.invisible);
  EXPECT_FALSE(s.wallops);
  user.email = "@nobody";
  EXPECT_EQ(SessionSettingsFromProfile(user, torva::platform::DataDir(dir.path())).ident, "torva");
}

}  // namespace
