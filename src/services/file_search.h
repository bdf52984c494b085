#pragma once
// Finding a file by name pattern in a directory tree: the search behind a script's
// `whereis` and the file server's WHEREIS.
//
//   services::FileSearch::Limits limits{.max_depth = 8, .should_stop = [&] { return late(); }};
//   if (auto found = services::FileSearch::FindFirst("*.txt", "/home/me/files", limits)) ...
//
// The search goes depth first: the files of a directory before its subdirectories, both
// in name order. Symbolic links to directories are not followed (a link loop cannot trap
// it, and it stays inside the tree it was given); links to files count as files. Only one
// search runs at a time: a search started while another runs (from a handler that runs
// in between) finds nothing at once.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace torva::services {

class FileSearch {
 public:
  struct Limits {
    int max_depth = 16;                // levels of subdirectories below the start
    std::size_t max_entries = 200000;  // directory entries looked at in all
    // Asked between entries; true ends the search with nothing found.
    std::function<bool()> should_stop;
  };

  // The full path of the first file matching `pattern` (wildcards "*" and "?", A-Z case
  // ignored; "*.*" matches every name) in `directory` or below it; nothing when there is
  // none, when the search was stopped, or when another search is running.
  static std::optional<std::filesystem::path> FindFirst(std::string_view pattern,
                                                        const std::filesystem::path& directory, const Limits& limits);
  static bool busy();
};

}  // namespace torva::services
