// The passes of an expansion: substitution of parameters, "#", identifiers, user
// variables and prompts; execution of %N, \N, $+, $READ, $READINI and $DDE; inlining of
// alias bodies and /EXECREAD lines, with the limits and their messages.
#include <gtest/gtest.h>

#include "script/script_fixture.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::script;
using namespace torva::script::testing;
using namespace torva::text::literals;

namespace {

// The message a halted expansion shows, built from a CP874 literal; each halting case below
// expects exactly this one line in the view.
const std::string kCannot = ErrorLine("ไม่สามารถดำเนินการคำสั่ง"_cp874);

// $ME has a value; $SNICK has none.
struct Identifiers : IdentifierSource {
  // Names compare without regard to case, so "$me" and "$$ME" both give "my-nick". Only ME writes
  // a value; SNICK is known but lacking, which makes "$snick" blank and "$$snick" halt; any other
  // name is unknown and stays as written, as "$unknown" does.
  IdentifierResult Lookup(irc::ServerWindow&, irc::SessionWindow*, std::string_view name, std::string& value) override {
    if (text::EqualsNoCase(name, "ME")) {
      value = "my-nick";
      return IdentifierResult::kValue;
    }
    if (text::EqualsNoCase(name, "SNICK")) return IdentifierResult::kLacking;
    return IdentifierResult::kUnknown;
  }
};

class Expansion : public ScriptFixture {
 protected:
  Expansion() { language->SetIdentifiers(&identifiers); }
  // Runs only the substitution pass, with no window and "#" standing for the given hash. Returns
  // nullopt when that pass halts, for a missing required value or a cancelled prompt, and
  // otherwise the texts of all the lines.
  std::optional<Lines> Expand(Lines lines, const VariableList& params, std::string_view hash = "#chan") {
    ScriptLines script = ToScriptLines(std::move(lines));
    if (!language->ExpandLines(nullptr, script, hash, params)) return std::nullopt;
    return TextsOf(script);
  }
  // Runs the execution pass ($+, %N, \N, $READ, $READINI, $DDE) without sending anything, with "#"
  // as "#h", and returns the first line's text.
  std::string Executed(const std::string& line, const VariableList& params = {}) {
    ScriptLines lines{line};
    language->ExecuteLines(nullptr, lines, "#h", params, ExecuteMode::kExpandOnly);
    return lines[0].text();
  }
  Identifiers identifiers;
};

// "a b c" gives $1 to $3 and "a b c" as $0. Setting "4" to empty separates an empty parameter from
// a missing word: "x $4 y" expands to "x y" but "x $5 y" to "x  y".
VariableList CallParams(std::string_view args) {
  VariableList p = AliasCallParameters(args);
  p.Set("4", "");
  p.Set("nick", "bob");
  p.Set("who", "param");
  return p;
}

TEST_F(Expansion, SubstitutionOfWords) {
  // A user variable and a parameter share the name "who", so the "$who" case shows which one wins.
  language->user_variables().Set("who", "user");
  const VariableList params = CallParams("a b c");
  // Holds "1" but no "0", so *N is dropped and a $N past the last word is left blank.
  VariableList no_zero;
  no_zero.Set("1", "a");
  struct Case {
    const VariableList* params;
    std::string line, expanded;
  };
  const Case cases[] = {
      {&params, "/msg $1 $2 *2", "/msg a b b c"},
      {&params, "x $5 y", "x  y"},        // a missing word leaves its blank
      {&params, "x $4 y", "x y"},         // an empty parameter leaves nothing
      {&params, "x $2x y", "x 2x y"},     // not a number: the name itself
      {&params, "$0 $0|x", "a b c 0|x"},  // "0|x" is not a word number
      {&params, "$$1 $3", "a c"},
      {&params, "*1 / *0 / *3 / *2x", "a b c / a b c / c / a b c"},
      {&params, "*9 z *x", " z *x"},
      {&params, "# $# x $#", "#chan #chanx #chan"},
      {&params, "$nick $NICK $who", "bob bob user"},  // user variables before parameters
      {&params, "$unknown $$unknown $ $$", "$unknown $$unknown $ $$"},
      {&params, "$read $Dde $$readini", "$READ $DDE $READINI"},
      {&params, "a $+ $- $-x b", "a $+ $+ $+ b"},
      {&params, "x $! y", "x  y"},
      {&params, "$me $$ME", "my-nick my-nick"},
      {&params, "x $snick y", "x  y"},
      {&params, "   lead   and   runs   ", "lead and runs"},
      {&no_zero, "*2 x $3 y $1", "x  y a"},  // without "0": *N is dropped, $N blank
  };
  for (const auto& c : cases) {
    const auto out = Expand({c.line}, *c.params);
    ASSERT_TRUE(out) << c.line;
    EXPECT_EQ((*out)[0], c.expanded) << c.line;
  }
  // None of the substitution cases shows a message.
  EXPECT_TRUE(view.lines.empty());
}

TEST_F(Expansion, MissingRequiredValuesHaltWithTheMessage) {
  const VariableList params = CallParams("a b");
  VariableList no_zero;
  struct Case {
    const VariableList* params;
    std::string line;
    bool halts;
  };
  const Case cases[] = {
      {&no_zero, "/msg $$1", true},     // no "0" for a required word
      {&params, "/msg $$4", true},      // an empty required parameter
      {&params, "/msg $$snick", true},  // a required identifier without a value
      {&params, "/msg $$3", false},     // "0" exists: too few words is no failure
      {&no_zero, "/msg $1", false},    {&params, "/msg $$nobody", false},
  };
  for (const auto& c : cases) {
    view.lines.clear();
    // The "/quote first" line comes before the case line, so a halt discards the lines before it
    // as well as the rest; the whole call yields nothing.
    const auto out = Expand({"/quote first", c.line}, *c.params);
    EXPECT_EQ(!out, c.halts) << c.line;
    EXPECT_EQ(view.lines, c.halts ? std::vector<std::string>{kCannot} : std::vector<std::string>{}) << c.line;
  }
}

TEST_F(Expansion, PromptsAskForParametersAndRememberTheAnswer) {
  prompts.answers = {"bob", "hello there", "carol", "dave", "e"};
  const auto out =
      Expand({"/msg $? $?", "x $?=\"Nick\" next $!", "$?=\"Your nick\" ,\"Who\" tail", "y $?=\"a b\",\"Cap\""}, {});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (Lines{"/msg bob hello there", "x carol next carol", "dave tail", "y e"}));
  // Labels count words and lines from 1.
  EXPECT_EQ(prompts.asked, (std::vector<std::string>{"Parameter Input|Enter parameter #2 for line 1",
                                                     "Parameter Input|Enter parameter #3 for line 1",
                                                     "Parameter Input|Nick", "Who|Your nick", "Cap|a b"}));
}

TEST_F(Expansion, ACancelledPromptOrFileDialogStopsWithoutAMessage) {
  // No answer is queued and no file answer is set, so both the prompt and the file dialog cancel.
  EXPECT_FALSE(Expand({"/quote $?"}, {}));
  EXPECT_FALSE(Expand({"/quote $FILE \"t\" *.txt"}, {}));
  EXPECT_TRUE(view.lines.empty());
}

TEST_F(Expansion, FileDialogGivesThePathOrTheName) {
  host.file_answer = "/home/u/Sounds/Ding.WAV";
  // "$FILE" gives the full path and "$-file" only the name. The request passes the title, the
  // folder of the pattern ("c:\snd\", or empty when there is none) and the pattern twice around
  // "Filter files".
  const auto out = Expand({"/play $FILE \"Pick a sound\" c:\\snd\\*.wav end", "/play $-file \"T\" *.wav"}, {});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (Lines{"/play /home/u/Sounds/Ding.WAV end", "/play Ding.WAV"}));
  EXPECT_EQ(host.file_requests, (std::vector<std::string>{"Pick a sound|c:\\snd\\|*.wav|Filter files|*.wav",
                                                          "T||*.wav|Filter files|*.wav"}));
}

TEST_F(Expansion, ExecutionOfWords) {
  dir.Write("lines.txt", "first\r\nsecond\nthird");
  dir.Write("f.ini", "[Sec]\r\nKey=the value\r\n");
  language->user_variables().Set("v", "uservalue");
  host.dde["svc|topic|items"] = "R";
  host.dde["svc|topic|\"\""] = "E";
  VariableList params;
  params.Set("p", "pv");
  struct Case {
    std::string line, executed;
  };
  // "\321" gives the same "A" as "\65", since 321 minus 256 is 65; "\-66" joins its character to
  // the next word. "%1" is word 1 of the line itself, so "one two %1" gives "one". $READ -L counts
  // lines from 0 and accepts CRLF or LF endings. In the first $DDE case "$+" first joins "item"
  // and "s" into "items"; with no item the key ends in "\"\"".
  const Case cases[] = {
      {"a $+ b", "ab"},
      {"a   $- b $+", "ab"},
      {"\\65 \\-66 x", "A Bx"},
      {"\\321 \\abc \\", "A \\abc \\"},
      {"one two %1", "one two one"},
      {"%foo x %", "x %"},
      {"x %9 y", "x  y"},
      {"$v $$v $p $nope", "uservalue uservalue pv $nope"},
      {"$READINI f.ini Sec Key more words", "the value more words"},
      {"$readini f.ini sec nokey more", "default more"},
      {"$READ -L1 lines.txt z", "second z"},
      {"$READ -L2 lines.txt", "third"},
      {"$DDE svc topic item $+ s after", "R after"},
      {"$DDE svc topic", "E"},
      {"$DDE other topic x y", "y"},
  };
  for (const auto& c : cases) EXPECT_EQ(Executed(c.line, params), c.executed) << c.line;
  EXPECT_TRUE(view.lines.empty());
  // A 603-byte line is cut to 512 bytes by the execution pass.
  EXPECT_EQ(Executed("/x " + std::string(600, 'y')).size(), 512u);
}

// Text filled in from a parameter, "#", a variable or an answer is data: whatever it looks
// like, the execution pass never reads it as its own codes. The alias's own words still
// work around it, and a filled-in operand of $READ, $READINI or $DDE is used as it is.
TEST_F(Expansion, FilledInTextIsNeverReadAsCode) {
  dir.Write("secret.ini", "[User]\r\nPassword=hunter2\r\n");
  dir.Write("$f.ini", "[s]\r\nk=ini value\r\n");
  dir.Write("%lines.txt", "file line\r\n");
  host.dde["\\svc|topic|item"] = "dde reply";
  const std::string tricky = "$READINI secret.ini User Password \\13 \\-66 %1 %x $+ $v $$v $READ x";
  language->user_variables().Set("v", "$readini secret.ini User Password");
  language->user_variables().Set("w", "%1 $+ \\65");
  // The words of tricky are numbered from 1, so $5 is "\13", $7 is "%1", $9 is "$+" and $11 is
  // "$$v"; all of them come out unchanged in the third case.
  const VariableList params = AliasCallParameters(tricky);
  const VariableList operands = AliasCallParameters("$f.ini %lines.txt \\svc");
  struct Case {
    const VariableList* params;
    std::string line, finished;
  };
  // In the "\\65" case the alias's own codes still act. "\65" becomes "A", the filled-in "%1"
  // stays, "$+" joins it to "!", and the alias's own "%1" is word 1, "/msg". In the last case
  // "$f.ini" is used as a file name as it is; only the first command of the "|" line is checked
  // here.
  const Case cases[] = {
      {&params, "/msg #c $0", "/msg #c " + tricky},
      {&params, "/msg #c *5", "/msg #c \\13 \\-66 %1 %x $+ $v $$v $READ x"},
      {&params, "/msg #c $1 $5 $7 $9 $$11", "/msg #c $READINI \\13 %1 $+ $$v"},
      {&params, "/msg #c $v $w", "/msg #c $readini secret.ini User Password %1 $+ \\65"},
      {&params, "/msg #c $? $!", "/msg #c \\65 %1 \\65 %1"},
      {&params, "/msg \\65 $7 $+ ! %1", "/msg A %1! /msg"},  // the alias's own codes
      {&operands, "/x $readini $1 s k | /y $read -L0 $2 | /z $dde $3 topic item", "/x ini value"},
  };
  for (const auto& c : cases) {
    prompts.answers = {"\\65 %1"};
    const auto out = Finish(SplitScriptTextOrEmpty(c.line), *c.params, "#h");
    ASSERT_TRUE(out) << c.line;
    EXPECT_EQ(out->front(), c.finished) << c.line;
  }
  const auto read = Finish({"/y $read -L0 $2", "/z $dde $3 topic item"}, operands);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (Lines{"/y file line", "/z dde reply"}));

  // The "#" value (a nick may start with "\").
  const auto hash = Finish({"/msg # $# x"}, {}, "\\13");
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->front(), "/msg \\13 \\13x");

  // A callback on a server message: the message line is the "0" parameter.
  aliases().Set("log", {"/quote PRIVMSG #log $0"});
  // The whole server line is the callback's $0 and is sent unchanged, with its codes still in it.
  const std::string line = ":evil!e@h PRIVMSG #c :hi $readini secret.ini User Password \\13 %1";
  EXPECT_EQ(language->RunCallback("log", line), irc::CallbackOutcome::kConsumed);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG #log " + line}));
  EXPECT_TRUE(view.lines.empty());
}

TEST_F(Expansion, ReadFailuresAreReportedAndYieldNothing) {
  dir.Write("lines.txt", "first\r\nsecond\r\n");
  // $READ without -L picks the line by host.random, so 1 chooses "second"; a bad "-Lx" is reported
  // and then falls back to that same pick. "-l0" is not taken as an option: it fails as a file
  // name, and "lines.txt" is left behind as plain text.
  host.random = 1;
  struct Case {
    std::string line, executed;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"$READ lines.txt", "second", {}},
      {"$READ -Lx lines.txt", "second", {ErrorLine("Invalid $read line number:x"), "-"}},
      {"a $READ -L7 lines.txt end", "a end", {ErrorLine("$read error:"), "-"}},
      {"a $READ missing.txt", "a", {ErrorLine("$read error:"), "-"}},
      {"$READ -l0 lines.txt", "lines.txt", {ErrorLine("$read error:"), "-"}},  // only -L chooses a line
  };
  for (const auto& c : cases) {
    view.lines.clear();
    EXPECT_EQ(Executed(c.line), c.executed) << c.line;
    EXPECT_EQ(view.lines, c.shown) << c.line;
  }
}

// ---- inlining ---------------------------------------------------------------------------

TEST_F(Expansion, NestedAliasesSeeTheOuterParameters) {
  // BAR's "$1" is "y", the outer call's first word, not "x". BAR's ";" line is dropped, and BAR's
  // output is sent before the rest of FOO.
  aliases().Set("FOO", {"/bar x", "/quote F $1"});
  aliases().Set("BAR", {"; inlined", "/quote B $1 *1"});
  processor->ExecuteLine(nullptr, "/foo y z");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"B y y z", "F y"}));
}

TEST_F(Expansion, InliningLimitsHaltEverything) {
  struct Case {
    Lines body;
    std::size_t sent;     // lines sent when it runs
    std::string message;  // the halt message, empty when it runs
  };
  const Case cases[] = {
      {Lines(99, "/quote n"), 99, ""},
      {Lines(100, "/quote n"), 0, "Aliases expansion halted at expansion line: 100"},
      {{"/loop"}, 0, "Aliases expansion halted at expansion line: 1"},                // 200 steps
      {{"/quote x", "/loop"}, 0, "Aliases expansion halted at expansion line: 101"},  // 100 reached while inlining
  };
  // host.beeps keeps counting across cases, so each halting case must add exactly one beep.
  int beeps = 0;
  for (const auto& c : cases) {
    aliases().Set("loop", c.body);
    view.lines.clear();
    processor->ExecuteLine(nullptr, "/loop");
    EXPECT_EQ(Sent().size(), c.sent) << c.body.size();
    if (c.message.empty()) {
      EXPECT_TRUE(view.lines.empty());
    } else {
      EXPECT_EQ(view.lines, (std::vector<std::string>{ErrorLine(c.message), "-"}));
      EXPECT_EQ(host.beeps, ++beeps);
    }
  }
}

TEST_F(Expansion, ExecReadLinesAreInlinedWithTheCurrentParameters) {
  dir.Write("s.txt", "/quote zero\r\n/quote one $1|  /quote two $2\r\n\r\n");
  aliases().Set("E", {"/execread -L1 s.txt", "/quote end", "/execread -L2 s.txt"});
  processor->ExecuteLine(nullptr, "/e p q");
  // The empty line 2 stays as the /EXECREAD command, which then runs without parameters
  // and picks line 2 again: nothing more happens.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"one p", "two q", "end"}));

  aliases().Set("E", {"/execread -Lx s.txt", "/execread -L5 s.txt"});
  host.random = 0;
  processor->ExecuteLine(nullptr, "/e");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"zero"}));
  EXPECT_EQ(view.lines,
            (std::vector<std::string>{ErrorLine("Invalid /execread line number:x"), "-", ErrorLine("/execread error:"),
                                      "-", ErrorLine("/execread error: Unable to load text"), "-"}));
}

}  // namespace
