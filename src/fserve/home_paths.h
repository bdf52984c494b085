#pragma once
// Where a name typed by a file-server user leads, never outside that user's home folder.
//
// A session keeps its current folder as a path below its home. A typed name is read with
// both separators; "." and ".." are taken apart name by name, so ".." can climb back to
// the home folder but never above it. A full path counts only when it names a place at or
// below the home folder. Control bytes (NUL, CR, LF and the rest below 32) and drive forms
// ("c:", "c:\") are refused. What the names lead to on disk is checked as well: a symbolic
// link inside the home folder that points outside it is refused like "..".
//
//   auto below = fserve::ResolveBelowHome(home, current, "docs\\..\\music");  // "music"
//   if (below && fserve::StaysInside(home, *below)) ...

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torva::fserve {

// The place `name` (code page 874 text) names, as a path below `home` (empty: the home
// folder itself), read from `current` (also below `home`); nothing when the name is
// refused or climbs out of the home folder.
std::optional<std::filesystem::path> ResolveBelowHome(const std::filesystem::path& home,
                                                      const std::filesystem::path& current, std::string_view name);

// Whether `home` / `below`, with every symbolic link on the way followed, is still at or
// below the real home folder. The last name need not exist.
bool StaysInside(const std::filesystem::path& home, const std::filesystem::path& below);

// `home` / `below` as text a user sees (code page 874), with '/' between the names.
std::string ShownPath(std::string_view home_text, const std::filesystem::path& below);

}  // namespace torva::fserve
