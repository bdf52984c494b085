#pragma once
// The first "servers.ini": a list of well-known public networks shipped with the program
// (data/servers.ini in the source tree) and copied into the data directory on first
// start, when the user has no server list yet. A user's own list is never replaced.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"

namespace torva::config {

inline constexpr std::string_view kServerListFile = "servers.ini";

// Where a file shipped with the program may be, for a program in `program_dir`: beside
// it in "data", in "data" one level up (a build directory inside the source tree), and
// in "share/torva" of the install prefix.
std::vector<std::filesystem::path> ShippedFileCandidates(const std::filesystem::path& program_dir,
                                                         std::string_view name);

enum class DefaultListResult { kPresent, kInstalled, kNoDefault, kFailed };

// Copies the first existing candidate to "servers.ini" in the data directory when that
// file is missing. kFailed, with `error`, when the copy could not be made.
DefaultListResult InstallDefaultServerList(const platform::DataDir& data_dir,
                                           std::span<const std::filesystem::path> candidates,
                                           std::string* error = nullptr);

// The same for the running program: the list shipped beside it, found from where the
// program file is.
DefaultListResult InstallShippedServerList(const platform::DataDir& data_dir, std::string* error = nullptr);

}  // namespace torva::config
