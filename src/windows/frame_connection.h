#pragma once
// What a new server window takes from a connection profile's "User" section.

#include <filesystem>

#include "config/profile.h"
#include "irc/server_window.h"

namespace torva::windows {

// Nick, alternate nick (at most 45), user modes, the user name (the e-mail address before
// "@", at most 20; "torva" when empty), the full name (at most 80), the password (at most
// 45) and the connection entry network ":" server entry.
// The options record is read from `profile` when one is given.
irc::SessionSettings SessionSettingsFromProfile(const config::ProfileUser& user, const platform::DataDir& data_dir,
                                                const std::filesystem::path& profile = {});

}  // namespace torva::windows
