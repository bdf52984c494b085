#pragma once
// The user's popup definitions as Qt menus. User entries carry their own name marker, so
// rebuilding them removes only what an earlier build added (the server list's menus and
// every built-in entry stay), and a "$CLEARMENU" definition hides the built-in entries
// instead of deleting them.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "windows/popup_menus.h"
#include "windows/toolbar_file.h"

class QAction;
class QIcon;
class QMenu;
class QMenuBar;

namespace torva::qt {

// Hears a chosen entry's command lines.
using UserMenuRun = std::function<void(const std::vector<std::string>& body)>;

void BuildUserMenu(QMenu* menu, const windows::PopupMenu& definition, const UserMenuRun& run);
void BuildUserMenu(QMenuBar* bar, const windows::PopupMenu& definition, const UserMenuRun& run);

// A toolbar button's icon: a built-in name, else a bitmap file of the data directory (aqua
// is transparent); an empty icon when neither.
QIcon ToolbarIcon(const std::string& icon, const std::filesystem::path& data_dir);

}  // namespace torva::qt
