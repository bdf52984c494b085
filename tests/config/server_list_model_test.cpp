/*
 * Tests ServerListModel, the editing model over servers.ini, together with ServerProperties
 * validation. Edits to the selected network's servers stay pending until SelectNetwork, NewNetwork
 * or Close writes them. Stored reads the raw INI so each test can tell what has reached the file
 * and what has not.
 */
#include "config/server_list_model.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "support/sample_server_list.h"
#include "support/temp_dir.h"

namespace torva::config {
namespace {

using torva::testing::TempDir;

class ServerListModelTest : public ::testing::Test {
 protected:
  // Every test starts from the same sample file. Its networks are EFnet, with three servers, and
  // Solo, with one.
  void SetUp() override { tmp.Write("servers.ini", std::string(torva::testing::kSampleServersIni)); }
  // Returns a section's entries in their stored order, read through its Count-numbered keys.
  std::vector<std::string> Stored(std::string_view section) {
    return IniFile::Open(tmp.path() / "servers.ini")->ReadList(section, "Count", "");
  }

  TempDir tmp;
  platform::DataDir data{tmp.path()};
};

// Traced order: a,b,c becomes c,a,b after the first move and c,b,a after the second. The file
// still shows the old order until selecting another network writes the pending list. Afterwards
// dirty is false, and Solo refuses a move because it has only one server.
TEST_F(ServerListModelTest, MovedServerKeepsItsPlaceWhenAnotherNetworkIsSelected) {
  ServerListModel m(data);
  EXPECT_EQ(m.networks(), (std::vector<std::string>{"EFnet", "Solo"}));
  ASSERT_TRUE(m.SelectNetwork(0));
  ASSERT_EQ(m.servers().size(), 3u);
  EXPECT_EQ(m.servers()[2], (ServerEntry{"c.example", "6667", "c.example"}));

  ASSERT_TRUE(m.MoveServer(2, 0));                        // c to the top
  ASSERT_TRUE(m.MoveServer(1, 2));                        // then a to the bottom
  EXPECT_EQ(Stored("EFnet")[0], "a.example:6667;Alpha");  // nothing written yet
  ASSERT_TRUE(m.SelectNetwork(1));
  EXPECT_EQ(Stored("EFnet"),
            (std::vector<std::string>{"c.example:6667;c.example", "b.example:6668;Beta", "a.example:6667;Alpha"}));
  EXPECT_EQ(Stored("NETWORKS"), (std::vector<std::string>{"EFnet", "Solo"}));
  EXPECT_FALSE(m.MoveServer(0, 1));  // Solo has one server
  EXPECT_FALSE(m.dirty());
}

// AskDeleteServer gives the confirmation text and whether deletion is allowed. On Solo it is
// refused and DeleteServer agrees. On EFnet, deleting index 1 (b) and then 0 (a) leaves c, which
// is the last server and cannot be deleted. Close writes the pending list.
TEST_F(ServerListModelTest, LastServerIsNeverDeleted) {
  ServerListModel m(data);
  ASSERT_TRUE(m.SelectNetwork("solo"));
  const auto step = m.AskDeleteServer(0);
  EXPECT_FALSE(step.allowed);
  EXPECT_EQ(step.message, "You can not delete the last server in this list.");
  EXPECT_FALSE(m.DeleteServer(0));

  ASSERT_TRUE(m.SelectNetwork("EFnet"));
  const auto ask = m.AskDeleteServer(1);
  EXPECT_TRUE(ask.allowed);
  EXPECT_EQ(ask.message, "Are you sure you want to delete this server?");
  ASSERT_TRUE(m.DeleteServer(1));
  ASSERT_TRUE(m.DeleteServer(0));
  EXPECT_FALSE(m.DeleteServer(0));
  ASSERT_TRUE(m.Close());
  EXPECT_EQ(Stored("EFnet"), std::vector<std::string>{"c.example:6667;c.example"});
  EXPECT_EQ(Stored("Solo"), std::vector<std::string>{"only.example:7000;Only"});
}

// NewNetwork returns the added index (2) and first writes EFnet's pending a,b to b,a swap. A
// second new network gets "New 2". A rename is refused for a case-insensitive duplicate or a blank
// name, and it moves the section. Deleting Solo at index 1 shifts the selection from 2 down to 1.
TEST_F(ServerListModelTest, NewRenameAndDeleteNetworks) {
  ServerListModel m(data);
  ASSERT_TRUE(m.SelectNetwork(0));
  ASSERT_TRUE(m.MoveServer(0, 1));
  const int added = m.NewNetwork();  // writes EFnet's pending move first
  ASSERT_EQ(added, 2);
  EXPECT_EQ(Stored("EFnet")[0], "b.example:6668;Beta");
  EXPECT_EQ(m.networks()[2], "New");
  EXPECT_EQ(m.NewNetwork(), 3);
  EXPECT_EQ(m.networks()[3], "New 2");  // never two sections of one name

  // A renamed network takes its servers along.
  std::string error;
  EXPECT_FALSE(m.RenameNetwork(3, "efnet", &error));
  EXPECT_FALSE(m.RenameNetwork(3, " ", &error));
  ASSERT_TRUE(m.RenameNetwork(0, "EFNet2", &error)) << error;
  EXPECT_TRUE(Stored("EFnet").empty());
  EXPECT_EQ(Stored("EFNet2").size(), 3u);

  ASSERT_TRUE(m.SelectNetwork(2));
  ASSERT_TRUE(m.RenameNetwork(2, "Libera", &error));
  // The host is trimmed, and the port and description are filled from the defaults and the host.
  const auto props = ServerProperties{"", " irc.libera.example ", ""}.Accept(&error);
  ASSERT_TRUE(props) << error;
  EXPECT_EQ(*props, (ServerEntry{"irc.libera.example", "6667", "irc.libera.example"}));
  ASSERT_TRUE(m.AddServer(*props));
  ASSERT_TRUE(m.DeleteNetwork(1, &error)) << error;  // Solo, before the selection
  EXPECT_EQ(m.selected(), 1);
  ASSERT_TRUE(m.Close());
  EXPECT_EQ(Stored("NETWORKS"), (std::vector<std::string>{"EFNet2", "Libera", "New 2"}));
  EXPECT_EQ(Stored("Libera"), std::vector<std::string>{"irc.libera.example:6667;irc.libera.example"});
  EXPECT_FALSE(IniFile::Open(tmp.path() / "servers.ini")->SectionExists("Solo"));
}

// The constructor takes description, host and port in that order, as the last case shows. An empty
// host, a host with a space, a port with ';' and a description with a newline are refused. A
// semicolon inside the description is kept.
TEST_F(ServerListModelTest, PropertiesDialog) {
  EXPECT_EQ(ServerProperties::From(ServerEntry{"h", "", "d"}).port, "6667");
  std::string error;
  EXPECT_FALSE(ServerProperties({"d", "", "6667"}).Accept(&error));
  EXPECT_FALSE(ServerProperties({"d", "bad host", "6667"}).Accept());
  EXPECT_FALSE(ServerProperties({"d", "h", "66;67"}).Accept());
  EXPECT_FALSE(ServerProperties({"two\nlines", "h", ""}).Accept());
  EXPECT_EQ(ServerProperties({"Desc; with semicolon", "h", "7000"}).Accept(),
            (ServerEntry{"h", "7000", "Desc; with semicolon"}));
}

}  // namespace
}  // namespace torva::config
