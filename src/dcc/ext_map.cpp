/*
 * Keeps the list of rules that send received files to a directory and optionally a program, chosen
 * by extension. Each rule is stored as an "extensions|directory|program" item in an INI list. Load
 * rebuilds entries through Entry::FromText. Save drops entries with all three parts empty and
 * replaces the whole section in one Update. Lookup tries the entries in order and takes the first
 * whose extension list names the file's extension.
 */
#include "dcc/ext_map.h"

#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::dcc {

std::string ExtMap::Entry::Text() const { return text::Cat({extensions, "|", directory, "|", program}); }

// Missing separators leave the later parts empty, and any further '|' stays in program. "jpg
// png|pics" gives directory "pics" and no program, and "a|b|c|d" gives program "c|d".
ExtMap::Entry ExtMap::Entry::FromText(std::string_view text) {
  Entry e;
  const std::size_t a = text.find('|');
  e.extensions = std::string(text.substr(0, a));
  if (a == std::string_view::npos) return e;
  const std::size_t b = text.find('|', a + 1);
  e.directory = std::string(text.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1));
  if (b != std::string_view::npos) e.program = std::string(text.substr(b + 1));
  return e;
}

// For "photo.PNG", the extension "PNG" matches an entry listing "jpg;png". A name without a dot,
// or one ending in a dot, falls back to the default directory.
ExtMap::Place ExtMap::Lookup(std::string_view default_directory, std::string_view file_name) const {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return {std::string(default_directory), {}};
  std::string_view ext = file_name.substr(dot + 1);
  if (ext.size() > kMaxExtension) ext = ext.substr(0, kMaxExtension);
  for (const Entry& e : entries_) {
    std::string_view list = e.extensions;
    while (!list.empty()) {
      // Consecutive blanks or ';' produce empty words, which are skipped.
      const std::size_t end = list.find_first_of(" ;");
      const std::string_view word = list.substr(0, end);
      list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
      if (!word.empty() && text::EqualsNoCase(word, ext)) return {e.directory, e.program};
    }
  }
  return {std::string(default_directory), {}};
}

ExtMap ExtMap::Load(config::IniFile& ini) {
  ExtMap map;
  for (const std::string& item : ini.ReadList(kExtMapSection, kExtMapCountKey, kExtMapEntryPrefix))
    map.entries_.push_back(Entry::FromText(item));
  return map;
}

bool ExtMap::Save(config::IniFile& ini) const {
  std::vector<std::string> items;
  for (const Entry& e : entries_)
    if (!e.extensions.empty() || !e.directory.empty() || !e.program.empty()) items.push_back(e.Text());
  // The section is deleted first so that no emN keys from an earlier, longer list remain after the
  // new list is written.
  return ini.Update([&](config::IniDocument& d) {
    d.DeleteSection(kExtMapSection);
    return d.WriteList(kExtMapSection, kExtMapCountKey, kExtMapEntryPrefix, items);
  });
}

}  // namespace torva::dcc
