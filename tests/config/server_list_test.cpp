/*
 * Tests the servers.ini functions: parsing and formatting "host:port;description" entries, reading
 * networks and servers whatever the case, and adding servers with de-duplication and renumbering.
 * It also covers replacing and deleting whole networks. Each fixture test works in its own temp
 * data folder.
 */
#include "config/server_list.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "support/temp_dir.h"

namespace torva::config {
namespace {

using torva::testing::TempDir;

// Only the first ';' ends the host and port part, so later semicolons stay in the description.
// Only the first ':' or space splits the host from the port, so "6668:6669" becomes the port. A
// missing port becomes 6667, and a missing description becomes the host.
TEST(ServerEntryTest, Parse) {
  struct Case {
    const char* entry;
    ServerEntry want;
  };
  for (const Case& c : {
           Case{"irc.example.net:6668;Example server", {"irc.example.net", "6668", "Example server"}},
           Case{"irc.example.net", {"irc.example.net", "6667", "irc.example.net"}},
           Case{"irc.example.net 6668;Blank separated", {"irc.example.net", "6668", "Blank separated"}},
           Case{"irc.example.net:;desc", {"irc.example.net", "6667", "desc"}},
           Case{"irc.example.net:7000", {"irc.example.net", "7000", "irc.example.net"}},
           Case{"irc.example.net;desc; with; semicolons", {"irc.example.net", "6667", "desc; with; semicolons"}},
           Case{"irc.example.net:6668:6669;multi", {"irc.example.net", "6668:6669", "multi"}},
       }) {
    EXPECT_EQ(ParseServerEntry(c.entry), c.want) << c.entry;
  }
  // Formatting fills in the default port, and parsing a formatted entry gives the same fields
  // back.
  EXPECT_EQ(FormatServerEntry({"h", "", "d"}), "h:6667;d");
  EXPECT_EQ(ParseServerEntry(FormatServerEntry({"h", "7000", "d e"})), (ServerEntry{"h", "7000", "d e"}));
}

class ServerListTest : public ::testing::Test {
 protected:
  TempDir tmp;
  platform::DataDir data{tmp.path()};
};

// With no servers.ini, both reads return empty lists rather than failing.
TEST_F(ServerListTest, MissingFileIsEmpty) {
  EXPECT_TRUE(ReadNetworks(data).empty());
  EXPECT_TRUE(ReadServers(data, "EFnet").empty());
}

// The upper-case file name and the differently cased section headers are still found. Empty
// numbered entries are skipped, so a count of 3 gives two items.
TEST_F(ServerListTest, ReadsWhateverCaseAndSkipsEmptyEntries) {
  tmp.Write("SERVERS.INI",
            "[Networks]\r\nCount=3\r\n1=EFnet\r\n2=\r\n3=DALnet\r\n"
            "[efnet]\r\ncount=3\r\n1=irc.a.net:6667;A\r\n2=\r\n3=irc.b.net\r\n");
  EXPECT_EQ(ReadNetworks(data), (std::vector<std::string>{"EFnet", "DALnet"}));
  EXPECT_EQ(ReadServers(data, "EFNET"), (std::vector<std::string>{"irc.a.net:6667;A", "irc.b.net"}));
}

// Removing the temp folder shows that adding creates the data directory. Hosts are matched without
// regard to case or port, so IRC.A.NET:7000 adds nothing yet still succeeds. The network keeps the
// case of its first use, and a space-separated port is normalised to ':'. The exact file text,
// section order and blank lines are pinned.
TEST_F(ServerListTest, AddServerToList) {
  std::filesystem::remove(tmp.path());  // the data directory is made on first use
  ASSERT_TRUE(AddServerToList(data, "EFnet", "irc.a.net:6668"));
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path()));
  ASSERT_TRUE(AddServerToList(data, "efnet", "irc.b.net"));
  ASSERT_TRUE(AddServerToList(data, "EFNET", "IRC.A.NET:7000"));  // same host, other port: nothing
  ASSERT_TRUE(AddServerToList(data, "DALnet", "irc.d.net 7000"));
  EXPECT_EQ(ReadNetworks(data), (std::vector<std::string>{"EFnet", "DALnet"}));
  EXPECT_EQ(ReadServers(data, "EFnet"), (std::vector<std::string>{"irc.a.net:6668", "irc.b.net:6667"}));
  EXPECT_EQ(ReadServers(data, "DALnet"), (std::vector<std::string>{"irc.d.net:7000"}));
  EXPECT_EQ(tmp.Read("servers.ini"),
            "[NETWORKS]\r\ncount=2\r\n1=EFnet\r\n2=DALnet\r\n\r\n"
            "[EFnet]\r\ncount=2\r\n1=irc.a.net:6668\r\n2=irc.b.net:6667\r\n\r\n"
            "[DALnet]\r\ncount=1\r\n1=irc.d.net:7000\r\n");
  // An empty network name or one containing ']' is refused with a message.
  std::string error;
  EXPECT_FALSE(AddServerToList(data, "", "irc.x.net", &error));
  EXPECT_FALSE(AddServerToList(data, "Bad]Net", "irc.x.net", &error));
  EXPECT_FALSE(error.empty());
}

// Count 3 with key 2 missing: adding renumbers to a,c,d, so c moves to key 2 and the count stays
// 3.
TEST_F(ServerListTest, AddRenumbersAGappedList) {
  tmp.Write("servers.ini", "[NETWORKS]\r\nCount=1\r\n1=Net\r\n[Net]\r\nCount=3\r\n1=a:1\r\n3=c:3\r\n");
  ASSERT_TRUE(AddServerToList(data, "net", "d"));
  EXPECT_EQ(ReadServers(data, "Net"), (std::vector<std::string>{"a:1", "c:3", "d:6667"}));
  const auto ini = IniFile::Open(data.File("servers.ini"));
  EXPECT_EQ(ini->ReadString("Net", "2"), "c:3");
  EXPECT_EQ(ini->ReadInteger("Net", "count", 0), 3);
}

// WriteServers replaces a network's whole list. DeleteNetwork matches the name without regard to
// case and removes both the list entry and the section. WriteNetworks replaces the network list.
TEST_F(ServerListTest, WriteAndDeleteNetworks) {
  ASSERT_TRUE(WriteServers(data, "One", {"a:1;A", "b:2;B"}));
  ASSERT_TRUE(WriteServers(data, "Two", {"c:3;C"}));
  ASSERT_TRUE(WriteServers(data, "One", {"b:2;B"}));
  EXPECT_EQ(ReadServers(data, "One"), (std::vector<std::string>{"b:2;B"}));
  ASSERT_TRUE(DeleteNetwork(data, "one"));
  EXPECT_EQ(ReadNetworks(data), (std::vector<std::string>{"Two"}));
  EXPECT_TRUE(ReadServers(data, "One").empty());
  ASSERT_TRUE(WriteNetworks(data, {"Two", "Three"}));
  EXPECT_EQ(ReadNetworks(data), (std::vector<std::string>{"Two", "Three"}));
}

}  // namespace
}  // namespace torva::config
