/*
 * Checks InstallDefaultServerList, which puts a server list into a data directory from a list of
 * candidate paths, and the readers of that list. The first test installs the shipped file and
 * walks every network and server entry through ParseServerEntry and FormatServerEntry, so each
 * entry must survive a round trip unchanged. The second test covers the other results: an existing
 * list is kept (kPresent), no candidates gives kNoDefault and writes nothing, and a data directory
 * beneath a regular file gives kFailed with an error text.
 */
#include "config/default_servers.h"

#include <gtest/gtest.h>

#include "config/server_list.h"
#include "support/temp_dir.h"
#include "text/ascii_case.h"

namespace torva::config {
namespace {

using torva::testing::TempDir;

// Points at the list in the source tree; TORVA_SOURCE_DIR must be defined when the tests are built
// or this line does not compile.
const std::filesystem::path kShipped = std::filesystem::path(TORVA_SOURCE_DIR) / "data" / "servers.ini";

TEST(DefaultServersTest, ShippedListIsUsable) {
  TempDir tmp;
  const platform::DataDir data(tmp.path());
  // A missing path comes first, so the install must pass over it and still reach the shipped file.
  const std::filesystem::path candidates[] = {tmp.path() / "nowhere.ini", kShipped};
  ASSERT_EQ(InstallDefaultServerList(data, candidates), DefaultListResult::kInstalled);

  const auto networks = ReadNetworks(data);
  ASSERT_GE(networks.size(), 3u);
  // The network a fresh profile names is there.
  EXPECT_TRUE(text::EqualsNoCase(networks.front(), "UNDERNET"));
  for (const std::string& network : networks) {
    const auto servers = ReadServers(data, network);
    ASSERT_FALSE(servers.empty()) << network;
    for (const std::string& s : servers) {
      const ServerEntry e = ParseServerEntry(s);
      EXPECT_NE(e.host.find('.'), std::string::npos) << s;
      // Every shipped entry uses 6667, so a port changed in the data file fails here.
      EXPECT_EQ(e.port, "6667") << s;
      EXPECT_EQ(FormatServerEntry(e), s);  // written back unchanged by the list window
    }
  }
}

TEST(DefaultServersTest, UsersListIsNeverReplaced) {
  TempDir tmp;
  const platform::DataDir data(tmp.path());
  tmp.Write("servers.ini", "[NETWORKS]\r\ncount=1\r\n1=Mine\r\n");
  const std::filesystem::path candidates[] = {kShipped};
  EXPECT_EQ(InstallDefaultServerList(data, candidates), DefaultListResult::kPresent);
  EXPECT_EQ(ReadNetworks(data), std::vector<std::string>{"Mine"});

  TempDir empty;
  // With no candidates at all the result is kNoDefault, and no empty servers.ini may be left
  // behind.
  EXPECT_EQ(InstallDefaultServerList(platform::DataDir(empty.path()), {}), DefaultListResult::kNoDefault);
  EXPECT_FALSE(std::filesystem::exists(empty.path() / "servers.ini"));

  tmp.Write("file", "");
  std::string error;
  // The data directory lies beneath a regular file, so nothing can be created there, and the error
  // text must be filled in.
  EXPECT_EQ(InstallDefaultServerList(platform::DataDir(tmp.path() / "file" / "sub"), candidates, &error),
            DefaultListResult::kFailed);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace torva::config
