/*
 * Holds the built-in main menu items in one constant table of name, menu, caption and command, in
 * menu order. The table can be read whole or searched by name. The lookup scans the table from the
 * start, compares names without regard to A-Z case, and returns the first match or null.
 */
#include "windows/main_menu.h"

#include <array>

#include "text/ascii_case.h"

namespace torva::windows {

namespace {

// The declared size must equal the number of initialisers. If there are fewer, the remaining
// entries are value-initialised with empty views and the array still compiles.
constexpr std::array<MainMenuEntry, 21> kMainMenu = {{
    {"connect", "&File", "&Connect...", ""},
    {"options", "&File", "&Options...", ""},
    {"colors", "&File", "&Colours...", ""},
    {"serverList", "&File", "Server &list...", ""},
    {"autoExec", "&File", "&After-connect commands...", ""},
    {"autoConn", "&File", "&Start-up connections...", ""},
    {"popupEditor", "&File", "&Popups...", ""},
    {"toolbarEditor", "&File", "Tool&bar buttons...", ""},
    {"registerFileType", "&File", "&Register .chat files", ""},
    {"exit", "&File", "E&xit", "/exit"},
    {"showToolbar", "&View", "&Toolbar", ""},
    {"showStatusBar", "&View", "Status &bar", ""},
    {"showTabs", "&View", "Window t&abs", ""},
    {"tabBlink", "&View", "&Blinking tabs", ""},
    {"closeWindow", "&Window", "C&lose", "/close"},
    {"cascade", "&Window", "&Cascade", "/cascade"},
    {"tile", "&Window", "&Tile", "/tile"},
    {"minimizeAll", "&Window", "&Minimize all", ""},
    {"timers", "&Window", "Ti&mers", "/timer"},
    {"clearWindow", "&Window", "Clea&r text", "/clear"},
    {"disconnect", "&Window", "&Disconnect", "/quit"},
}};

}  // namespace

std::span<const MainMenuEntry> BuiltinMainMenu() { return kMainMenu; }

const MainMenuEntry* FindBuiltinMainMenuItem(std::string_view name) {
  for (const MainMenuEntry& e : kMainMenu)
    if (text::EqualsNoCase(e.name, name)) return &e;
  return nullptr;
}

}  // namespace torva::windows
