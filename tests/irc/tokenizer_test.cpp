#include "irc/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace torva::irc;
using namespace std::literals;

namespace {

// Runs a cursor tokenizer until it yields an empty token with an empty cursor, collecting
// tokens; the bound keeps a tokenizer that stops advancing from hanging the test.
template <typename Fn>
std::vector<std::string> Tokens(std::string_view line, Fn next) {
  std::vector<std::string> out;
  for (int guard = 0; guard < 50 && !line.empty(); ++guard) out.emplace_back(next(line));
  return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(Tokenizer, NextTokenOverDelimiterShapes) {
  const CharSet spaceComma{" ,"};
  struct Case {
    std::string_view line;
    V tokens;
  } cases[] = {
      {"PRIVMSG #c :hi there", {"PRIVMSG", "#c", ":hi", "there"}},
      {"  lead", {"", "lead"}},    // leading run gives one empty token
      {"trail   ", {"trail"}},     // trailing run is skipped with the token
      {"a , ,b", {"a", "b"}},      // a run of mixed delimiters is one gap
      {"a b\0c d"sv, {"a", "b"}},  // NUL ends the line
      {"a \0 b"sv, {"a"}},         // skipping stops at NUL too
      {"\0abc"sv, {""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tokens(c.line, [&](std::string_view& cur) { return NextToken(cur, spaceComma); }), c.tokens)
        << "line: " << c.line;
  }
}

TEST(Tokenizer, NextTokenLeavesCursorAtNextTokenInPlace) {
  const std::string buffer = ":nick!u@h PRIVMSG #chan :hello world";
  std::string_view cur = buffer;
  cur.remove_prefix(1);
  const auto prefix = NextToken(cur, kSpace);
  EXPECT_EQ(prefix, "nick!u@h");
  EXPECT_EQ(prefix.data(), buffer.data() + 1);  // a view into the line, not a copy
  EXPECT_EQ(NextToken(cur, kSpace), "PRIVMSG");
  EXPECT_EQ(cur, "#chan :hello world");
  EXPECT_EQ(cur.data(), buffer.data() + 18);

  // A cursor that met NUL stays empty and no later call goes past it.
  std::string_view c2 = "x\0y z"sv;
  EXPECT_EQ(NextToken(c2, kSpace), "x");
  EXPECT_TRUE(c2.empty());
  EXPECT_EQ(NextToken(c2, kSpace), "");
}

TEST(Tokenizer, NextQuotedToken) {
  struct Case {
    std::string_view line;
    V tokens;
  } cases[] = {
      {"\"my file.txt\" 1234 5", {"my file.txt", "1234", "5"}},
      {"plain \"not quoted\"", {"plain", "not quoted"}},
      {"\"unclosed file", {"unclosed file"}},  // runs to the end
      {"\"\"  next", {"", "next"}},            // empty quoted token
      {"\"ab\"cd ef", {"ab", "cd", "ef"}},     // only delimiters are skipped after "
      {"\"a b\0c\" d"sv, {"a b"}},             // NUL ends a quoted token too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tokens(c.line, [](std::string_view& cur) { return NextQuotedToken(cur, kSpace); }), c.tokens)
        << "line: " << c.line;
  }
}

TEST(Tokenizer, SkipChars) {
  std::string_view cur = "::: x";
  SkipChars(cur, CharSet{":"});
  EXPECT_EQ(cur, " x");
  cur = "  \0  y"sv;
  SkipChars(cur, kSpace.With('\0'));  // NUL is never skipped, even when in the set
  EXPECT_TRUE(cur.empty());
}

TEST(Tokenizer, TakeTokenFamilyOnTexts) {
  const CharSet bang{"!"};
  struct Case {
    std::string text;
    bool once;
    std::string token, rest;
  } cases[] = {
      {"nick!!user@host", false, "nick", "user@host"},
      {"nick!!user@host", true, "nick", "!user@host"},
      {"nouser", false, "nouser", ""},
      {"nouser", true, "nouser", ""},
      {"!lead", false, "", "lead"},
      {"trail!", true, "trail", ""},
      {"a\0b!c"s, false, "a\0b"s, "c"},  // NUL is ordinary data in a text
  };
  for (const auto& c : cases) {
    std::string s = c.text;
    std::string_view v = c.text;
    const std::string tok = c.once ? TakeTokenOnce(s, bang) : TakeToken(s, bang);
    const std::string_view vtok = c.once ? TakeTokenOnce(v, bang) : TakeToken(v, bang);
    EXPECT_EQ(tok, c.token) << c.text;
    EXPECT_EQ(s, c.rest) << c.text;
    EXPECT_EQ(vtok, c.token) << c.text;
    EXPECT_EQ(v, c.rest) << c.text;
  }
}

TEST(Tokenizer, TrimDropLeadingAndLastWord) {
  const CharSet ws{" \t"};
  std::string s = " \t a b \t ";
  DropLeading(s, ws);
  EXPECT_EQ(s, "a b \t ");
  s = " \t a b \t ";
  Trim(s, ws);
  EXPECT_EQ(s, "a b");
  s = "   ";
  Trim(s, ws);
  EXPECT_EQ(s, "");
  std::string_view v = "xxhixx";
  Trim(v, CharSet{"x"});
  EXPECT_EQ(v, "hi");

  struct Case {
    std::string text, word, rest;
  } words[] = {
      {"c:\\dir\\file.txt", "file.txt", "c:\\dir\\"},  // the delimiter before stays
      {"noslash", "noslash", ""},
      {"ends\\", "", "ends\\"},
      {"", "", ""},
  };
  for (const auto& c : words) {
    std::string t = c.text;
    EXPECT_EQ(TakeLastWord(t, CharSet{"\\"}), c.word) << c.text;
    EXPECT_EQ(t, c.rest) << c.text;
  }
}

TEST(Tokenizer, SplitAtBar) {
  struct Case {
    std::string text, head, rest;
  } cases[] = {
      {"/join #a|/msg #a hi", "/join #a", "/msg #a hi"},
      {"a||b", "a", "|b"},
      {"|x", "", "x"},
      {"nobar", "nobar", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    std::string_view v = c.text;
    EXPECT_EQ(SplitAtBar(t), c.head);
    EXPECT_EQ(t, c.rest);
    EXPECT_EQ(SplitAtBar(v), c.head);
    EXPECT_EQ(v, c.rest);
  }
}

TEST(Tokenizer, IntValue) {
  struct Case {
    std::string_view text;
    int value;
    bool valid;
  } cases[] = {
      {"0", 0, true},
      {"42", 42, true},
      {"-7", -7, true},
      {"+5", 5, true},
      {"2147483647", 2147483647, true},
      {"-2147483648", -2147483647 - 1, true},
      {"2147483648", 0, false},
      {"", 0, false},
      {"-", 0, false},
      {"+-1", 0, false},
      {"12a", 0, false},
      {" 12", 0, false},
      {"1 ", 0, false},
      {"0x10", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IntValue(c.text), c.value) << c.text;
    EXPECT_EQ(TryIntValue(c.text).has_value(), c.valid) << c.text;
  }
}
