// Running programs: calls and their arguments, integer arithmetic, errors inside a run,
// the bounds that keep a script from freezing or crashing the program, and runs that
// other code interrupts (breathe, commands).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "til/compiler.h"
#include "til_fixture.h"

using namespace torva::til;
using namespace torva::til::testing;

namespace {

class Running : public TilTest {
 protected:
  std::vector<std::string> Lines(std::string_view source) {
    host->lines.clear();
    return Run(source);
  }
};

std::string ScriptError(int line, std::string_view text) {
  return ErrorLine("*** Script Error (line " + std::to_string(line) + ") : " + std::string(text));
}

TEST_F(Running, ArgumentsAreEvaluatedBeforeTheCallBindsThem) {
  // The inner call of f must not overwrite the outer call's first argument.
  EXPECT_EQ(Lines("function f(a, b: value): value;\nbegin f := a * 10 + b end;\nwriteln(f(1, f(2, 3)))"),
            std::vector<std::string>{"33"});
  EXPECT_EQ(Lines("function cat(a, b: string): string;\nbegin cat := a + '.' + b end;\n"
                  "writeln(cat('x', cat('y', cat('z', 'w'))))"),
            std::vector<std::string>{"x.y.z.w"});
}

TEST_F(Running, AVarArgumentIsTheCallersLiveVariable) {
  // The caller's own local, not a symbol of its declaration, is what the callee changes.
  EXPECT_EQ(Lines("procedure inc(var n: value);\nbegin n := n + 1 end;\n"
                  "procedure caller;\nvar k: value;\nbegin k := 5; inc(k); inc(k); writeln(k) end;\n"
                  "procedure twice;\nvar k: value;\nbegin k := 100; caller; writeln(k) end;\ntwice"),
            (std::vector<std::string>{"7", "100"}));
  // Passed on through a second var parameter, and changed through a dynamic name.
  EXPECT_EQ(Lines("procedure inner(var s: string);\nbegin s := s + '!' end;\n"
                  "procedure outer(var t: string);\nbegin inner(t); inner(t) end;\n"
                  "var w: string;\nbegin w := 'hi'; outer(w); writeln(w) end"),
            std::vector<std::string>{"hi!!"});
}

TEST_F(Running, IntegerArithmeticWraps) {
  EXPECT_EQ(Lines("m := -2147483647 - 1\n"
                  "writeln(2147483647 + 1, ' ', m - 1, ' ', -m, ' ', m / -1, ' ', m mod -1, ' ', 65536 * 65536 + 7)"),
            std::vector<std::string>{"-2147483648 2147483647 -2147483648 -2147483648 0 7"});
  // Division by powers of two truncates toward zero like any other.
  EXPECT_EQ(
      Lines(
          "m := -2147483647 - 1\nn := -9\n"
          "writeln(m / 4, ' ', m mod 4, ' ', n / 4, ' ', n mod 4, ' ', 9 / 4, ' ', 9 mod 4, ' ', n / 1, ' ', n mod 1)"),
      std::vector<std::string>{"-536870912 0 -2 -1 2 1 -9 0"});
  // Shift counts use their low five bits; shr shifts zeros in.
  EXPECT_EQ(Lines("writeln(1 shl 33, ' ', 1 shl 32, ' ', -1 shr 28, ' ', 8 shr 35, ' ', 1 shl -1)"),
            std::vector<std::string>{"2 1 15 1 -2147483648"});
}

TEST_F(Running, DivisionByZeroAbandonsOnlyItsStatement) {
  EXPECT_EQ(Lines("x := 5\nx := 1 / 0\nwriteln('after ', x)\ny := 7 mod 0\nwriteln('end')"),
            (std::vector<std::string>{ScriptError(2, "Exception in script: Division by zero"), "after 5", "end"}));
  // Inside a procedure the procedure goes on with its next statement.
  EXPECT_EQ(Lines("procedure p;\nbegin\n  writeln('a');\n  x := 0 % 0;\n  writeln('b')\nend;\np\nwriteln('c')"),
            (std::vector<std::string>{"a", ScriptError(4, "Exception in script: Division by zero"), "b", "c"}));
}

TEST_F(Running, EveryRunWritesItsFirstScriptError) {
  auto p = Compile("x := 1 / 0\ny := 2 / 0\nwriteln(strtoint('z'))");
  ASSERT_FALSE(p->has_errors());
  p->Run(host, {});
  p->Run(host, {});
  const std::string first = ScriptError(1, "Exception in script: Division by zero");
  EXPECT_EQ(host->lines, (std::vector<std::string>{first, first}));
}

TEST_F(Running, TextThatIsNoNumber) {
  EXPECT_EQ(
      Lines("x := 'abc'\ny := x + 1\nwriteln(strtoint(' 12 ') + 1)\nwriteln(strtoint('1x'))"),
      (std::vector<std::string>{ScriptError(2, "Exception in script: 'abc' is not a valid integer value"), "13"}));
}

TEST_F(Running, ForCountsBeyondTheIntegerRange) {
  EXPECT_EQ(Lines("n := 0\nfor i := 2147483646 to 2147483647 do n := n + 1\n"
                  "m := -2147483647 - 1\nfor i := m to m + 1 do n := n + 1\nwriteln(n, ' ', i)"),
            std::vector<std::string>{"4 -2147483647"});
}

TEST_F(Running, KeptBehaviours) {
  // Writes outside an array's bounds are ignored without a word.
  EXPECT_EQ(Lines("var a: array[1..2] of value;\nbegin a[0] := 1; a[3] := 1; a[-5] := 1; writeln(a[1] + a[2]) end"),
            std::vector<std::string>{"0"});
  // A var or const section takes every name that follows it: an assignment right after
  // a declaration is read as one more declaration.
  Lines("var i: value;\ni := 0");
  EXPECT_EQ(host->lines,
            std::vector<std::string>{ErrorLine("Script Compiler Error (line 2) : syntax error [current token: :=]")});
  Lines("const k = 1;\nk := 2");
  EXPECT_EQ(host->lines,
            std::vector<std::string>{ErrorLine("Script Compiler Error (line 2) : syntax error [current token: :=]")});
}

TEST_F(Running, UndeclaredCallsInExpressionsAreSyntaxErrors) {
  // Only routine words compile as calls in an expression.
  for (const char* source : {"x := pause", "procedure p;\nbegin end;\nx := p", "x := - - 1", "x := begin"}) {
    host->lines.clear();
    EXPECT_TRUE(Compile(source)->has_errors()) << source;
    ASSERT_EQ(host->lines.size(), 1u) << source;
    EXPECT_NE(host->lines[0].find("syntax error [current token: "), std::string::npos) << host->lines[0];
  }
}

TEST_F(Running, CallsWithoutTheirArguments) {
  EXPECT_EQ(Lines("procedure p(a: value);\nbegin writeln('p') end;\np\nwriteln(strlen, '.')"),
            (std::vector<std::string>{ErrorLine("Script Run-time Error: Missing arguments in call of p"),
                                      ErrorLine("Script Run-time Error: Missing arguments in call of strlen"), "0."}));
}

TEST_F(Running, StringsHaveALimit) {
  EXPECT_EQ(Lines("$s := 'ab'\nfor i := 1 to 40 do $s := $s + $s\nwriteln(strlen($s) > 1000000)"),
            (std::vector<std::string>{ScriptError(2, "Exception in script: String too long"), "1"}));
}

TEST_F(Running, EndlessLoopsAreHaltedByTheClock) {
  RunLimits limits;
  limits.run_ms = 100;
  host->ms_per_reading = 40;  // the clock moves only when it is read
  auto endless = Compile("x := 0\nwhile 1 do x := x + 1\nwriteln('never')");
  endless->set_limits(limits);
  endless->Run(host, {});
  EXPECT_EQ(host->lines,
            std::vector<std::string>{ErrorLine("Script Run-time Error: Script halted: it ran for more than 100 ms")});

  // Breathing starts the measure again.
  host->lines.clear();
  auto breathing = Compile("for i := 1 to 300000 do if i mod 10000 = 0 then breathe\nwriteln('done')");
  breathing->set_limits(limits);
  breathing->Run(host, {});
  EXPECT_EQ(host->lines, std::vector<std::string>{"done"});
  EXPECT_EQ(host->breaths, 30);

  // Recursion without loops is measured too.
  host->lines.clear();
  auto calls = Compile(
      "function f(n: value): value;\nbegin if n < 2 then f := n else f := f(n - 1) + f(n - 2) end;\n"
      "writeln(f(40))");
  calls->set_limits(limits);
  calls->Run(host, {});
  EXPECT_EQ(host->lines,
            std::vector<std::string>{ErrorLine("Script Run-time Error: Script halted: it ran for more than 100 ms")});
}

TEST_F(Running, RecursionHasADepthLimit) {
  EXPECT_EQ(Lines("function sum(n: value): value;\nbegin if n = 0 then sum := 0 else sum := n + sum(n - 1) end;\n"
                  "writeln(sum(1000))"),
            std::vector<std::string>{"500500"});
  auto p =
      Compile("var n: value;\nprocedure down;\nbegin n := n + 1; down end;\nbegin n := 0; down; writeln('no') end");
  p->Run(host, {});
  EXPECT_EQ(
      host->owner_lines,
      (std::vector<std::string>{
          ErrorLine("Exception generated by script. Stack overflow: calls nested too deeply. Process halted."), "-"}));
  // The depth limit, or the stack bound where frames are large (sanitizers), stopped it.
  const int depth = p->Global("n")->ToInt();
  EXPECT_LE(depth, RunLimits{}.max_call_depth);
  EXPECT_GE(depth, 1000);
  // The next run starts at depth 0 again.
  host->owner_lines.clear();
  p->Run(host, {});
  EXPECT_EQ(p->Global("n")->ToInt(), depth);
  EXPECT_EQ(host->owner_lines.size(), 2u);
}

TEST_F(Running, DeepNestingIsACompilerError) {
  std::string blocks;
  for (int i = 0; i < 10000; ++i) blocks += "begin ";
  std::string ifs;
  for (int i = 0; i < 5000; ++i) ifs += "if 1 then ";
  std::string sum = "x := 1";
  for (int i = 0; i < 5000; ++i) sum += " + 1";
  std::string parens = "x := " + std::string(10000, '(');
  for (const std::string& source : {blocks, ifs, sum, parens}) {
    host->lines.clear();
    EXPECT_TRUE(Compile(source)->has_errors());
    EXPECT_EQ(host->lines, std::vector<std::string>{ErrorLine("Script Compiler Error (line 1) : compiler exception")});
  }
  // Within the limits both compiling and running work.
  std::string deep = "x := 0\n";
  for (int i = 0; i < kMaxNesting / 2 - 2; ++i) deep += "if 1 then ";
  deep += "x := ";
  for (int i = 0; i < 300; ++i) deep += "1 + ";
  deep += "1\nwriteln(x)";
  EXPECT_EQ(Lines(deep), std::vector<std::string>{"301"});
}

TEST_F(Running, CommandsAndTheirArguments) {
  EXPECT_EQ(Lines("command('/msg ', '#chan', ' n=', 3 + 4)\ncommand\ncommand($1)"), std::vector<std::string>{});
  EXPECT_EQ(host->commands, (std::vector<std::string>{"/msg #chan n=7", "", ""}));
}

TEST_F(Running, ARunInsideARunOfTheSameProgram) {
  // The inner run (started while the outer one breathes) starts from the globals: it does
  // not see the outer procedure's x. Afterwards the outer run sees its own x again.
  auto p = Compile(
      "var depth, x: value;\n"
      "procedure show;\nbegin writeln('x=', x) end;\n"
      "procedure p;\nvar x: value;\nbegin x := 42; show; breathe; show end;\n"
      "begin depth := depth + 1; if depth = 1 then p else show end");
  ASSERT_FALSE(p->has_errors());
  host->on_breathe = [&] { p->Run(host, {}); };
  p->Run(host, {});
  EXPECT_EQ(host->lines, (std::vector<std::string>{"x=42", "x=0", "x=42"}));
}

TEST_F(Running, NestedRunsHaveALimit) {
  // Every run breathes, and every breath starts the program again.
  auto p = Compile("var n: value;\nbegin n := n + 1; breathe; writeln(n) end");
  host->on_breathe = [&] { p->Run(host, {}); };
  p->Run(host, {});
  ASSERT_FALSE(host->lines.empty());
  EXPECT_EQ(host->lines[0], ErrorLine("Script Run-time Error: Scripts nested too deeply: run refused"));
  EXPECT_EQ(host->lines.size(), 9u);  // the refusal and the eight runs

  // The same through a command that runs the script again.
  host->lines.clear();
  host->on_breathe = nullptr;
  auto q = Compile("command('/runscript self')");
  int runs = 0;
  host->on_command = [&](std::string_view) {
    ++runs;
    q->Run(host, {});
  };
  q->Run(host, {});
  EXPECT_EQ(runs, 8);
  EXPECT_EQ(host->lines,
            std::vector<std::string>{ErrorLine("Script Run-time Error: Scripts nested too deeply: run refused")});
}

TEST_F(Running, StopDuringABreath) {
  auto p = Compile("writeln('a')\nbreathe\nwriteln('b')");
  host->on_breathe = [&] { p->Stop(); };
  p->Run(host, {});
  EXPECT_EQ(host->lines, std::vector<std::string>{"a"});
  EXPECT_FALSE(p->running());
}

TEST_F(Running, TheProgramMayBeDroppedDuringABreath) {
  program = Compile("procedure p;\nvar s: string;\nbegin s := 'local'; breathe; writeln(s) end;\np\nwriteln('end')");
  std::weak_ptr<Program> weak = program;
  Program* running = program.get();
  host->on_breathe = [&] { program.reset(); };  // the cache lets go of it
  running->Run(host, {});
  EXPECT_EQ(host->lines, (std::vector<std::string>{"local", "end"}));
  EXPECT_TRUE(weak.expired());
}

// A host that is destroyed while the script breathes (its connection closed).
class VanishingHost : public FakeHost {
 public:
  std::shared_ptr<Host>* owner = nullptr;
  std::vector<std::string>* record = nullptr;
  void WriteLine(std::string_view line) override { record->emplace_back(line); }
  void ProcessPendingEvents() override { owner->reset(); }  // destroys this object
};

TEST_F(Running, TheHostMayGoAwayDuringABreath) {
  std::vector<std::string> record;
  auto vanishing = std::make_shared<VanishingHost>();
  vanishing->record = &record;
  std::shared_ptr<Host> holder = vanishing;
  vanishing->owner = &holder;
  auto p = CompileQuiet(*holder, "writeln('before')\nbreathe\nwriteln('after')\ncommand('/quit')");
  vanishing.reset();
  p->Run(holder, {});
  EXPECT_FALSE(holder);
  EXPECT_EQ(record, std::vector<std::string>{"before"});
  EXPECT_FALSE(p->running());
}

}  // namespace
