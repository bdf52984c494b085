#pragma once
// Running the user's popup entries and main-menu items in a connection, for both
// programs: the desktop calls these from its menus, torva-cli from its "/popup" lines and
// /RUNMENU.

#include <string>
#include <string_view>
#include <vector>

#include "irc/session_hooks.h"
#include "script/variables.h"
#include "windows/front_end.h"
#include "windows/popup_menus.h"

namespace torva::windows {

class Connection;
class MessageWindow;

// The parameters of an entry run in a conversation window: a query or chat window gives
// "1" and "nick" (the partner), "address" and "addrmask" (the partner's address and mask
// as the window keeps them); a channel gives "1", "2", ... (the `selected` member-list
// entries in list order, without their marks); both give "#" (the window's name).
script::VariableList PopupParameters(const MessageWindow& window, const std::vector<std::string>& selected);

// Runs an entry's command lines in `window` (nullptr: the server window, with the server
// name as "#" and no parameters). False when the expansion halted.
bool RunPopupBody(Connection& c, irc::SessionWindow* window, const std::vector<std::string>& body,
                  const std::vector<std::string>& selected);

// Chooses a main-menu item by name without a desktop: a user entry of the main-menu
// definition runs in `active` (nullptr: the server window); a built-in item with a
// command line runs that line there; the others have no command here. What runs, runs
// once the current command is over.
FrameView::MenuResult ChooseMainMenuItem(Connection& c, std::string_view name, irc::SessionWindow* active);

// torva-cli's "/popup [place [name [window [selected...]]]]": without a name the place's
// entries are listed ("UserMenuItem3 Ops/Op: /mode # +o $1"), without a place the
// places and their files; with a name the entry runs in the window named (else the server window) with
// the selected nicks. Returns the lines to show.
std::vector<std::string> PopupCommand(Connection& c, std::string_view rest);

}  // namespace torva::windows
