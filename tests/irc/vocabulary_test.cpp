#include "irc/vocabulary.h"
#include "irc/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace torva::irc;

namespace {

// Tables in the shapes the other vocabularies take.
constexpr VocabRow kUpperRows[] = {{"ACTION", 0}, {"PING", 2}, {"PING", 9}, {"VERSION", 1}, {"VER", 1}};
constexpr VocabTable kUpper{kUpperRows, CaseRule::Upper, -1};

constexpr VocabRow kLowerRows[] = {{"http", 1}, {"ftp", 2}};
constexpr VocabTable kLower{kLowerRows, CaseRule::Lower, 0};

// Ascending byte order ('+' < '-' < 'E' < 'I' < 'P').
constexpr VocabRow kSortedRows[] = {{"$ELSEIF", 6},  {"$ENDIF", 7}, {"$I", 1}, {"$IFDEF", 5},
                                    {"$INCLUDE", 1}, {"$P+", 3},    {"$P-", 4}};
constexpr VocabTable kSorted{kSortedRows, CaseRule::AsGiven, -1, Search::Binary};

}  // namespace

TEST(Vocabulary, CaseRuleChangesCallersWordAndFirstRowWins) {
  struct Case {
    const VocabTable* table;
    std::string word, after;
    int id;
  } cases[] = {
      {&kUpper, "ping", "PING", 2},  // first of two equal rows
      {&kUpper, "Version", "VERSION", 1},
      {&kUpper, "ver", "VER", 1},     // names share an id
      {&kUpper, "vers", "VERS", -1},  // the whole word must match
      {&kUpper, "", "", -1},
      {&kUpper, "pIng\xE0", "PING\xE0", -1},  // only A-Z fold
      {&kLower, "HTTP", "http", 1},
      {&kLower, "Ftp", "ftp", 2},
      {&kLower, "gopher", "gopher", 0},  // this table's not-found value
  };
  for (auto& c : cases) {
    std::string w = c.word;
    EXPECT_EQ(LookupWord(*c.table, w), c.id) << c.word;
    EXPECT_EQ(w, c.after) << c.word;
  }
  // Find leaves the word alone but compares under the same rule.
  EXPECT_EQ(kUpper.Find("action"), 0);
  EXPECT_EQ(kLower.Find("FTP"), 2);
}

TEST(Vocabulary, BinarySearchFindsEveryRowAndNothingElse) {
  for (const VocabRow& row : kSortedRows) {
    std::string w(row.name);
    EXPECT_EQ(LookupWord(kSorted, w), row.id) << row.name;
    EXPECT_EQ(w, row.name);
  }
  for (std::string w : {"$include", "$A", "$Z", "$", "", "$P", "$P*", "$IFDEFX", "$ENDIF "}) {
    const std::string before = w;
    EXPECT_EQ(LookupWord(kSorted, w), -1) << w;  // as-given: no case folding
    EXPECT_EQ(w, before);
  }
}

TEST(CommandTable, HoldsTheCommandWords) {
  EXPECT_EQ(std::size(kCommandRows), 116u);
  // Every name finds its own row's id: no name is shadowed by an earlier row.
  std::set<int> ids;
  for (const VocabRow& row : kCommandRows) {
    std::string w(row.name);
    EXPECT_EQ(LookupCommand(w), row.id) << row.name;
    ids.insert(row.id);
  }
  // Ids run 1 to 114 with 98 unused.
  EXPECT_EQ(ids.size(), 113u);
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 114);
  EXPECT_EQ(ids.count(98), 0u);

  struct Case {
    std::string word;
    int id;
  } cases[] = {
      {"privmsg", kCmdPrivmsg},
      {"Msg", 1},
      {"leave", 5},
      {"PART", 5},
      {"verbose", 31},
      {"quote", 31},
      {"mode", 8},
      {"nick", 9},
      {"invite", 24},
      {"tempban", 35},
      {"massKICKban", 40},
      {"foreach", 79},
      {"pong", 88},
      {"?", 84},
      {"/", 112},
      {"wallchops", 113},
      {"runmenu", 114},
      {"describe", 102},
      {"save", 99},
      {"notify", 28},
      {"FOO", kNotACommand},
      {"", kNotACommand},
      {"privmsgx", kNotACommand},
  };
  for (auto& c : cases) {
    std::string w = c.word;
    EXPECT_EQ(LookupCommand(w), c.id) << c.word;
  }
  EXPECT_EQ(kNotACommand, -32767);
}
