/*
 * FindFirst lets only one search run at a time by setting a process-wide flag. It then hands the
 * pattern and limits to a Search object, whose In method recurses through the tree. In reads one
 * directory, sorting its entries into files and subdirectories, and checks the sorted file names
 * before it descends into the sorted subdirectories. Stop counts every entry seen in the whole
 * search and stays true once the entry limit or the caller's callback has ended it.
 */
#include "services/file_search.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "irc/match.h"

namespace torva::services {

namespace {

bool search_running = false;

struct Search {
  std::string_view pattern;
  const FileSearch::Limits& limits;
  std::size_t entries = 0;
  bool stopped = false;

  bool Stop() {
    if (stopped) return true;
    // The count runs across all directories, so max_entries bounds the whole search rather than
    // one listing.
    if (++entries > limits.max_entries || (limits.should_stop && limits.should_stop())) stopped = true;
    return stopped;
  }

  std::optional<std::filesystem::path> In(const std::filesystem::path& dir, int depth) {
    std::error_code ec;
    std::vector<std::filesystem::path> files, subdirs;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (Stop()) return std::nullopt;
      const std::filesystem::directory_entry& e = *it;
      std::error_code kind_ec;
      if (e.is_symlink(kind_ec)) {
        // A link counts only as the file it points at; a link to a directory is left alone.
        if (e.is_regular_file(kind_ec)) files.push_back(e.path());
      } else if (e.is_directory(kind_ec)) {
        subdirs.push_back(e.path());
      } else if (e.is_regular_file(kind_ec)) {
        files.push_back(e.path());
      }
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files)
      if (irc::WildcardMatch(pattern, f.filename().string())) return f;
    if (depth >= limits.max_depth) return std::nullopt;
    std::sort(subdirs.begin(), subdirs.end());
    for (const auto& d : subdirs) {
      if (auto found = In(d, depth + 1)) return found;
      // A stop inside a deeper directory also ends the loop here, so no sibling is searched after
      // it.
      if (stopped) return std::nullopt;
    }
    return std::nullopt;
  }
};

}  // namespace

bool FileSearch::busy() { return search_running; }

std::optional<std::filesystem::path> FileSearch::FindFirst(std::string_view pattern,
                                                           const std::filesystem::path& directory,
                                                           const Limits& limits) {
  if (search_running || pattern.empty()) return std::nullopt;
  search_running = true;
  // The destructor clears the flag on every return, including when an exception leaves the search.
  struct Done {
    ~Done() { search_running = false; }
  } done;
  if (pattern == "*.*") pattern = "*";
  Search s{pattern, limits};
  return s.In(directory, 0);
}

}  // namespace torva::services
