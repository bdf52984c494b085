// The routine table as the compiler uses it, and the routines that need nothing from a
// connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "til/routines.h"
#include "til_fixture.h"

using namespace torva::til;
using namespace torva::til::testing;

namespace {

// An argument of the letter's kind, or of the wrong kind.
std::string Argument(char letter, bool right) {
  switch (letter) {
    case 's': return right ? "'a'" : "1";
    case 'S': return right ? "$s" : "'a'";
    default: return right ? "1" : "'a'";
  }
}

// Builds the source text of one call with at most the argument at index wrong of the wrong kind;
// passing letters.size() makes every argument right. Functions are wrapped in an assignment to $r
// or x, picked by the result letter, so the call compiles as an expression and not as a statement.
std::string CallOf(const Routine& r, std::size_t wrong) {
  const std::string_view letters = SignatureParameters(r.signature);
  std::string call = std::string(r.name) + "(";
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (i) call += ", ";
    call += Argument(letters[i], i != wrong);
  }
  call += ")";
  if (r.procedure) return call;
  return (SignatureResult(r.signature) == 's' ? "$r := " : "x := ") + call;
}

// Each routine gets one correct call that must compile, then one call per argument position with
// only that argument wrong, which must give exactly one error line naming the expected problem.
TEST(Routines, EveryCallIsCheckedAgainstItsSignature) {
  for (const Routine& r : AllRoutines()) {
    const std::string_view letters = SignatureParameters(r.signature);
    // These two routines take no argument list, so CallOf's parenthesised form does not apply to
    // them.
    if (r.kind == Token::kUnixTime || r.kind == Token::kShowWindow) continue;  // no argument list
    auto host = std::make_shared<FakeHost>();
    const std::string right = CallOf(r, letters.size());
    EXPECT_FALSE(CompileQuiet(*host, right)->has_errors()) << right << "\n"
                                                           << (host->lines.empty() ? "" : host->lines[0]);
    for (std::size_t wrong = 0; wrong < letters.size(); ++wrong) {
      host->lines.clear();
      const std::string call = CallOf(r, wrong);
      EXPECT_TRUE(CompileQuiet(*host, call)->has_errors()) << call;
      // Exactly one line means the compiler stops at the first bad argument instead of reporting
      // it again for later ones.
      ASSERT_EQ(host->lines.size(), 1u) << call;
      const std::string expected = letters[wrong] == 'S' ? "string variable parameter expected" : "type mismatch";
      EXPECT_EQ(host->lines[0], ErrorLine("Script Compiler Error (line 1) : " + expected)) << call;
    }
    // Functions are no statements; procedures give no value.
    host->lines.clear();
    // An empty argument list used as a statement: a function here must be rejected as a statement
    // error, while for a procedure only the absence of a result letter is checked.
    const std::string statement = std::string(r.name) + "(" + ")";
    if (!r.procedure) {
      EXPECT_TRUE(CompileQuiet(*host, statement)->has_errors()) << statement;
      EXPECT_EQ(host->lines.at(0),
                ErrorLine("*** Script Error (line 1) : error in statement: " + std::string(r.name) + " (line 1)"));
    } else {
      EXPECT_EQ(SignatureResult(r.signature), 0) << r.name;
    }
  }
}

TEST(Routines, StringAndConversionRoutines) {
  struct Case {
    std::string expression;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"strcopy('abcdef', 2, 3)", "bcd"},
      {"strcopy('abc', 2, 10)", "bc"},
      {"strcopy('abc', 0, 2)", "ab"},
      {"strcopy('abc', 5, 1)", ""},
      {"inttostr(strpos('cd', 'abcdef')) + inttostr(strpos('x', 'abc')) + inttostr(strpos('', 'abc'))", "300"},
      {"inttostr(strlen('') + strlen('four'))", "4"},
      {"strupper('aBc' + \\200 + 'z')", "ABC\xc8Z"},
      {"strlower('AbC' + \\200)", "abc\xc8"},
      {"inttostr(strmatch('*.til', 'SCRIPT.TIL')) + inttostr(strmatch('a?c', 'abd'))", "10"},
      {"inttostr(-42) + inttostr(strtoint('-7') * 2)", "-42-14"},
      {"char(65) + char(321) + inttostr(ord('a')) + inttostr(ord(\\200))", "AA97200"},
      {"inttostr(rgb(1, 2, 3)) + ' ' + inttostr(rgb(257, -1, 0))", "197121 65281"},
      {"inttostr(random(10)) + inttostr(random(0))", "70"},
      {"addressmask('nick!user@host.example.com', 6)", "err"},
      {"addressmask('nick!user@host.example.com', 4)", "nick!*@*"},
      {"iptolongip('127.0.0.1') + ' ' + iptolongip('1.2.3') + ' ' + longiptoip('2130706433')",
       "2130706433 error 127.0.0.1"},
  };
  // Each expression runs alone inside a writeln with a fresh host, so one case's output never
  // reaches the next. With random_value set to 7, random(10) prints 7 and random(0) prints 0,
  // giving the expected "70".
  for (const Case& c : cases) {
    auto host = std::make_shared<FakeHost>();
    host->random_value = 7;
    auto p = CompileQuiet(*host, "writeln(" + c.expression + ")");
    ASSERT_FALSE(p->has_errors()) << c.expression << "\n" << (host->lines.empty() ? "" : host->lines[0]);
    p->Run(host, {});
    EXPECT_EQ(host->lines, std::vector<std::string>{c.result}) << c.expression;
  }
}

// strtoken removes the first word from its variable and returns it; the run of blanks after that
// word goes too, so 'one  two three' leaves 'two three'. After the third call the variable is
// empty. Applied to a value variable holding 12, it returns "12" and leaves strlen at 0.
TEST(Routines, RoutinesThatChangeTheirVariable) {
  auto host = std::make_shared<FakeHost>();
  auto p = CompileQuiet(*host,
                        "$s := 'one  two three'\n"
                        "$w := strtoken($s)\nwriteln('[', $w, '][', $s, ']')\n"
                        "$w := strtoken($s)\n$w := strtoken($s)\nwriteln('[', $w, '][', $s, ']')\n"
                        "$d := 'abcdef'\nstrdel($d, 2, 3)\nwriteln($d)\n"
                        "$i := 'abef'\nstrins('cd', $i, 3)\nstrins('<', $i, 0)\nstrins('>', $i, 99)\nwriteln($i)\n"
                        "$n := 12\nwriteln(strtoken($n), strlen($n))");
  ASSERT_FALSE(p->has_errors()) << host->lines.at(0);
  p->Run(host, {});
  EXPECT_EQ(host->lines, (std::vector<std::string>{"[one][two three]", "[three][]", "aef", "<abcdef>", "120"}));
}

// $b and $t, and $u later, take their text from another variable before it changes; the expected
// lines show that none of them follow later changes to $a or $s.
TEST(Routines, AValueLeftSharedIsNotChangedInPlace) {
  // Two variables hold the same text; cutting a word off one leaves the other alone, and a
  // string built in place keeps its earlier copies.
  auto host = std::make_shared<FakeHost>();
  auto p =
      CompileQuiet(*host,
                   "$a := 'x y z'\n$b := $a\n$w := strtoken($a)\nwriteln($a, '|', $b)\n"
                   "$s := 'ab'\n$t := $s\n$s := $s + 'cd'\n$u := $s\n$s := $s + 'ef'\nwriteln($s, '|', $t, '|', $u)");
  ASSERT_FALSE(p->has_errors());
  p->Run(host, {});
  EXPECT_EQ(host->lines, (std::vector<std::string>{"y z|x y z", "abcdef|ab|abcd"}));
}

// A routine with no handler still compiles. At run time it writes an error line carrying its token
// number, and the run goes on to the next statement, as the "on" line shows.
TEST(Routines, RoutinesWithoutARuleYet) {
  // Routines of script windows come with the desktop's windows; until then a call reports
  // that nothing carries it out.
  auto host = std::make_shared<FakeHost>();
  auto p = CompileQuiet(*host, "destroywindow(1)\nwriteln('on')");
  ASSERT_FALSE(p->has_errors());
  p->Run(host, {});
  EXPECT_EQ(host->lines, (std::vector<std::string>{ErrorLine("Script Run-time Error: something is wrong in \"value\" " +
                                                             std::to_string(static_cast<int>(Token::kDestroyWindow))),
                                                   "on"}));
}

}  // namespace
