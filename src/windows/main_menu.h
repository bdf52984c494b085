#pragma once
// The main menu's built-in items by name. The names are stable: toolbar buttons
// ("toolbar.irc"), /RUNMENU and scripts refer to items by them, and the desktop gives its
// menu items these names. An item with a command line does the same as that line in the
// active window; the others open the desktop's dialogs or switch its views.

#include <span>
#include <string_view>

namespace torva::windows {

struct MainMenuEntry {
  std::string_view name;     // stable; compared without regard to A-Z case
  std::string_view menu;     // the top-level menu it is under
  std::string_view caption;  // "&" marks the access key
  std::string_view command;  // empty: the desktop's own action
};

// In menu order.
std::span<const MainMenuEntry> BuiltinMainMenu();
const MainMenuEntry* FindBuiltinMainMenuItem(std::string_view name);

}  // namespace torva::windows
