// The reader and tokenizer seen through compiled programs: comments, directives and module
// inclusion, constants, the classification of names, and the limits of a source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "til/keywords.h"
#include "til/lexer.h"
#include "til/routines.h"
#include "til_fixture.h"

using namespace torva::til;
using namespace torva::til::testing;

namespace {

class Lexing : public TilTest {};

TEST_F(Lexing, CommentsAndConstants) {
  struct Case {
    std::string source;
    std::vector<std::string> output;
  };
  const std::vector<Case> cases = {
      {"{ a comment\nover lines } writeln('a') {another}writeln('b')", {"a", "b"}},
      // No nesting: the first "}" ends the comment.
      {"{ outer { inner } writeln('after')", {"after"}},
      // A comment left open ends the script without a message.
      {"writeln('a') { never closed\nwriteln('b')", {"a"}},
      // A backslash and a code make a one-character string.
      {"writeln(\\65, \\97, strlen(\\255))", {"Aa1"}},
      // A string constant keeps 255 characters; the rest is dropped.
      {"writeln(strlen('" + std::string(300, 'x') + "'))", {"255"}},
      {"writeln(2147483647, ' ', 007)", {"2147483647 7"}},
      // "*" before a digit is a parameter identifier, so a product needs blanks.
      {"x := 6\nwriteln(x * 2, '|', *2)", {"12|beta"}},
  };
  for (const Case& c : cases) {
    host->lines.clear();
    EXPECT_EQ(Run(c.source, "alpha beta"), c.output) << c.source;
  }
}

TEST_F(Lexing, LinesAreCountedInBlanksAndComments) {
  Run("x := 1\n{ two\nlines }\n\n   y := 'a' + 1\nwriteln(y)");
  EXPECT_EQ(host->lines, std::vector<std::string>{ErrorLine("Script Compiler Error (line 6) : type mismatch")});
}

TEST_F(Lexing, DollarNamesAndParameterWords) {
  host->user_variables["GREETING"] = "hello";
  host->identifiers["ME"] = "my-nick";
  // A connection variable is read at run time; a "$" name the connection does not hold is
  // an ordinary string variable of the script; "$" with digits is a parameter word.
  const auto out = Run("$other := 'own'\nwriteln($greeting, ' ', $ME, ' ', $other, ' ', $1, ' ', $)", "w1 w2");
  EXPECT_EQ(out, std::vector<std::string>{"hello my-nick own w1 "});
  // The connection's variable may change between compiling and running.
  host->lines.clear();
  host->user_variables["GREETING"] = "hi";
  program->Run(host, {});
  EXPECT_EQ(host->lines, std::vector<std::string>{"hi my-nick own  "});
}

TEST_F(Lexing, IdentifiersAreAskedWithoutTheirFirstCharacter) {
  struct Asking : FakeHost {
    std::vector<std::string> asked;
    std::optional<std::string> Identifier(std::string_view name) override {
      asked.emplace_back(name);
      return std::nullopt;
    }
  };
  auto asking = std::make_shared<Asking>();
  auto p = CompileQuiet(*asking, "writeln($date, *3, $7)");
  ASSERT_FALSE(p->has_errors());
  p->Run(asking, Parameters::FromWords("a b c d"));
  EXPECT_EQ(asking->asked, (std::vector<std::string>{"date", "3", "7"}));
  EXPECT_EQ(asking->lines, std::vector<std::string>{"c d"});
}

TEST_F(Lexing, MembersOfTheOriginChannel) {
  EXPECT_EQ(Run("writeln('[', $members, ']')"), std::vector<std::string>{"[]"});
  host->lines.clear();
  host->member_count = 12;
  program->Run(host, {});
  EXPECT_EQ(host->lines, std::vector<std::string>{"[12]"});
}

TEST_F(Lexing, ReservedAssignmentTargetsAreStatementErrors) {
  // A parameter word is no variable.
  Run("$1 := 'x'");
  EXPECT_EQ(host->lines,
            std::vector<std::string>{ErrorLine("*** Script Error (line 1) : error in statement: $1 (line 1)")});
}

TEST_F(Lexing, IncludedModules) {
  host->modules["[LIB]"] = {"; the comment lines of a module are dropped", "procedure hello;",
                            "begin writeln('hello from lib') end;"};
  EXPECT_EQ(Run("{$I [lib]}\nhello"), std::vector<std::string>{"hello from lib"});

  host->lines.clear();
  host->modules["TWICE"] = {"writeln('in')"};
  EXPECT_EQ(Run("{$INCLUDE twice}{$i TWICE} writeln('out')"), (std::vector<std::string>{"in", "in", "out"}));
}

TEST_F(Lexing, AModuleIncludingItselfStopsAtTheSizeLimit) {
  host->modules["SELF"] = {"x := x + 1", "{$I self}"};
  EXPECT_TRUE(Compile("{$I self}")->has_errors());
  ASSERT_EQ(host->lines.size(), 1u);
  EXPECT_EQ(host->lines[0].rfind(ErrorLine("Script Compiler Error (line "), 0), 0u);
  EXPECT_TRUE(host->lines[0].ends_with(") : Out of memory")) << host->lines[0];
}

TEST_F(Lexing, SourcesBeyondTheSizeLimit) {
  // Up to 65535 characters (lines joined by CR LF) compile.
  const std::string statement = "x := '" + std::string(200, 'y') + "'";
  std::vector<std::string> lines{"{$P-}"};
  std::size_t joined = lines[0].size();
  while (joined + 2 + statement.size() <= kMaxSourceLength) {
    lines.push_back(statement);
    joined += 2 + statement.size();
  }
  lines.push_back(std::string(kMaxSourceLength - joined - 2, ' '));
  EXPECT_FALSE(Program::Compile(*host, lines)->has_errors());
  lines.back() += ' ';
  EXPECT_TRUE(Program::Compile(*host, lines)->has_errors());
  // Nothing was read, so the statistics line was not switched off.
  ASSERT_EQ(host->lines.size(), 2u);
  EXPECT_EQ(host->lines[0], ErrorLine("Script Compiler Error (line 1) : Out of memory"));
}

TEST_F(Lexing, ANulByteEndsTheSource) {
  EXPECT_EQ(Run(std::string("writeln('a')\nwriteln('b')") + '\0' + "writeln('c')"),
            (std::vector<std::string>{"a", "b"}));
}

TEST_F(Lexing, UnknownCharactersAreSyntaxErrors) {
  Run("x := 1 # 2");
  EXPECT_EQ(host->lines,
            std::vector<std::string>{ErrorLine("Script Compiler Error (line 1) : syntax error [current token: #]")});
}

TEST(Keywords, TableAndRoutineRowsAgree) {
  // Every reserved word is found by its lower-case spelling, and every routine word has
  // its row in the routine table under the same name.
  EXPECT_EQ(std::size(kKeywordRows), 133u);
  int routines = 0;
  for (const auto& row : kKeywordRows) {
    const auto kind = FindKeyword(row.name);
    ASSERT_TRUE(kind) << row.name;
    if (IsRoutineToken(*kind)) {
      ++routines;
      EXPECT_EQ(RoutineOf(*kind).name, row.name);
    }
  }
  EXPECT_EQ(routines, static_cast<int>(AllRoutines().size()));
  EXPECT_EQ(KeywordName(Token::kStrLen), "strlen");
  EXPECT_EQ(KeywordName(Token::kUserFunc), "");
}

}  // namespace
