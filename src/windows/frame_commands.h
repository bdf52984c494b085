#pragma once
// The command words the frame carries out: arranging and closing windows, ending the
// program, logging in with a profile, the mode dialog, running a main-menu item, playing
// media and sounds, speaking, saving a window's text, and /ASERV. What each decides
// (which file plays, which speech program speaks, whether a profile exists) and its texts
// are here; the frame's view only moves windows and shows dialogs.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "irc/session_hooks.h"
#include "platform/data_dir.h"

namespace torva::windows {

class Connection;

// Runs command `id` from `source` (nullptr: the server window); false when it is not one
// of the frame's commands (the processor then says the command is not available).
bool RunFrameCommand(Connection& connection, irc::SessionWindow* source, int id, std::string_view rest);

// Where a sound or media file named in a command is looked for: as given when it has a
// folder, else in the sound folder and then in the data directory.
std::vector<std::filesystem::path> MediaCandidates(std::string_view file, std::string_view sound_path,
                                                   const platform::DataDir& data_dir);

}  // namespace torva::windows
