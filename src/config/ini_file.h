#pragma once
// An ini file on disk, shared by every reader of its path.
//
// IniFile::Open(path) returns the one cached handle for that file: a write through any
// handle is seen at once by every other reader, and a change made on disk by another
// program is picked up when the file's size, modification time or identity changes.
//
// Writes go through at once, as private-profile writes do: every Write*/Delete* call
// (and every Update) rewrites the file before it returns, atomically (a temporary file
// in the same directory, flushed, then renamed over the file). There is no Flush to
// forget. A write that fails returns false, leaves both the file and the cached text as
// they were, and says why in last_error(); an unreadable existing file is never
// overwritten. To change many keys with one rewrite, use Update().
//
// Reading and writing rules are IniDocument's (config/ini_document.h). Paths are used as
// given: resolve names from settings with platform::DataDir::Resolve first.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini_document.h"

namespace torva::config {

class IniFile {
 public:
  static std::shared_ptr<IniFile> Open(const std::filesystem::path& path);

  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The current text (re-read first when the file changed on disk). The snapshot never
  // changes; use it for many reads in a row.
  std::shared_ptr<const IniDocument> Snapshot();

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {});
  int ReadInteger(std::string_view section, std::string_view key, int def);
  bool ReadBool(std::string_view section, std::string_view key, bool def, BoolStyle style = BoolStyle::kOneZero);
  bool SectionExists(std::string_view section);
  bool KeyExists(std::string_view section, std::string_view key);
  std::vector<std::string> Sections();
  std::vector<std::string> Keys(std::string_view section);
  std::vector<std::string> ReadList(std::string_view section, std::string_view count_key, std::string_view item_prefix,
                                    std::size_t max_len = std::string::npos);

  [[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  [[nodiscard]] bool WriteInteger(std::string_view section, std::string_view key, long long value);
  [[nodiscard]] bool WriteBool(std::string_view section, std::string_view key, bool value, BoolStyle style);
  [[nodiscard]] bool DeleteKey(std::string_view section, std::string_view key);
  [[nodiscard]] bool DeleteSection(std::string_view section);
  [[nodiscard]] bool WriteList(std::string_view section, std::string_view count_key, std::string_view item_prefix,
                               const std::vector<std::string>& items);

  // Applies `edit` to a copy of the current text and writes the result once. When `edit`
  // returns false or one of its mutations was refused, nothing is written and false is
  // returned. An edit that changes nothing writes nothing (and creates no file).
  [[nodiscard]] bool Update(const std::function<bool(IniDocument&)>& edit);

  // Why the last write through this file failed.
  std::string last_error() const;

 private:
  explicit IniFile(std::filesystem::path path);
  void RefreshLocked();

  struct FileStamp {
    bool exists = false;
    unsigned long long dev = 0, ino = 0;
    long long size = 0, mtime_ns = 0, ctime_ns = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const std::filesystem::path& path, int* err);

  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::shared_ptr<const IniDocument> doc_;
  FileStamp stamp_;
  bool loaded_ = false;
  std::string load_error_;  // set while the existing file cannot be read
  std::string last_error_;
};

// Writes `bytes` to `path` through a temporary file in the same directory and a rename,
// so readers see the old or the new file, never a mix. Keeps the mode of a file it
// replaces (new files are private to the user) and writes through a symbolic link to
// its target. On failure the temporary file is removed and `error` says why.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error);

// The whole file; false with `error` when it cannot be read (a missing file included).
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error);

}  // namespace torva::config
