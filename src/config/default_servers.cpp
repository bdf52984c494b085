/*
 * Seeds the data directory's server list from a file shipped with the program, looked up in a
 * fixed order of places relative to the executable. It does nothing once the user has a list, and
 * an empty executable path means no default.
 */
#include "config/default_servers.h"

#include <system_error>

#include "config/ini_file.h"

namespace torva::config {

std::vector<std::filesystem::path> ShippedFileCandidates(const std::filesystem::path& program_dir,
                                                         std::string_view name) {
  const std::filesystem::path file(name);
  return {program_dir / "data" / file, program_dir.parent_path() / "data" / file,
          program_dir.parent_path() / "share" / "torva" / file};
}

DefaultListResult InstallDefaultServerList(const platform::DataDir& data_dir,
                                           std::span<const std::filesystem::path> candidates, std::string* error) {
  std::error_code ec;
  const std::filesystem::path target = data_dir.File(kServerListFile);
  // A failed existence check (ec set) counts as absent, so a copy is attempted.
  if (std::filesystem::exists(target, ec)) return DefaultListResult::kPresent;
  for (const auto& source : candidates) {
    // Candidates are tried in order and the first regular file wins; a read or write failure ends
    // the search with kFailed and does not move on to the next candidate.
    if (!std::filesystem::is_regular_file(source, ec)) continue;
    std::string bytes;
    if (!ReadWholeFile(source, bytes, error)) return DefaultListResult::kFailed;
    if (!data_dir.Ensure(error) || !WriteFileAtomic(target, bytes, error)) return DefaultListResult::kFailed;
    return DefaultListResult::kInstalled;
  }
  return DefaultListResult::kNoDefault;
}

DefaultListResult InstallShippedServerList(const platform::DataDir& data_dir, std::string* error) {
  const auto program = platform::OwnExecutablePath();
  if (program.empty()) return DefaultListResult::kNoDefault;
  return InstallDefaultServerList(data_dir, ShippedFileCandidates(program.parent_path(), kServerListFile), error);
}

}  // namespace torva::config
