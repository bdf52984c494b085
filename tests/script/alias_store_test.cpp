// The alias store, script text splitting and the parameter lists of alias calls.
#include "script/alias_store.h"

#include <gtest/gtest.h>

#include "script/variables.h"

using namespace torva::script;

namespace {

// Set stores the name upper-cased and Find matches it in any case; Find returns the stored entry
// with its ";" comment lines, while Fetch drops them, a lone ";" included, so 4 stored lines give
// 2.
TEST(AliasStore, NamesFoldToUpperCaseAndBodiesLoseCommentsWhenFetched) {
  AliasStore store;
  store.Set("greet", {"; says hello", "/msg $1 hello", ";", "/msg $1 bye"});
  store.Set("Other", {"/quote X"});
  ASSERT_NE(store.Find("GREET"), nullptr);
  EXPECT_EQ(store.Find("gReEt")->name, "GREET");
  EXPECT_EQ(store.Find("greet")->body.size(), 4u);  // comments stay in the store
  EXPECT_EQ(store.Fetch("Greet"), (Lines{"/msg $1 hello", "/msg $1 bye"}));
  // A prefix of a name, or the empty name, finds nothing.
  EXPECT_FALSE(store.Fetch("gree").has_value());
  EXPECT_FALSE(store.Fetch("").has_value());

  // Replacing keeps the alias's place; removing keeps the others reachable.
  store.Set("GREET", {"/quote Y"});
  ASSERT_EQ(store.aliases().size(), 2u);
  EXPECT_EQ(store.aliases()[0].name, "GREET");
  EXPECT_EQ(store.Fetch("greet"), (Lines{"/quote Y"}));
  EXPECT_TRUE(store.Remove("greet"));
  // A second Remove finds nothing and returns false.
  EXPECT_FALSE(store.Remove("greet"));
  EXPECT_EQ(store.Fetch("other"), (Lines{"/quote X"}));
  // A body of comments only exists and is empty.
  store.Set("quiet", {"; nothing"});
  // A comments-only alias still fetches, as an empty list rather than nullopt.
  EXPECT_EQ(store.Fetch("QUIET"), Lines{});
}

TEST(AliasStore, InsertBodyPutsTheLinesInPlace) {
  AliasStore store;
  store.Set("B", {"b1", ";c", "b2"});
  Lines lines{"a", "c"};
  // The fetched body, without comments, goes in before index 1, so "b1" and "b2" sit between "a"
  // and "c".
  EXPECT_TRUE(store.InsertBody("b", lines, 1));
  EXPECT_EQ(lines, (Lines{"a", "b1", "b2", "c"}));
  // An unknown name returns false and leaves the list untouched.
  EXPECT_FALSE(store.InsertBody("none", lines, 0));
  EXPECT_EQ(lines.size(), 4u);
}

TEST(SplitScriptText, PiecesLoseLeadingBlanksEmptiesAndComments) {
  struct Case {
    std::string text;
    std::optional<Lines> lines;
  };
  // Pieces split at "|" lose leading blanks but keep trailing ones ("/a x "); empty and ";" pieces
  // drop out, and a text with nothing left gives nullopt.
  const Case cases[] = {
      {"/msg a hi|/msg b yo", Lines{"/msg a hi", "/msg b yo"}},
      {"  /a x |   /b  | |;comment|  ;also|/c", Lines{"/a x ", "/b  ", "/c"}},
      {"one", Lines{"one"}},
      {"", std::nullopt},
      {" | ;x |", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitScriptText(c.text), c.lines) << c.text;
    EXPECT_EQ(SplitScriptTextOrEmpty(c.text), c.lines.value_or(Lines{})) << c.text;
  }
}

TEST(VariableList, NamesIgnoreCaseAndASetMovesTheEntryToTheEnd) {
  VariableList v;
  v.Set("Nick", "bob");
  v.Set("x", "1");
  // Setting an existing name in any case removes the old entry and appends a new one with the new
  // spelling, so "x" moves to index 0.
  v.Set("NICK", "carol");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v.entries()[0].first, "x");
  EXPECT_EQ(v.entries()[1], (VariableList::Entry{"NICK", "carol"}));
  EXPECT_EQ(*v.Find("nick"), "carol");
  EXPECT_TRUE(v.Remove("nIck"));
  EXPECT_EQ(v.Find("nick"), nullptr);
}

TEST(VariableList, AliasCallParametersHoldTheArgumentsAndTheirWords) {
  // "0" holds the raw argument text with its blanks, and "1" to "3" hold the blank-separated
  // words.
  const VariableList p = AliasCallParameters("  a  bb c ");
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(*p.Find("0"), "  a  bb c ");
  EXPECT_EQ(*p.Find("1"), "a");
  EXPECT_EQ(*p.Find("2"), "bb");
  EXPECT_EQ(*p.Find("3"), "c");
  // An empty call still has "0", so a body using $$3 on no arguments cannot be made.
  const VariableList none = AliasCallParameters("");
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(*none.Find("0"), "");
}

}  // namespace
