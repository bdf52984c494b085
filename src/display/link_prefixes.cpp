/*
 * Parses stored link prefix entries into a prefix and its command lines, and finds the entry that
 * a word starts with. Defaults parses the built-in list through the same Add path used for stored
 * entries.
 */
#include "display/link_prefixes.h"

#include "text/ascii_case.h"

namespace torva::display {
namespace {

constexpr std::string_view kDefaultEntries[] = {
    "http://,/execute $urlclicked",
    "telnet://,/run telnet.exe $urlhost",
    "ftp://,/execute $urlclicked",
    "mailto:,/execute $urlclicked",
    "irc://,/server $urlhost",
    "fetch://,/fetch $urlclicked",
    "dcc://,/notice $urlhost !DCCSEND $urlfile",
    "www.,/execute $urlclicked",
    "ftp.,/execute $urlclicked",
    "#,/join $urlclicked",
};

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

LinkPrefixTable LinkPrefixTable::Defaults() {
  LinkPrefixTable t;
  for (auto e : kDefaultEntries) t.Add(e);
  return t;
}

LinkPrefix LinkPrefixTable::ParseEntry(std::string_view entry) {
  LinkPrefix p;
  const auto sep = entry.find_first_of(" ,");
  p.prefix = std::string(entry.substr(0, sep));
  if (sep == std::string_view::npos) return p;
  std::string_view rest = entry.substr(sep + 1);
  while (true) {
    const auto bar = rest.find('|');
    const auto line = TrimSpaces(rest.substr(0, bar));
    if (!line.empty() && line.front() != ';') p.commands.emplace_back(line);
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return p;
}

const LinkPrefix* LinkPrefixTable::MatchWord(std::string_view word) const {
  // The first match wins, so entry order decides between overlapping prefixes. Entries with an
  // empty prefix are skipped, since they would match every word.
  for (const auto& e : entries_)
    if (!e.prefix.empty() && text::StartsWithNoCase(word, e.prefix)) return &e;
  return nullptr;
}

}  // namespace torva::display
