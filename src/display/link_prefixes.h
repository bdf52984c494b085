#pragma once
// The program-wide link prefix table: words in chat text that begin with one of these
// prefixes are marked as links, and a click on one passes the prefix's command lines on.

#include <string>
#include <string_view>
#include <vector>

namespace torva::display {

struct LinkPrefix {
  std::string prefix;
  std::vector<std::string> commands;
};

class LinkPrefixTable {
 public:
  // The built-in entries, used when the settings hold none.
  static LinkPrefixTable Defaults();
  // Entries as stored: the prefix up to the first space or comma, then command lines
  // separated by "|", each trimmed of spaces, lines beginning with ";" dropped.
  static LinkPrefix ParseEntry(std::string_view entry);

  void Add(std::string_view entry) { entries_.push_back(ParseEntry(entry)); }
  void Clear() { entries_.clear(); }
  bool Empty() const { return entries_.empty(); }
  const std::vector<LinkPrefix>& Entries() const { return entries_; }

  // The first entry whose prefix begins `word`, compared without regard to A-Z case.
  const LinkPrefix* MatchWord(std::string_view word) const;

 private:
  std::vector<LinkPrefix> entries_;
};

// The stored form of the table: section "HyperText", "TagCount" and "Tag1".."TagN".
inline constexpr std::string_view kLinkPrefixSection = "HyperText";
inline constexpr std::string_view kLinkPrefixKey = "Tag";

}  // namespace torva::display
