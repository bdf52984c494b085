#pragma once
// The data directory stands for "the program's directory": the settings files, the
// server list, profiles named without a directory and the default paths live there.
//
// File names come from settings, commands and scripts as code page 874 text written for
// a system whose separator is '\': both separators are accepted, the name is never
// lower-cased, and when the exact name is missing, a name that differs only in the case
// of A-Z is used instead (files made elsewhere keep working).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace torva::platform {

// Looks up an environment variable; the default reads the process environment.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The default lookup: the process environment.
std::optional<std::string> ProcessEnv(const char* name);

// `home_option` (the --home argument) when not empty, else $TORVA_HOME, else
// $XDG_CONFIG_HOME/torva (when absolute), else $HOME/.config/torva.
std::filesystem::path ChooseDataDir(std::string_view home_option, const EnvLookup& env = {});

class DataDir {
 public:
  explicit DataDir(std::filesystem::path dir);

  const std::filesystem::path& path() const { return dir_; }

  // Creates the directory (user-only permissions) when missing. False with `error` when
  // it cannot be made. Cheap once it succeeded.
  bool Ensure(std::string* error = nullptr) const;

  // The file meant by a name from settings or a command (code page 874 text): relative
  // names are taken in the data directory; an existing file is matched without regard
  // to A-Z case where the exact name is missing. Creates the directory on first use.
  std::filesystem::path Resolve(std::string_view name) const;

  // The file of that name in the data directory, found the same way.
  std::filesystem::path File(std::string_view name) const { return Resolve(name); }

  // The directory as settings text (code page 874), with a trailing separator.
  std::string AsSetting() const;

 private:
  std::filesystem::path dir_;
  mutable bool ensured_ = false;
};

// `path` itself when it exists; otherwise, component by component, the first entry of
// each directory whose name equals the wanted one without regard to A-Z case. Parts that
// match nothing are kept as given, so the result also names a file to be created.
std::filesystem::path FindPathNoCase(const std::filesystem::path& path);

// A name from settings as a path: '\' and '/' both separate, code page 874 becomes the
// file system's UTF-8.
std::filesystem::path NameToPath(std::string_view name);

// The running program's own file; empty when the system does not say.
std::filesystem::path OwnExecutablePath();

}  // namespace torva::platform
