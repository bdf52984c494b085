// The public message-split cases (tests/data/parser-tests, CC0) through the line parser:
// tags, source, verb and parameters of every case.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "irc/server_message.h"

namespace torva::irc {
namespace {

// One case from the data file: the raw input line and the split it should produce. An absent
// `source` key leaves `source` empty, and the test then expects the parser to report no prefix.
struct SplitCase {
  std::string input;
  std::map<std::string, std::string> tags;
  std::optional<std::string> source;
  std::string verb;
  std::vector<std::string> params;
};

// A double-quoted YAML scalar with its escapes undone; a bare one as it stands.
std::string Scalar(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // Leading spaces are dropped first; unless a double quote follows, the rest is returned as it
  // stands, trailing text included.
  if (text.empty() || text.front() != '"') return std::string(text);
  std::string out;
  // The loop ends at the first unescaped quote. An escaped quote is consumed by the backslash
  // branch, so it never ends the scalar.
  for (std::size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // Steps past the backslash to the escape letter. Letters not listed below, such as a quote or
    // a second backslash, add themselves.
    const char e = text[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x':
        // The two characters after `x` are read as one hex byte, so `\x0d` adds the byte 13.
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        // Skips both hex digits here; the loop's own `++i` then moves past the last one.
        i += 2;
        break;
      default: out += e; break;
    }
  }
  return out;
}

// Reads the file's shape: "- input:", then "atoms:" with tags (a map), source, verb and
// params (a list).
std::vector<SplitCase> ReadCases(const std::string& path) {
  std::ifstream in(path);
  std::vector<SplitCase> cases;
  std::string line, section;
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '#') continue;
    std::string_view l = std::string_view(line).substr(first);
    // A new case starts at each `- input:` line, and `section` is cleared so its list items don't
    // run on into the new case. The 8 skipped characters are the length of `- input:`.
    if (l.starts_with("- input:")) {
      cases.push_back({});
      cases.back().input = Scalar(l.substr(8));
      section.clear();
    } else if (cases.empty()) {
      continue;
    } else if (l == "tags:" || l == "params:") {
      // Keeps `tags` or `params` without the colon, so the indented lines that follow go to the
      // right member.
      section = std::string(l.substr(0, l.size() - 1));
    } else if (l.starts_with("source:")) {
      cases.back().source = Scalar(l.substr(7));
    } else if (l.starts_with("verb:")) {
      cases.back().verb = Scalar(l.substr(5));
    } else if (l.starts_with("- ") && section == "params") {
      cases.back().params.push_back(Scalar(l.substr(2)));
    } else if (section == "tags") {
      // key: value, the key maybe quoted
      const bool quoted = l.front() == '"';
      // For a quoted key the colon taken is the one right after the closing quote, so colons
      // inside the key survive. For `"a:b": c`, find gives 4 and +1 gives 5, the colon, and the
      // key is `a:b`.
      const auto colon = quoted ? l.find("\":") + 1 : l.find(':');
      cases.back().tags[Scalar(l.substr(0, colon))] = Scalar(l.substr(colon + 1));
    }
  }
  return cases;
}

TEST(MessageSplitCases, EveryCaseSplitsAsTheCommonParsersDo) {
  const auto cases = ReadCases(TORVA_TESTDATA_DIR "/parser-tests/msg-split.yaml");
  // A missing file yields no cases, and the loop would then pass without checking anything.
  ASSERT_GT(cases.size(), 25u);
  for (const SplitCase& c : cases) {
    std::string line = c.input;
    ServerMessage msg;
    // Only the prefix and command are parsed; no classification is run. The line is copied because
    // the parser takes it by non-const reference.
    ParsePrefixAndCommand(line, msg);
    EXPECT_EQ(msg.command, c.verb) << c.input;
    if (c.source) {
      EXPECT_TRUE(msg.has_prefix) << c.input;
      // The source is rebuilt from the parsed parts: a server prefix compares as its address
      // alone, a user prefix as `nick!address`.
      EXPECT_EQ(msg.FromServer() ? msg.address : msg.nick + "!" + msg.address, *c.source) << c.input;
    } else {
      EXPECT_FALSE(msg.has_prefix) << c.input;
    }
    EXPECT_EQ(MessageParameters(msg.rest), c.params) << c.input;
    // Only the tags a case lists are checked, each looked up by key in the raw tag text.
    for (const auto& [key, value] : c.tags) EXPECT_EQ(TagValue(msg.tags, key), value) << c.input << " tag " << key;
  }
}

}  // namespace
}  // namespace torva::irc
