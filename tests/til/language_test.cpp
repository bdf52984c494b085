// Every statement and expression form, each run as a small program with its exact output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "til_fixture.h"

using namespace torva::til;
using namespace torva::til::testing;

namespace {

struct Case {
  std::string source;
  std::vector<std::string> output;
};

void RunAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto host = std::make_shared<FakeHost>();
    auto program = CompileQuiet(*host, c.source);
    ASSERT_FALSE(program->has_errors()) << c.source << "\n" << (host->lines.empty() ? "" : host->lines[0]);
    program->Run(host, Parameters::FromWords("alpha beta gamma"));
    EXPECT_EQ(host->lines, c.output) << c.source;
  }
}

TEST(Language, Expressions) {
  RunAll({
      // Integer arithmetic: division truncates, mod and % are the remainder.
      {"writeln(7 / 2, ' ', 7 % 2, ' ', 7 mod 2, ' ', -7 / 2, ' ', -7 mod 2)", {"3 1 1 -3 -1"}},
      {"writeln(2 + 3 * 4, ' ', (2 + 3) * 4, ' ', 10 - 2 - 3, ' ', 100 / 10 / 5)", {"14 20 5 2"}},
      {"writeln(-5 + 2, ' ', - (3 * 2))", {"-3 -6"}},
      // Relations give 1 or 0; strings compare by byte, case-sensitively.
      {"writeln(1 < 2, 2 <= 2, 3 = 4, 3 <> 4, 5 >= 6, 6 > 5)", {"110101"}},
      {"writeln('abc' < 'abd', 'B' < 'a', 'a' = 'A', 'x' <> 'y', 'ab' >= 'a', '' > 'a')", {"110110"}},
      // Logical words give 1 or 0 and bind loosest; bit words work on the bits.
      {"writeln(1 and 0, 1 or 0, 1 xor 1, 0 xor 5, not 0, not 7, 2 and 3)", {"0101101"}},
      {"writeln(1 < 2 and 3 < 4, ' ', 1 > 2 or 3 > 4)", {"1 0"}},
      {"writeln(12 bitand 10, ' ', 12 bitor 3, ' ', 12 bitxor 10, ' ', bitnot 0, ' ', 1 shl 4, ' ', 256 shr 4)",
       {"8 15 6 -1 16 16"}},
      {"writeln(2 ^ 10, ' ', 3 ^ 0, ' ', -2 ^ 3, ' ', 2 ^ 31, ' ', 2 ^ 32, ' ', 2 ^ (0 - 1), ' ', (0 - 1) ^ (0 - 3))",
       {"1024 1 -8 -2147483648 0 0 -1"}},
      {"writeln(true, false, true + true)", {"102"}},
      // Strings.
      {"writeln('ab' + 'cd' + '' + 'e')", {"abcde"}},
      {"writeln(\\72 + \\105, \\0 = '', strlen(\\0))", {"Hi01"}},
      {"writeln('Keep Case', ' ', 'BEGIN')", {"Keep Case BEGIN"}},
      // Variables: never assigned reads 0 or empty; a value variable holds text it is given.
      {"writeln(n, '|', $t, '|')", {"0||"}},
      {"x := 'text'\nwriteln(x)\nx := 5\nwriteln(x + 1)", {"text", "6"}},
      {"x := '41'\nwriteln(x + 1)", {"42"}},
      {"var s: string;\nbegin s := 7; writeln(s + 'x') end", {"7x"}},
      // Arrays: value arrays start 0, string arrays empty; elements are read and written.
      {"var a: array[0..2] of value; s: array[1..2] of string;\n"
       "begin a[0] := 5; a[2] := a[0] * 2; s[1] := 'one'; writeln(a[0], a[1], a[2], s[1], '[', s[2], ']') end",
       {"5010one[]"}},
      {"var a: array[1..3] of string;\nbegin a[1] := 12; writeln(a[1] + 'x') end", {"12x"}},
      {"var a: array[1..3] of value;\nbegin a[2] := 'two'; writeln(a[2]) end", {"two"}},
      // State words and the clock.
      {"scriptresult := 7\nwriteln(scriptresult, ' ', autoshowwindows)\nautoshowwindows := 0\nwriteln(autoshowwindows)",
       {"7 1", "0"}},
      {"writeln(unixtime)", {"1000000000"}},
      // Parameters: $0 the whole text, $n a word, *n the words from n on.
      {"writeln($0, '|', $2, '|', *2, '|', *1, '|', *9, '|', $9, '|')",
       {"alpha beta gamma|beta|beta gamma|alpha beta gamma|||"}},
  });
}

TEST(Language, Statements) {
  RunAll({
      // Main program statements need no separator; a begin-end block needs them.
      {"writeln('a') writeln('b');;writeln('c')", {"a", "b", "c"}},
      {"begin ; writeln('a'); ; end", {"a"}},
      {"begin end", {}},
      {"", {}},
      // if / else.
      {"if 1 then writeln('then') else writeln('else')\nif 0 then writeln('no') else writeln('yes')\nif 0 then "
       "writeln('none')",
       {"then", "yes"}},
      {"x := 2\nif x = 1 then writeln(1) else if x = 2 then writeln(2) else writeln(3)", {"2"}},
      // while, repeat (every statement of its body ends with ";"), for.
      {"i := 0\nwhile i < 3 do begin writeln(i); i := i + 1 end", {"0", "1", "2"}},
      {"i := 5\nwhile i < 3 do writeln(i)", {}},
      {"i := 0\nrepeat i := i + 1; writeln(i); until i >= 2", {"1", "2"}},
      {"repeat writeln('once'); until 1", {"once"}},
      {"for i := 1 to 3 do writeln(i)", {"1", "2", "3"}},
      {"for i := 5 to 1 do writeln(i)\nwriteln('none')", {"none"}},
      {"n := 0\nfor i := 1 to 3 do begin i := 10; n := n + 1 end\nwriteln(n, ' ', i)", {"3 10"}},
      {"a := 2\nb := 4\nfor i := a * 1 to b - 1 do begin a := 0; b := 0; writeln(i) end", {"2", "3"}},
      // case on values and on strings; several labels; else; no match.
      {"for i := 1 to 4 do case i of 1: writeln('one'); 2, 3: writeln('two or three'); else writeln('other'); end",
       {"one", "two or three", "two or three", "other"}},
      {"$s := 'b'\ncase $s of 'a': writeln('A'); 'b', 'c': writeln('B or C'); end", {"B or C"}},
      {"$s := 'B'\ncase $s of 'a': writeln('A'); 'b': writeln('b'); end\nwriteln('done')", {"done"}},
      {"case 9 of 1: writeln(1); else writeln('else') end", {"else"}},
      // writeln without arguments writes an empty line; halt stops everything.
      {"writeln\nwriteln('x')", {"", "x"}},
      {"writeln('a')\nhalt\nwriteln('b')", {"a"}},
      {"procedure p;\nbegin writeln('in'); halt; writeln('not') end;\np\nwriteln('after')", {"in"}},
      {"i := 0\nwhile 1 do begin i := i + 1; if i = 3 then halt end\nwriteln('no')", {}},
      // Assignment targets.
      {"var a: array[1..2] of value;\nbegin a[1] := 3; scriptresult := a[1] + 1; writeln(scriptresult) end", {"4"}},
  });
}

TEST(Language, ProceduresAndFunctions) {
  RunAll({
      {"procedure hello;\nbegin writeln('hello') end;\nhello\nhello()", {"hello", "hello"}},
      {"procedure show(a: value; s: string);\nbegin writeln(a, s) end;\nshow(1 + 1, 'x' + 'y')", {"2xy"}},
      {"function twice(n: value): value;\nbegin twice := n * 2 end;\nwriteln(twice(twice(3)))", {"12"}},
      {"function greet(who: string): string;\nbegin greet := 'hi ' + who end;\nwriteln(greet('bob'))", {"hi bob"}},
      {"function fact(n: value): value;\nbegin if n <= 1 then fact := 1 else fact := n * fact(n - 1) end;\n"
       "writeln(fact(10))",
       {"3628800"}},
      // var parameters change the caller's variable; other arguments are passed by value.
      {"procedure inc(var n: value);\nbegin n := n + 1 end;\nvar a: value;\nbegin a := 1; inc(a); inc(a); inc(5); "
       "writeln(a) end",
       {"3"}},
      {"procedure add(var s: string; t: string);\nbegin s := s + t end;\nvar x: string;\nbegin add(x, 'a'); "
       "add(x, 'b'); writeln(x) end",
       {"ab"}},
      // Locals start fresh at every call; constants declared in a procedure keep their value.
      {"procedure p;\nvar n: value; const k = 10;\nbegin n := n + k; writeln(n) end;\np\np", {"10", "10"}},
      // A variable first used in a procedure is its own; the main program's is another.
      {"procedure p;\nbegin fresh := fresh + 1; writeln(fresh) end;\nfresh := 100\np\nwriteln(fresh)", {"1", "100"}},
      // Constants.
      {"const a = 5; b = abc; c = 'text'; d: value;\nbegin writeln(a, b, c, d) end", {"5abctext0"}},
  });
}

TEST(Language, KeywordsAndNamesIgnoreCase) {
  RunAll({
      {"BEGIN WriteLn('Mixed') END", {"Mixed"}},
      {"VAR Count: VALUE;\nBegin COUNT := 2; writeln(count) End", {"2"}},
      {"Procedure P;\nBegin writeln('p') End;\np", {"p"}},
  });
}

TEST(Language, DynamicScope) {
  // A procedure reads and changes the live variables of its callers by name.
  RunAll({
      {"var x: value;\n"
       "procedure show;\nbegin writeln('x=', x); x := x + 1 end;\n"
       "procedure outer;\nvar x: value;\nbegin x := 7; show; writeln('outer x=', x) end;\n"
       "begin x := 1; outer; show; writeln('global x=', x) end",
       {"x=7", "outer x=8", "x=1", "global x=2"}},
      // The newest declaration of a global name is the one every reference means.
      {"var x: value;\nvar x: string;\nbegin x := 'b'; writeln(x) end", {"b"}},
  });
}

TEST(Language, GlobalsKeepTheirValuesBetweenRuns) {
  auto host = std::make_shared<FakeHost>();
  auto program = CompileQuiet(*host, "var n: value;\nbegin n := n + 1; scriptresult := n * 10; writeln(n) end");
  ASSERT_FALSE(program->has_errors());
  EXPECT_EQ(program->Run(host, {}), 10);
  EXPECT_EQ(program->Run(host, {}), 20);
  EXPECT_EQ(host->lines, (std::vector<std::string>{"1", "2"}));
  // A new compilation starts again.
  EXPECT_EQ(CompileQuiet(*host, "var n: value;\nbegin n := n + 1; scriptresult := n * 10 end")->Run(host, {}), 10);
}

TEST(Language, RulesOfTheGrammar) {
  struct Case {
    std::string source;
    std::string error;  // the first line written
  };
  const std::vector<Case> cases = {
      {"procedure p;\nbegin end;\nprocedure p;\nbegin end;",
       "Script Compiler Error (line 3) : syntax error [current token: p]"},
      {"if 1 < 2 < 3 then writeln(1)", "Script Compiler Error (line 1) : syntax error [current token: <]"},
      {"repeat x := 1 until x", "Script Compiler Error (line 1) : semicolon expected"},
      {"x := 'a' + 1", "Script Compiler Error (line 1) : type mismatch"},
      {"x := not 'a'", "Script Compiler Error (line 1) : type mismatch"},
      {"case 1 of 'a': x := 1; end", "Script Compiler Error (line 1) : syntax error [current token: a]"},
      {"function f(var s: string): value;\nbegin f := 1 end;\nx := f('literal')",
       "Script Compiler Error (line 3) : string variable parameter expected"},
      {"x := strlen(1)", "Script Compiler Error (line 1) : type mismatch"},
      {"x := strlen('a', 'b')", "Script Compiler Error (line 1) : syntax error [current token: ,]"},
      {"var a: array[1..x] of value;", "Script Compiler Error (line 1) : syntax error [current token: x]"},
      {"var a: array[1..2] of char;", "Script Compiler Error (line 1) : syntax error [current token: char]"},
      {"procedure p(a, : value);\nbegin end;", "Script Compiler Error (line 1) : syntax error [current token: :]"},
  };
  for (const Case& c : cases) {
    auto host = std::make_shared<FakeHost>();
    EXPECT_TRUE(CompileQuiet(*host, c.source)->has_errors()) << c.source;
    ASSERT_FALSE(host->lines.empty()) << c.source;
    EXPECT_EQ(host->lines[0], ErrorLine(c.error)) << c.source;
  }
}

TEST(Language, ParenthesesAfterWritelnNeedAnArgument) {
  auto host = std::make_shared<FakeHost>();
  EXPECT_TRUE(CompileQuiet(*host, "writeln()")->has_errors());
  EXPECT_EQ(host->lines,
            std::vector<std::string>{ErrorLine("Script Compiler Error (line 1) : syntax error [current token: )]")});
}

}  // namespace
