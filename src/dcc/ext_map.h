#pragma once
// Where received files of each type are stored and which program, if any, is started on
// them after a complete download. One map for the whole program, kept in the main
// settings file.
//
//   dcc::ExtMap map = dcc::ExtMap::Load(*ini);
//   dcc::ExtMap::Place place = map.Lookup(default_dir, "photo.PNG");

#include <string>
#include <string_view>
#include <vector>

#include "config/ini_file.h"

namespace torva::dcc {

// The section of the main settings file ("vizerazo.ini") that holds the map.
inline constexpr std::string_view kExtMapSection = "ExtMap";
// Its keys: "emCount" holds the number of entries, "em1".."emN" the entries.
inline constexpr std::string_view kExtMapCountKey = "emCount";
inline constexpr std::string_view kExtMapEntryPrefix = "em";

class ExtMap {
 public:
  // One entry: "extensions|directory|program". Extensions (without the dot) are separated
  // by blanks or ';'; an empty directory stores in the program's own directory when the
  // entry matches; an empty program only stores.
  struct Entry {
    std::string extensions;
    std::string directory;
    std::string program;

    std::string Text() const;
    static Entry FromText(std::string_view text);
  };
  struct Place {
    std::string directory;
    std::string program;  // empty: run nothing
  };

  // The longest extension looked up.
  static constexpr std::size_t kMaxExtension = 60;

  // The first entry naming the file's extension (text after the last dot, A-Z case
  // ignored); the default directory and no program when none does.
  Place Lookup(std::string_view default_directory, std::string_view file_name) const;

  const std::vector<Entry>& entries() const { return entries_; }
  void SetEntries(std::vector<Entry> entries) { entries_ = std::move(entries); }

  static ExtMap Load(config::IniFile& ini);
  // Rewrites the section with the non-empty entries in order.
  [[nodiscard]] bool Save(config::IniFile& ini) const;

 private:
  std::vector<Entry> entries_;
};

}  // namespace torva::dcc
