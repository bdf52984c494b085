/*
 * Chooses the program's data directory, creates it on demand and turns names from settings (code
 * page 874, either separator) into file-system paths. ChooseDataDir yields the path that DataDir
 * wraps. DataDir::Resolve first calls Ensure, converts the name with NameToPath, places relative
 * names in the directory, and lets FindPathNoCase put in entries whose names differ only in A-Z
 * case. AsSetting converts the directory back to settings text. An empty EnvLookup always means
 * the process environment, so tests can pass their own.
 */
#include "platform/data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "text/ascii_case.h"
#include "text/cp874.h"

namespace torva::platform {
namespace fs = std::filesystem;

// The value is copied into the result; nullopt tells an unset variable from one set to the empty
// string.
std::optional<std::string> ProcessEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

namespace {

// $HOME when set and not empty, else the password entry of the real user id, else "." so the
// result is never empty.
std::string HomeDirectory(const EnvLookup& env) {
  if (auto home = env("HOME"); home && !home->empty()) return *home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

}  // namespace

fs::path ChooseDataDir(std::string_view home_option, const EnvLookup& env_in) {
  // An empty lookup stands for the process environment.
  const EnvLookup env = env_in ? env_in : EnvLookup(ProcessEnv);
  if (!home_option.empty()) return fs::path(std::string(home_option));
  if (auto v = env("TORVA_HOME"); v && !v->empty()) return fs::path(*v);
  // A relative $XDG_CONFIG_HOME is skipped and the choice falls through to $HOME/.config/torva.
  if (auto v = env("XDG_CONFIG_HOME"); v && !v->empty() && fs::path(*v).is_absolute()) return fs::path(*v) / "torva";
  return fs::path(HomeDirectory(env)) / ".config" / "torva";
}

DataDir::DataDir(fs::path dir) : dir_(std::move(dir)) {}

bool DataDir::Ensure(std::string* error) const {
  // ensured_ is mutable so this const method can remember success; a failure is not remembered, so
  // the next call tries again.
  if (ensured_) return true;
  std::error_code ec;
  if (fs::is_directory(dir_, ec)) {
    ensured_ = true;
    return true;
  }
  // Parents get default permissions and their error is not reported; mkdir gives only the last
  // directory 0700, EEXIST covers it appearing meanwhile, and the check below catches a file of
  // that name.
  if (dir_.has_parent_path()) fs::create_directories(dir_.parent_path(), ec);
  if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + dir_.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!fs::is_directory(dir_, ec)) {
    if (error) *error = "cannot create " + dir_.string() + ": not a directory";
    return false;
  }
  ensured_ = true;
  return true;
}

fs::path NameToPath(std::string_view name) {
  // Conversion comes first: in UTF-8 every byte of a multi-byte character is 0x80 or above, so a
  // '\\' byte afterwards is a real backslash, e.g. "sub\\a.ini" becomes "sub/a.ini".
  std::string utf8 = text::Cp874ToUtf8(name);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return fs::path(utf8);
}

fs::path FindPathNoCase(const fs::path& path) {
  std::error_code ec;
  // symlink_status makes a dangling link count as existing, so it is returned as given.
  if (path.empty() || fs::exists(fs::symlink_status(path, ec))) return path;
  fs::path found = path.root_path();
  bool matching = true;  // once a part matches nothing, the rest is kept as given
  for (const fs::path& part : path.relative_path()) {
    // ".", ".." and every part after the first miss are appended unchanged.
    if (!matching || part == "." || part == ".." || part.empty()) {
      found /= part;
      continue;
    }
    const fs::path exact = found / part;
    if (fs::exists(fs::symlink_status(exact, ec))) {
      found = exact;
      continue;
    }
    // Several entries may differ only in case: take the smallest name, so the choice
    // does not depend on the directory's order.
    const std::string wanted = part.string();
    std::string best;
    // A relative path without root starts with an empty `found`, so the current directory is
    // listed; a listing error ends the loop like finding no match.
    for (fs::directory_iterator it(found.empty() ? fs::path(".") : found, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Example: wanted "Servers.ini" with entries "servers.ini" and "SERVERS.INI": both match and
      // the bytewise smaller "SERVERS.INI" wins.
      if (text::EqualsNoCase(name, wanted) && (best.empty() || name < best)) best = name;
    }
    if (best.empty()) {
      matching = false;
      // Example: "dir/New/x.txt" with no "New" of any case gives "dir/New/x.txt", the path to
      // create.
      found = exact;
    } else {
      found /= best;
    }
  }
  return found;
}

fs::path DataDir::Resolve(std::string_view name) const {
  // Ensure's result is not checked here; resolution goes ahead either way.
  Ensure();
  const fs::path p = NameToPath(name);
  return FindPathNoCase(p.is_absolute() ? p : dir_ / p);
}

std::string DataDir::AsSetting() const {
  std::string s = text::Utf8ToCp874(dir_.string());
  // Example: "/home/u/.config/torva" becomes "/home/u/.config/torva/"; an empty path becomes "/".
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

fs::path OwnExecutablePath() {
  std::error_code ec;
  // Linux's link to the running program's file; an error gives the empty path.
  auto self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

}  // namespace torva::platform
