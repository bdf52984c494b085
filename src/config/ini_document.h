#pragma once
// One ini file's text held in memory, with private-profile reading rules:
// - section and key names match without regard to case (A-Z only);
// - the first of duplicate sections, and the first of duplicate keys in it, wins;
// - ';' starts a comment only as the first non-blank character of a line (inside a
//   value it is data);
// - a value is trimmed of surrounding blanks and one pair of surrounding double quotes
//   is removed;
// - bytes are kept as they are (code page 874 text is never transcoded); lines end in
//   CR LF when written, and lines that are not touched are written back unchanged.
//
// Writing is the mirror image: a value that would not read back as written (surrounding
// blanks, or a value that is itself quoted) is written inside double quotes, and a name
// or value that cannot be stored at all (CR, LF, NUL, a key holding '=', ...) is refused:
// the mutation changes nothing and sets error(), which stays set until ClearError().

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torva::config {

// How a boolean is spelled: the options sections and events files use "1"/"0", a
// profile's "User" section "true"/"false".
enum class BoolStyle { kOneZero, kTrueFalse };

// The blanks trimmed around names and values: space, tab, CR, VT, FF (never 0xA0).
std::string_view TrimIniBlanks(std::string_view s);
// CR, LF and NUL cannot stand inside an ini line (nor inside any line-based file).
bool HasLineBreakOrNul(std::string_view s);

class IniDocument {
 public:
  IniDocument() = default;
  static IniDocument Parse(std::string_view bytes);
  // The whole file, every line ended by CR LF.
  std::string Serialize() const;

  // ---- reading -----------------------------------------------------------------------
  // The stored value (trimmed, unquoted), or nothing when the key is missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {}) const;
  // Optional sign and decimal digits, nothing else; a missing key, an unreadable number
  // or one outside int takes `def`.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // kOneZero: a readable integer other than 0 is true, 0 is false, anything else `def`.
  // kTrueFalse: only the exact text "true" is true; any other stored text is false.
  // A missing key gives `def` in both styles.
  bool ReadBool(std::string_view section, std::string_view key, bool def, BoolStyle style = BoolStyle::kOneZero) const;

  bool SectionExists(std::string_view section) const;
  bool KeyExists(std::string_view section, std::string_view key) const;
  // Names as spelled in the file, in file order, each once.
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;

  // A count-plus-numbered-keys list: `count_key` holds N (not a number counts as 0) and
  // the keys item_prefix + "1" ... item_prefix + N the entries. Missing and empty entries
  // are skipped; each entry is cut to `max_len` bytes first.
  std::vector<std::string> ReadList(std::string_view section, std::string_view count_key, std::string_view item_prefix,
                                    std::size_t max_len = std::string::npos) const;

  // ---- writing -----------------------------------------------------------------------
  // An existing key keeps its place and spelling; a new key goes after the section's
  // last key; a new section goes at the end of the file.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, long long value);
  bool WriteBool(std::string_view section, std::string_view key, bool value, BoolStyle style);
  // Removes every occurrence of the key in every section of that name.
  void DeleteKey(std::string_view section, std::string_view key);
  // Removes every section of that name with all its lines (comments inside included).
  void DeleteSection(std::string_view section);
  // Replaces the list: the count key and every item_prefix + number key are removed, then
  // the non-empty items are written renumbered from 1 without gaps, with the count, where
  // the list was (or at the section's end). The section's other keys stay.
  bool WriteList(std::string_view section, std::string_view count_key, std::string_view item_prefix,
                 const std::vector<std::string>& items);

  // True once a mutation changed the text.
  bool modified() const { return modified_; }
  // Called once the text has been stored.
  void MarkSaved() { modified_ = false; }
  // The first refused mutation's reason, empty when none.
  const std::string& error() const { return error_; }
  void ClearError() { error_.clear(); }

 private:
  struct Line {
    std::string raw;    // the line as it stands, without its line end
    std::string key;    // for key lines: the trimmed name
    std::string value;  // for key lines: the trimmed value, quotes still on
    bool is_key = false;
  };
  struct Section {
    std::string name;  // empty for the lines before the first section header
    bool has_header = false;
    std::vector<Line> lines;  // header excluded
  };

  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  const Line* FindKey(const Section& s, std::string_view key) const;
  Section& SectionForWrite(std::string_view name);
  bool Refuse(std::string message);
  bool CheckNames(std::string_view section, std::string_view key);

  std::vector<Section> sections_;
  bool modified_ = false;
  std::string error_;
};

}  // namespace torva::config
