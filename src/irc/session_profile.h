#pragma once
// Putting a session's settings together from a connection profile and the utility
// settings file.

#include <filesystem>

#include "irc/server_window.h"
#include "platform/data_dir.h"

namespace torva::irc {

// The proxy settings of "vizerazo.ini", section "SOCKS".
SocksSettings ReadSocksSettings(const platform::DataDir& data_dir);

// Who the user is (section "User"), the options sections, the connection entry
// (network ":" server entry) and the proxy settings.
SessionSettings LoadSessionSettings(const std::filesystem::path& profile, const platform::DataDir& data_dir);

}  // namespace torva::irc
