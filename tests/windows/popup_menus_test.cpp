// Popup definitions read into menu trees, entries run with the selection as parameters,
// main-menu items chosen by name without a desktop, and the toolbar file.

#include "windows/popup_menus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "support/manual_loop.h"
#include "support/temp_dir.h"
#include "text/ascii_case.h"
#include "windows/connection.h"
#include "windows/frame_settings.h"
#include "windows/main_menu.h"
#include "windows/popup_runner.h"
#include "windows/toolbar_file.h"
#include "windows/window_fixture.h"

namespace torva::windows {
namespace {

using testing::Line;

// The tree as text: one line per entry, indented by depth: "name caption = body" for a
// command, "name caption >" for a submenu, "-" for a separator.
void Describe(const std::vector<PopupItem>& items, const std::string& indent, std::vector<std::string>& out) {
  // Submenus recurse with two more spaces of indent, so the depth can be read from the text.
  for (const PopupItem& item : items) {
    switch (item.kind) {
      case PopupItem::Kind::kSeparator: out.push_back(indent + "-"); break;
      case PopupItem::Kind::kSubmenu:
        out.push_back(indent + item.name + " " + item.caption + " >");
        Describe(item.children, indent + "  ", out);
        break;
      case PopupItem::Kind::kCommand: {
        std::string body;
        // The body's command lines are joined with " | " so that a multi-line body fits in one
        // string.
        for (const auto& line : item.body) body += (body.empty() ? "" : " | ") + line;
        out.push_back(indent + item.name + " " + item.caption + " = " + body);
        break;
      }
    }
  }
}

std::vector<std::string> Tree(const std::vector<std::string>& lines, bool* cleared = nullptr) {
  // The first number handed to a generated entry name. Each numbered entry takes the next one.
  int next = 1;
  const PopupMenu menu = BuildPopupMenu(lines, &next);
  // clear_builtin is set by a "$ClearMenu" line, as the case using it shows.
  if (cleared) *cleared = menu.clear_builtin;
  std::vector<std::string> out;
  Describe(menu.items, "", out);
  return out;
}

TEST(PopupMenus, DefinitionsBecomeTreesWithTheirCaptions) {
  using Lines = std::vector<std::string>;
  struct Case {
    Lines definition;
    Lines tree;
    bool cleared = false;
  };
  // Entries are numbered in file order, submenus included. Separators, comments and empty lines
  // take no number. In "Three: /c |  /d" each command line loses its leading spaces but keeps its
  // trailing ones, so " /c " and "  /d" become "/c " and "/d". A 90-character caption is cut to
  // 80.
  const std::vector<Case> cases = {
      {{"Ops", ".Op:/mode # +o $1", ".Deop:/mode # -o $1", "Whois:/whois $1"},
       {"UserMenuItem1 Ops >", "  UserMenuItem2 Op = /mode # +o $1", "  UserMenuItem3 Deop = /mode # -o $1",
        "UserMenuItem4 Whois = /whois $1"}},
      // A dotted line that follows no submenu is a top-level entry and keeps its dot.
      {{".Lonely:/x", "Top:/y"}, {"UserMenuItem1 .Lonely = /x", "UserMenuItem2 Top = /y"}},
      // Nesting two deep; a line of another depth ends the submenus and is read again.
      {{"A", ".B", "..C:/c", ".D:/d", "E:/e"},
       {"UserMenuItem1 A >", "  UserMenuItem2 B >", "    UserMenuItem3 C = /c", "  UserMenuItem4 D = /d",
        "UserMenuItem5 E = /e"}},
      // A submenu without entries; a line two deeper than its submenu is read at the top.
      {{"Empty", "..Deep:/z"}, {"UserMenuItem1 Empty >", "UserMenuItem2 ..Deep = /z"}},
      // Comments, empty lines and separators; a body split into its command lines.
      {{"; a comment", "", "-", "Two:/a|/b", "Sub", ".;inside", "", ".In:/i", "Three: /c |  /d"},
       {"-", "UserMenuItem1 Two = /a | /b", "UserMenuItem2 Sub >", "  UserMenuItem3 In = /i",
        "UserMenuItem4 Three = /c  | /d"}},
      {{"$ClearMenu", "Only:/o"}, {"UserMenuItem1 Only = /o"}, true},
      {{"-"}, {"-"}},
      {{std::string(90, 'x') + ":/long"}, {"UserMenuItem1 " + std::string(80, 'x') + " = /long"}},
  };
  for (const Case& c : cases) {
    bool cleared = false;
    // Each failure is labelled with the case's first definition line.
    EXPECT_EQ(Tree(c.definition, &cleared), c.tree) << c.definition.front();
    EXPECT_EQ(cleared, c.cleared) << c.definition.front();
  }
}

TEST(PopupMenus, EntryNamesNeverCollideWithTheServerListMenu) {
  // The server list's menus are "UserPopup<n>": rebuilding the user entries, which
  // removes every entry with the user marker, must leave those alone.
  int next = 1;
  // The three numbered entries take 1, 2 and 3, which leaves next at 4 for the following build.
  const PopupMenu menu = BuildPopupMenu({"A:/a", "B", ".C:/c"}, &next);
  for (const PopupListing& l : ListPopupItems(menu)) {
    // Every listed entry carries the user prefix, and none starts with "UserPopup".
    EXPECT_TRUE(l.item->name.starts_with(kUserMenuItemPrefix)) << l.item->name;
    EXPECT_FALSE(l.item->name.starts_with("UserPopup")) << l.item->name;
  }
  // The prefix is not itself a start of "UserPopup1", so removing by prefix cannot catch the
  // server list's menus.
  EXPECT_FALSE(std::string_view("UserPopup1").starts_with(kUserMenuItemPrefix));
  EXPECT_EQ(next, 4) << "numbers run on across builds";
}

TEST(PopupMenus, MissingFilesAreMadeAndTheNamesAreSaved) {
  torva::testing::TempDir home;
  // Written with CRLF, and read back without it, as the check on the loaded lines shows.
  home.Write("mine.irc", "Hello:/msg # hi\r\n");
  {
    // The settings point the channel popup at a file of another name. The block ends the IniFile
    // before PopupSet opens the settings.
    const auto ini = config::IniFile::Open(MainSettingsPath(platform::DataDir(home.path())));
    ASSERT_TRUE(ini->WriteString("Popups", "chanpop", "mine.irc"));
  }
  PopupSet set{platform::DataDir(home.path())};
  set.Load();
  EXPECT_EQ(set.lines(PopupPlace::kChannelText), std::vector<std::string>{"Hello:/msg # hi"});
  // Popup files that did not exist are created holding only a separator line, ended by CRLF.
  EXPECT_EQ(home.Read("servpop.irc"), "-\r\n");
  EXPECT_EQ(home.Read("mainmenu.irc"), "-\r\n");
  // Only the main-menu slot holds new lines here.
  std::array<std::optional<std::vector<std::string>>, kPopupPlaceCount> changed;
  changed[static_cast<std::size_t>(PopupPlace::kMainMenu)] = std::vector<std::string>{"Go:/join #go"};
  std::string error;
  ASSERT_TRUE(set.Save(changed, &error)) << error;
  EXPECT_EQ(home.Read("mainmenu.irc"), "Go:/join #go\r\n");
  // After the save, the first entry of the new main menu can be found again by its generated name.
  ASSERT_NE(
      FindPopupItem(set.menu(PopupPlace::kMainMenu), ListPopupItems(set.menu(PopupPlace::kMainMenu))[0].item->name),
      nullptr);
  const auto ini = config::IniFile::Open(MainSettingsPath(platform::DataDir(home.path())));
  // The default file names are written to the settings, and the custom chanpop name is kept.
  EXPECT_EQ(ini->ReadString("Popups", "servpop"), "servpop.irc");
  EXPECT_EQ(ini->ReadString("Popups", "chanpop"), "mine.irc");
  EXPECT_EQ(ini->ReadString("Popups", "mainmenu"), "mainmenu.irc");
}

// ---- running entries ------------------------------------------------------------------

struct Views final : ConnectionViews {
  testing::RecordingServerView server;
  std::map<std::string, testing::RecordingView> windows;
  irc::ServerWindowView* ServerTextView() override { return &server; }
  MessageWindowView* CreateWindowView(WindowKind, std::string_view name) override {
    // std::map creates a view per window name on first use, and its nodes never move, so the
    // pointer handed out stays valid.
    return &windows[std::string(name)];
  }
};

// A frame whose menu choices go where torva-cli sends them.
struct HeadlessFrame final : FrameView {
  Connection* connection = nullptr;
  // Every menu choice goes to ChooseMainMenuItem with the connection, which must therefore be set
  // before any choice is made.
  MenuResult ChooseMenuItem(std::string_view name) override { return ChooseMainMenuItem(*connection, name, nullptr); }
};

class PopupRunTest : public ::testing::Test {
 protected:
  PopupRunTest() {
    // The transport factory returns null, so nothing reaches a network. The frame pointer is what
    // routes main-menu choices to HeadlessFrame.
    list = std::make_unique<ConnectionList>(ProgramServices{.loop = loop,
                                                            .transports = [] { return nullptr; },
                                                            .data_dir = platform::DataDir(home.path()),
                                                            .frame = &frame});
    irc::SessionSettings s;
    s.nick = "me";
    connection = &list->Open(std::move(s), views);
    // The frame gets its connection only once Open has returned it.
    frame.connection = connection;
  }
  // The command a timer was given: the lines of an entry make one, so what they were
  // filled in with can be read back.
  std::string TimerCommand(std::string_view name) {
    const auto t = connection->timers().Find(name);
    // "(none)" stands for no timer of that name, so a halted entry is easy to check.
    return t ? t->command : "(none)";
  }

  torva::testing::TempDir home;
  torva::testing::ManualLoop loop;
  HeadlessFrame frame;
  Views views;
  std::unique_ptr<ConnectionList> list;
  Connection* connection = nullptr;
};

TEST_F(PopupRunTest, EntriesRunWithTheSelectionAsParameters) {
  auto room = connection->OpenWindow(WindowKind::kChannel, "#room");
  room->SetMembers({"@alice", "+bob", "carol"});
  auto query = connection->OpenWindow(WindowKind::kQuery, "dave");
  query->ShowMessageLine(kCodePrivmsg, "dave", "hi", "dave@host.example");

  // Selected nicks lose their @ and + marks in $1 and $2, and $# becomes the channel's name.
  EXPECT_TRUE(RunPopupBody(*connection, room.get(), {"/timer chan 1 1 /x $1 $2 $#"}, {"@alice", "+bob"}));
  EXPECT_EQ(TimerCommand("chan"), "/x alice bob #room");
  // In a query, $1 and $nick are the peer. $address comes from the message shown earlier in the
  // window, and $addrmask gives the window's peer_mask.
  EXPECT_TRUE(RunPopupBody(*connection, query.get(), {"/timer q 1 1 /x $1 $nick $address $addrmask $#"}, {}));
  EXPECT_EQ(TimerCommand("q"), "/x dave dave dave@host.example " + query->peer_mask() + " dave");
  EXPECT_FALSE(query->peer_mask().empty());
  // The server window: its name as "#" (nothing selected counts there).
  EXPECT_TRUE(RunPopupBody(*connection, nullptr, {"/timer s 1 1 /x $# end"}, {"ignored"}));
  EXPECT_TRUE(TimerCommand("s").starts_with("/x " + connection->server().ServerName())) << TimerCommand("s");
  // "$$1" with nobody selected halts: nothing runs.
  EXPECT_FALSE(RunPopupBody(*connection, room.get(), {"/timer none 1 1 /x $$1"}, {}));
  EXPECT_EQ(TimerCommand("none"), "(none)");
}

TEST_F(PopupRunTest, EveryMainMenuItemCanBeChosenByName) {
  list->popups().SetLines(PopupPlace::kMainMenu, {"Mine", ".Make timer:/timer made 1 1 /x"});
  // Built-in items with no command report their upper-cased name and a separator. The others show
  // nothing at the moment they are chosen.
  for (const MainMenuEntry& e : BuiltinMainMenu()) {
    views.server.lines.clear();
    connection->TypeServerInput("/runmenu " + std::string(e.name));
    const std::vector<std::string> expected =
        e.command.empty()
            ? std::vector<std::string>{Line(15, "Menu item has no command: " + text::UpperAZ(e.name)), "-"}
            : std::vector<std::string>{};
    EXPECT_EQ(views.server.lines, expected) << e.name;
    // Choices run on the loop's next turn, so each item is dealt with before the next is typed.
    loop.Advance(0);
  }
  views.server.lines.clear();
  connection->TypeServerInput("/runmenu timers");
  loop.Advance(0);  // chosen once the command is over
  EXPECT_EQ(views.server.lines.at(0), Line(16, "Status of timers:"));

  // A user entry is chosen by its generated name, just like a built-in item.
  const std::string item = ListPopupItems(list->popups().menu(PopupPlace::kMainMenu)).at(0).item->name;
  connection->TypeServerInput("/runmenu " + item);
  // Not made until the loop turns, because the choice is deferred.
  EXPECT_FALSE(connection->timers().Find("made"));
  loop.Advance(0);
  EXPECT_TRUE(connection->timers().Find("made"));

  views.server.lines.clear();
  connection->TypeServerInput("/runmenu nothing");
  // An unknown name is reported upper-cased, followed by a separator.
  EXPECT_EQ(views.server.lines, (std::vector<std::string>{Line(15, "Menu item not found: NOTHING"), "-"}));
}

TEST_F(PopupRunTest, HeadlessPopupLinesListAndRunEntries) {
  list->popups().SetLines(PopupPlace::kMemberList, {"Ops", ".Op:/timer op 1 1 /mode # +o $1", "Whois:/whois $1"});
  // The leading space is tolerated. Each listing line starts with the entry's name and a space,
  // and a submenu's caption is joined to its entry's caption with "/".
  const auto listing = PopupCommand(*connection, " popups");
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_TRUE(listing[0].ends_with(" Ops/Op: /timer op 1 1 /mode # +o $1")) << listing[0];
  EXPECT_TRUE(listing[1].ends_with(" Whois: /whois $1")) << listing[1];
  // An empty argument lists one line per popup place.
  EXPECT_EQ(PopupCommand(*connection, "").size(), kPopupPlaceCount);
  EXPECT_EQ(PopupCommand(*connection, "nowhere"), std::vector<std::string>{"No such popup menu: nowhere"});

  auto room = connection->OpenWindow(WindowKind::kChannel, "#room");
  room->SetMembers({"@alice", "bob"});
  // The entry name is everything before the first space of its listing line.
  const std::string op = listing[0].substr(0, listing[0].find(' '));
  // The window is looked up before anything runs, and an unknown one is reported.
  EXPECT_EQ(PopupCommand(*connection, "popups " + op + " #nowhere bob"),
            std::vector<std::string>{"No such window: #nowhere"});
  EXPECT_TRUE(PopupCommand(*connection, "popups " + op + " #room bob").empty());
  // "#" became the named window and $1 the nick given after it.
  EXPECT_EQ(TimerCommand("op"), "/mode #room +o bob");
}

// ---- the toolbar ----------------------------------------------------------------------

TEST(ToolbarFile, ReadAndWrittenBackUnchangedKeepsItsBytes) {
  torva::testing::TempDir home;
  // CRLF throughout, with an empty line between sections but none after the last. Writing back
  // what was read must give these exact bytes.
  const std::string original =
      "[toolbar]\r\nstyle=1\r\ntoolcount=2\r\ntool1=Connect\r\ntool2=Tile them\r\n\r\n"
      "[Connect]\r\nicon=BMP_LOGIN\r\ngroup=0\r\ninternal=0\r\ncommand=connect\r\nhint=Connect to a server\r\n"
      "width=40\r\n\r\n"
      "[Tile them]\r\nicon=ttb_tile.bmp\r\ngroup=1\r\ninternal=12\r\ncommand=tile\r\nhint=\r\n";
  home.Write("toolbar.irc", original);
  const auto bar = ReadToolbar(home.path() / "toolbar.irc");
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0], (ToolbarButton{"Connect", "BMP_LOGIN", 0, 0, "connect", "Connect to a server", 40}));
  // The second section has no width key and reads as 0. Its empty hint stays empty.
  EXPECT_EQ(bar[1], (ToolbarButton{"Tile them", "ttb_tile.bmp", 1, 12, "tile", "", 0}));
  std::string error;
  ASSERT_TRUE(WriteToolbar(home.path() / "toolbar.irc", bar, &error)) << error;
  EXPECT_EQ(home.Read("toolbar.irc"), original);

  // A button less and one more: what is read back is what was written.
  std::vector<ToolbarButton> changed{bar[1], ToolbarButton{"Exit", "BMP_PREF", 0, 3, "exit", "Leave", 0}};
  ASSERT_TRUE(WriteToolbar(home.path() / "toolbar.irc", changed, &error)) << error;
  EXPECT_EQ(ReadToolbar(home.path() / "toolbar.irc"), changed);
  // Defaults for keys that are missing; a caption seen before is skipped.
  home.Write("toolbar.irc", "[toolbar]\r\ntoolcount=3\r\ntool1=A\r\ntool2=A\r\ntool3=\r\n");
  EXPECT_EQ(ReadToolbar(home.path() / "toolbar.irc"), (std::vector<ToolbarButton>{ToolbarButton{.caption = "A"}}));
  // A file that does not exist yields no buttons.
  EXPECT_TRUE(ReadToolbar(home.path() / "missing.irc").empty());
}

TEST(ToolbarFile, PressingAndAddingButtonsSayWhatIsWrong) {
  // Stands in for the menu, answering with each of the four lookup outcomes.
  auto lookup = [](std::string_view name) {
    if (name == "tile") return MenuLookup::kItemWithAction;
    if (name == "bare") return MenuLookup::kItemWithoutAction;
    if (name == "odd") return MenuLookup::kNotAnItem;
    return MenuLookup::kNotFound;
  };
  struct Case {
    std::string command;
    bool act;
    std::string message;
  };
  // A slash command and an empty command are neither acted on as menu items nor reported, even
  // though the lookup would not find them.
  for (const Case& c : std::vector<Case>{{"tile", true, ""},
                                         {"bare", false, "Unassigned button action: bare"},
                                         {"odd", false, "Invalid button action: odd"},
                                         {"gone", false, "Unknown button action: gone"},
                                         {"", false, ""},
                                         {"/join #x", false, ""}}) {
    const ToolbarPress press = PressToolbarButton(c.command, lookup);
    EXPECT_EQ(press.act, c.act) << c.command;
    EXPECT_EQ(press.message, c.message) << c.command;
  }
  const std::vector<ToolbarButton> bar{ToolbarButton{.caption = "Tile"}};
  // A missing icon and a missing menu item each get their own message, and so does a caption
  // already on the bar. std::nullopt means the button may be added.
  EXPECT_EQ(CheckNewToolbarButton(bar, "New", false, true), "Select an icon first");
  EXPECT_EQ(CheckNewToolbarButton(bar, "New", true, false), "Select a menu item first");
  EXPECT_EQ(CheckNewToolbarButton(bar, "Tile", true, true), "Tile already appears in the toolbar");
  EXPECT_EQ(CheckNewToolbarButton(bar, "New", true, true), std::nullopt);
}

}  // namespace
}  // namespace torva::windows
