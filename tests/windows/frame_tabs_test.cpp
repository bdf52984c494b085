/*
 * Tests the frame's tab strip model, the recent-channels submenu, and the server and favourite
 * menus built from INI files in the data directory. Tabs are keyed by window pointer and kept in
 * creation order. Each tab carries a caption, an attention flag and a colour state that Tick flips
 * while blinking is on. Menus come back as FrameSubmenu values whose items hold a name, a caption
 * and a slash command.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "text/cp874.h"
#include "windows/frame_menus.h"
#include "windows/frame_tabs.h"

using namespace torva;
using namespace torva::windows;
using namespace torva::text::literals;

namespace {

// Only the addresses matter: three distinct objects give three distinct tab keys, whatever their
// values.
const int a = 0, b = 0, c = 0;  // window identities

std::vector<std::string> Captions(const FrameTabs& t) {
  std::vector<std::string> r;
  for (const auto& tab : t.tabs()) r.push_back(tab.caption);
  return r;
}

TEST(FrameTabs, CreationOrderSelectionAndRemoval) {
  FrameTabs tabs;
  tabs.AddWindowTab(&a, "server");
  tabs.AddWindowTab(&b, "#one");
  tabs.AddWindowTab(&c, "#two");
  EXPECT_EQ(Captions(tabs), (std::vector<std::string>{"server", "#one", "#two"}));
  EXPECT_EQ(tabs.ActiveTabWindow(), &c) << "a new tab is selected";
  tabs.RenameWindowTab(&b, "#uno");
  tabs.ActivateWindowTab(&b);
  tabs.RemoveWindowTab(&a);  // before the selection: the selection stays on its window
  EXPECT_EQ(tabs.ActiveTabWindow(), &b);
  EXPECT_EQ(Captions(tabs), (std::vector<std::string>{"#uno", "#two"}));
  // Removing the selected tab leaves no selection rather than moving it to a neighbour.
  tabs.RemoveWindowTab(&b);
  EXPECT_EQ(tabs.ActiveTabWindow(), nullptr);
  tabs.RemoveWindowTab(&b);  // twice: nothing
  EXPECT_EQ(tabs.tabs().size(), 1u);
}

TEST(FrameTabs, ActivityMarksInactiveTabsAndActivationClears) {
  struct Case {
    int tab_option;
    int plain, marked;
  } const cases[] = {{0, 0, 1}, {1, 2, 3}};
  for (const auto& k : cases) {
    FrameTabs tabs;
    tabs.SetOptions(k.tab_option, /*blink=*/true);
    tabs.AddWindowTab(&a, "server");
    tabs.AddWindowTab(&b, "#chan");  // active
    tabs.MarkWindowTab(&b);
    EXPECT_FALSE(tabs.tabs()[1].attention) << "the active window is never marked";
    tabs.MarkWindowTab(&a);
    EXPECT_TRUE(tabs.tabs()[0].attention);
    EXPECT_EQ(tabs.tabs()[0].color_state, k.marked);
    EXPECT_TRUE(FrameTabs::DrawsRed(tabs.tabs()[0]));
    tabs.Tick();  // blink off
    EXPECT_EQ(tabs.tabs()[0].color_state, k.plain);
    tabs.Tick();  // on again
    EXPECT_EQ(tabs.tabs()[0].color_state, k.marked);
    // Activation clears the mark and returns the colour to that option's plain state.
    tabs.ActivateWindowTab(&a);
    EXPECT_FALSE(tabs.tabs()[0].attention);
    EXPECT_EQ(tabs.tabs()[0].color_state, k.plain);
  }
}

// With blinking off, Tick leaves a marked tab at state 1 on every call.
TEST(FrameTabs, WithoutBlinkingAMarkStaysLit) {
  FrameTabs tabs;
  tabs.SetOptions(0, /*blink=*/false);
  tabs.AddWindowTab(&a, "a");
  tabs.AddWindowTab(&b, "b");
  tabs.MarkWindowTab(&a);
  for (int i = 0; i < 3; ++i) {
    tabs.Tick();
    EXPECT_EQ(tabs.tabs()[0].color_state, 1);
  }
}

// Names are stored lower-cased. A re-add in any case returns false and keeps the order, and a
// thirteenth new name drops the oldest. Before any add the menu holds one placeholder item with an
// empty command, so choosing it runs nothing.
TEST(RecentChannels, KeepsTwelveLowerCasedWithoutDuplicates) {
  RecentChannels recent;
  EXPECT_EQ(recent.Menu().items.size(), 1u);
  EXPECT_EQ(recent.Menu().items[0].caption, "(ว่าง)"_cp874);
  EXPECT_TRUE(recent.Menu().items[0].command.empty());
  for (int i = 1; i <= 12; ++i) EXPECT_TRUE(recent.Add("#Chan" + std::to_string(i)));
  EXPECT_FALSE(recent.Add("#CHAN5")) << "re-adding changes nothing";
  EXPECT_EQ(recent.names().front(), "#chan1");
  EXPECT_TRUE(recent.Add("#thirteen"));
  ASSERT_EQ(recent.names().size(), 12u);
  EXPECT_EQ(recent.names().front(), "#chan2") << "the oldest went";
  EXPECT_EQ(recent.names().back(), "#thirteen");
  const FrameSubmenu menu = recent.Menu();
  EXPECT_EQ(menu.name, "Recentchannels1");
  EXPECT_EQ(menu.caption, "ห้องที่เคยเข้า "_cp874);
  ASSERT_EQ(menu.items.size(), 12u);
  EXPECT_EQ(menu.items[11].name, "Recent12");
  EXPECT_EQ(menu.items[11].command, "/join #thirteen");
}

// Thirty servers for one network give 22 server items plus a "More..." item that opens the server
// list, 23 in all. A port range is kept as written, and a server without a port gets 6667. The
// command is "/server network;host:port", and the text after ';' in the entry becomes the caption.
TEST(ServerMenu, ThirtyEntriesShowTwentyTwoAndMore) {
  torva::testing::TempDir dir;
  std::string ini = "[Networks]\r\nCount=2\r\n1=BigNet\r\n2=Small\r\n[BigNet]\r\nCount=30\r\n";
  for (int i = 1; i <= 30; ++i)
    ini += std::to_string(i) + "=irc" + std::to_string(i) + ".big.test:6660-6669;Server " + std::to_string(i) + "\r\n";
  ini += "[Small]\r\nCount=1\r\n1=irc.small.test;Only one\r\n";
  dir.Write("servers.ini", ini);
  const auto menus = BuildServerMenu(platform::DataDir(dir.path()));
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].name, "UserPopup1");
  EXPECT_EQ(menus[0].caption, "BigNet");
  ASSERT_EQ(menus[0].items.size(), 23u);
  EXPECT_EQ(menus[0].items[0].caption, "Server 1");
  EXPECT_EQ(menus[0].items[0].command, "/server BigNet;irc1.big.test:6660-6669");
  EXPECT_EQ(menus[0].items[21].caption, "Server 22");
  EXPECT_EQ(menus[0].items[22].caption, "More...");
  EXPECT_TRUE(menus[0].items[22].opens_server_list);
  ASSERT_EQ(menus[1].items.size(), 1u);
  // Small's first item is numbered 23, right after the 22 servers shown for BigNet.
  EXPECT_EQ(menus[1].items[0].name, "UserPopups23") << "item numbers run across networks";
  EXPECT_EQ(menus[1].items[0].command, "/server Small;irc.small.test:6667");
}

// Each channel of a group becomes an item whose command is "/join" followed by the channel name.
TEST(FavouriteMenu, OneJoinPerChannelOfEachGroup) {
  torva::testing::TempDir dir;
  dir.Write("channels.ini", "[Groups]\r\nCount=1\r\n1=Friends\r\n[Friends]\r\nCount=2\r\n1=#a\r\n2=#b\r\n");
  const auto menus = BuildFavouriteMenu(platform::DataDir(dir.path()));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].caption, "Friends");
  ASSERT_EQ(menus[0].items.size(), 2u);
  EXPECT_EQ(menus[0].items[1].command, "/join #b");
}

}  // namespace
