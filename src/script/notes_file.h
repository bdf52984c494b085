#pragma once
// The user's notes: "notes.txt" in the data directory, opened in a text editor from the
// edit-notes command of server, channel and query windows.

#include <optional>
#include <string>
#include <string_view>

#include "platform/data_dir.h"
#include "platform/launcher.h"

namespace torva::script {

// The notes file's name (in the data directory).
inline constexpr std::string_view kNotesFile = "notes.txt";

// Hands the notes file to `editor` (the EDITOR setting; empty: the desktop's opener for
// text files). The line to add to the window the command came from when that failed;
// nothing when the editor started.
std::optional<std::string> EditNotes(platform::Launcher& launcher, const platform::DataDir& data_dir,
                                     std::string_view editor);

}  // namespace torva::script
