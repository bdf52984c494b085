// Argument rules of the commands: targets, message texts and JOIN lists.
#include "irc/command_args.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace torva::irc;

namespace {

TEST(CommandArgs, TargetIsCutAndTextLosesOneColon) {
  // TakeTarget keeps only 80 of the 90 characters and also consumes the spaces after the target.
  std::string line = std::string(90, 'n') + "   :a :b";
  std::string_view r = line;
  EXPECT_EQ(TakeTarget(r), std::string(80, 'n'));
  EXPECT_EQ(r, ":a :b");
  EXPECT_EQ(MessageText(r), "a :b");
  // Only one leading colon is removed, so a smiley that begins with ":" survives.
  EXPECT_EQ(MessageText("::)"), ":)");
}

TEST(CommandArgs, JoinPrefixesAndKeys) {
  struct Case {
    std::string typed;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a,#b,&c", {"JOIN #a,#b,&c"}},
      {"+plus,!bang,x", {"JOIN +plus,!bang,#x"}},
      {"#a,b key1,key2", {"JOIN #a,#b key1,key2"}},
      {"a,,b", {"JOIN #a,#b"}},
      {"", {}},
  };
  // The second argument lists the allowed prefixes. Names without one get "#", empty entries
  // between commas are skipped, empty input yields no line, and keys after the space are passed
  // through unchanged.
  for (const auto& c : cases) EXPECT_EQ(BuildJoinLines(c.typed, "#&+!"), c.lines) << c.typed;
  // When "+" is not an allowed prefix, "+x" becomes a plain name and is given "#".
  EXPECT_EQ(BuildJoinLines("+x", "#&"), (std::vector<std::string>{"JOIN #+x"}));
}

TEST(CommandArgs, LongJoinListIsSplitBetweenNamesWithTheirKeys) {
  std::string names, keys;
  // Sixty names but only forty keys, so the keys belong to the first forty names and the later
  // names have none.
  for (int i = 0; i < 60; ++i) {
    names += (i ? "," : "") + std::string("#channel-number-") + std::to_string(i);
    if (i < 40) keys += (i ? "," : "") + std::string("key") + std::to_string(i);
  }
  const auto lines = BuildJoinLines(names + " " + keys, "#&");
  ASSERT_GE(lines.size(), 3u);
  std::string all_names, all_keys;
  for (const auto& l : lines) {
    EXPECT_LE(l.size(), 510u);
    std::string_view rest = l;
    // Removes "JOIN " (five characters), leaving the names, a space, and any keys.
    rest.remove_prefix(5);
    const auto space = rest.find(' ');
    const std::string_view n = rest.substr(0, space);
    const std::string_view k = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    // Every key of the line belongs to a name of the same line.
    EXPECT_LE(std::count(k.begin(), k.end(), ','), std::count(n.begin(), n.end(), ','));
    all_names += (all_names.empty() ? "" : ",") + std::string(n);
    if (!k.empty()) all_keys += (all_keys.empty() ? "" : ",") + std::string(k);
  }
  // Joining every line's names and keys back together must reproduce the typed lists, so nothing
  // is lost or reordered by the split.
  EXPECT_EQ(all_names, names);
  EXPECT_EQ(all_keys, keys);
}

}  // namespace
