/*
 * Parses the argument forms shared by the built-in commands: a single target word, message text,
 * and JOIN lists that are split into protocol lines of at most max_line characters.
 */
#include "irc/command_args.h"

#include "irc/tokenizer.h"

namespace torva::irc {

namespace {
constexpr CharSet kWordEnd{std::string_view("\0 ", 2)};
constexpr CharSet kComma{","};
}  // namespace

// Target words longer than 80 characters are cut in the returned view, while rest still moves past
// the whole word.
std::string_view TakeTarget(std::string_view& rest) { return NextToken(rest, kWordEnd).substr(0, 80); }

std::string_view MessageText(std::string_view rest) { return WithoutColon(rest); }

std::vector<std::string> BuildJoinLines(std::string_view rest, std::string_view channel_types, std::size_t max_line) {
  std::string_view names_text = NextToken(rest, kWordEnd);
  std::string_view keys_text = NextToken(rest, kWordEnd);
  std::vector<std::string> names;
  while (!names_text.empty()) {
    const std::string_view n = TakeToken(names_text, kComma);
    // Empty entries, such as the middle one in "a,,b", are skipped.
    if (n.empty()) continue;
    std::string name;
    if (channel_types.find(n.front()) == std::string_view::npos) name += '#';
    name += n;
    names.push_back(std::move(name));
  }
  std::vector<std::string_view> keys;
  while (!keys_text.empty()) keys.push_back(TakeTokenOnce(keys_text, kComma));

  // Names and their keys travel together: a line holds names i..j and keys i..min(j, K).
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < names.size()) {
    // Each line starts with at least one name, even when that name alone goes past max_line.
    std::string list = names[i], key_list = i < keys.size() ? std::string(keys[i]) : std::string();
    std::size_t j = i + 1;
    for (; j < names.size(); ++j) {
      // The 5 is "JOIN ". With channel types "#&", "a,#b k1" gives names "#a" and "#b". Adding
      // "#b" costs 5+2+1+2 plus " k1", 13 in all, so both names share "JOIN #a,#b k1".
      std::size_t size = 5 + list.size() + 1 + names[j].size();
      std::size_t key_size = key_list.size();
      if (j < keys.size()) key_size += 1 + keys[j].size();
      if (key_size > 0) size += 1 + key_size;
      if (size > max_line) break;
      list.append(",").append(names[j]);
      if (j < keys.size()) key_list.append(",").append(keys[j]);
    }
    std::string line = "JOIN " + list;
    // The key column is kept whenever the line's first name has a key entry, even an empty one.
    if (!key_list.empty() || i < keys.size()) line.append(" ").append(key_list);
    lines.push_back(std::move(line));
    i = j;
  }
  return lines;
}

}  // namespace torva::irc
