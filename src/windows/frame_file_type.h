#pragma once
// Registering the program as the handler of link files (".chat", "application/x-chat")
// with the desktop: a MIME type definition and a desktop entry under the user's data
// directory ($XDG_DATA_HOME, else ~/.local/share). Done on request, not at every start.

#include <filesystem>
#include <string>

#include "platform/data_dir.h"

namespace torva::windows {

inline constexpr std::string_view kChatMimeType = "application/x-chat";
// The icon theme name of link files (and of the program's desktop entry).
inline constexpr std::string_view kChatIconName = "application-x-chat";
// What a failed registration shows, followed by the error number.
inline constexpr std::string_view kRegistrationError = "Registration error:";

// $XDG_DATA_HOME when absolute, else $HOME/.local/share.
std::filesystem::path UserDataHome(const platform::EnvLookup& env = {});

// The desktop entry's Exec value: the program quoted as desktop entries want, then %f.
std::string DesktopExec(const std::filesystem::path& program);

// Writes the MIME definition, the desktop entry and the icon (hicolor theme), then asks the desktop's databases to
// take them in (when their tools are installed). 0 on success, else an error number
// (errno of the failed write, or the exit status of a failed tool).
int RegisterFileType(const std::filesystem::path& program, const std::filesystem::path& data_home);

}  // namespace torva::windows
