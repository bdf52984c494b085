/*
 * Tests the connection dialog model against a servers.ini listing EFnet and TalkCity. It opens a
 * profile (the default one unless another is given) and fills a user record. The server list
 * follows the chosen network. Validate checks the user name field by network rules, and Connect
 * validates before writing [User]. It also derives blank fields from a login, and SaveProfileAs
 * copies the whole profile to a new path.
 */
#include "config/connection_dialog_model.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "config/options.h"
#include "support/temp_dir.h"

namespace torva::config {
namespace {

using torva::testing::TempDir;

class ConnectionDialogModelTest : public ::testing::Test {
 protected:
  // Each server entry has the form host:port;description. EFnet lists two servers and TalkCity
  // one.
  void SetUp() override {
    tmp.Write("servers.ini",
              "[NETWORKS]\r\ncount=2\r\n1=EFnet\r\n2=TalkCity\r\n"
              "[EFnet]\r\ncount=2\r\n1=a.example:6667;Alpha\r\n2=b.example:6668;Beta\r\n"
              "[TalkCity]\r\ncount=1\r\n1=chat.example:7000;Chat\r\n");
  }
  TempDir tmp;
  platform::DataDir data{tmp.path()};
};

TEST_F(ConnectionDialogModelTest, UserNameNeedsAnAtAfterItsFirstCharacter) {
  ConnectionDialogModel m(data);
  m.ChooseNetwork("EFnet");
  const DialogMessage invalid{"Error", "Invalid Username"};
  // The user name is held in the email field. "" and "me" have no @, and "@example.net" has its @
  // at position 0, so all three fail for EFnet.
  for (const char* bad : {"", "me", "@example.net"}) {
    m.user().email = bad;
    EXPECT_EQ(m.Validate(), invalid) << bad;
  }
  // The network name is matched without regard to case. For TalkCity the same bad value gets a
  // different message, "Invalid E-mail".
  m.ChooseNetwork("talkcity");
  m.user().email = "me";
  EXPECT_EQ(m.Validate(), (DialogMessage{"Error", "Invalid E-mail"}));
  DialogMessage shown;
  EXPECT_FALSE(m.Connect(&shown));
  EXPECT_EQ(shown.text, "Invalid E-mail");
  EXPECT_FALSE(std::filesystem::exists(m.profile()));  // nothing written

  m.user().email = "m@example.net";
  EXPECT_EQ(m.Validate(), std::nullopt);
}

TEST_F(ConnectionDialogModelTest, OpensOnTheDefaultProfileAndConnectWritesTheUserKeys) {
  ConnectionDialogModel m(data);
  EXPECT_EQ(m.profile(), DefaultProfilePath(data));
  // A fresh profile names UNDERNET, which is absent from this servers.ini, so there are no servers
  // until a network is chosen.
  EXPECT_EQ(m.user().network_pref, "UNDERNET");  // a fresh profile's network, not listed here
  EXPECT_TRUE(m.servers().empty());

  m.ChooseNetwork("EFnet");
  EXPECT_EQ(m.servers().size(), 2u);
  EXPECT_EQ(m.selected_server(), 0);
  // Index 1 picks the second EFnet entry, b.example on port 6668.
  ASSERT_TRUE(m.ChooseServer(1));
  m.user().nick1 = "me";
  m.user().email = "me@example.net";
  m.user().password = "pw";
  m.user().mode_invisible = true;
  DialogMessage shown;
  ASSERT_TRUE(m.Connect(&shown)) << shown.text;
  // Every user field round-trips, and the server is stored as the full entry text.
  const ProfileUser stored = ReadProfileUser(m.profile());
  EXPECT_EQ(stored, m.user());
  EXPECT_EQ(stored.server_pref, "b.example:6668;Beta");

  // Loading it again selects the stored server; a profile naming no network takes the first.
  ConnectionDialogModel again(data);
  EXPECT_EQ(again.selected_server(), 1);
  EXPECT_EQ(again.user(), stored);
  tmp.Write("blank.ini", "[User]\r\nNetworkPref=\r\n");
  // An empty NetworkPref falls back to the first network, EFnet, and to its first server.
  again.LoadProfile(tmp.path() / "blank.ini");
  EXPECT_EQ(again.user().network_pref, "EFnet");
  EXPECT_EQ(again.user().server_pref, "a.example:6667;Alpha");
}

TEST_F(ConnectionDialogModelTest, ANewUserIsFilledInFromTheLoginAndPassesTheCheck) {
  struct Case {
    std::string login, full_name, host;
    std::string nick, name, user_name;
  };
  // Rules traced by the cases: a leading digit gets "_" prepended ("9lives" gives "_9lives"); "."
  // is dropped ("a.b-c" gives "ab-c"); an empty login becomes "guest"; an empty full name falls
  // back to the login; an empty host becomes localhost. nick2 is always nick1 with "_" added.
  const Case cases[] = {
      {"somchai", "Somchai Jaidee", "box.example", "somchai", "Somchai Jaidee", "somchai@box.example"},
      {"9lives", "", "", "_9lives", "9lives", "9lives@localhost"},  // a nick starts with no digit
      {"a.b-c", "", "h", "ab-c", "a.b-c", "a.b-c@h"},               // "." is no nick character
      {"", "", "h", "guest", "guest", "guest@h"},
  };
  for (const Case& c : cases) {
    ConnectionDialogModel m(data);
    m.FillBlanksFromLogin(c.login, c.full_name, c.host);
    EXPECT_EQ(m.user().nick1, c.nick) << c.login;
    EXPECT_EQ(m.user().nick2, c.nick + "_") << c.login;
    EXPECT_EQ(m.user().name, c.name) << c.login;
    EXPECT_EQ(m.user().email, c.user_name) << c.login;
    EXPECT_EQ(m.Validate(), std::nullopt) << c.login;
  }
  // What the profile holds stays.
  tmp.Write("mine.ini", "[User]\r\nNick1=kept\r\nEmail=me@there\r\n");
  // Blanks only are filled. The stored nick and email stay, and nick2 is derived from the kept
  // nick1.
  ConnectionDialogModel m(data, tmp.path() / "mine.ini");
  m.FillBlanksFromLogin("somchai", "", "box");
  EXPECT_EQ(m.user().nick1, "kept");
  EXPECT_EQ(m.user().nick2, "kept_");
  EXPECT_EQ(m.user().email, "me@there");
}

TEST_F(ConnectionDialogModelTest, SaveProfileAsCopiesTheWholeProfile) {
  tmp.Write("old.ini", "[User]\r\nNick1=old\r\nNetworkPref=EFnet\r\n[AutoExec]\r\nautoCount=1\r\nauto1=/join #a\r\n");
  ConnectionDialogModel m(data, tmp.path() / "old.ini");
  EXPECT_EQ(m.user().nick1, "old");
  m.user().nick1 = "new";
  std::string error;
  // The copy keeps [AutoExec], takes the edited nick and becomes the current profile, while
  // old.ini keeps "old".
  ASSERT_TRUE(m.SaveProfileAs(tmp.path() / "new.ini", &error)) << error;
  EXPECT_EQ(m.profile(), tmp.path() / "new.ini");
  EXPECT_EQ(ReadProfileUser(tmp.path() / "new.ini").nick1, "new");
  EXPECT_EQ(ReadAutoExecToRun(tmp.path() / "new.ini"), std::vector<std::string>{"/join #a"});
  EXPECT_EQ(ReadProfileUser(tmp.path() / "old.ini").nick1, "old");

  // Saving into a missing directory fails and leaves the current profile on new.ini.
  EXPECT_FALSE(m.SaveProfileAs(tmp.path() / "missing" / "x.ini", &error));
  EXPECT_EQ(m.profile(), tmp.path() / "new.ini");
}

}  // namespace
}  // namespace torva::config
