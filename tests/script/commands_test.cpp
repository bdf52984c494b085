// The command language's own commands: /WRITE, /WRITEINI, /REMINI, /FLUSHINI,
// /EXECREAD, /RUN and /EXECUTE, run through the command processor.
#include <gtest/gtest.h>

#include "script/script_fixture.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::script;
using namespace torva::script::testing;
using namespace torva::text::literals;

namespace {

class LanguageCommands : public ScriptFixture {
 protected:
  // A null window runs each line from the server window.
  void Run(std::string_view line) { processor->ExecuteLine(nullptr, line); }
  // Takes and clears the shown lines, so each check sees only the output of the commands since the
  // last one.
  std::vector<std::string> Shown() { return std::exchange(view.lines, {}); }
};

TEST_F(LanguageCommands, WriteEditsATextFileLineWise) {
  struct Case {
    std::string command, after;
    std::string error;  // "" when it succeeds
  };
  const std::string before = "l1\r\nl2\r\nl3\r\n";
  const Case cases[] = {
      {"/write w.txt new text", "l1\r\nl2\r\nl3\r\nnew text\r\n", ""},
      {"/write -c w.txt only", "only\r\n", ""},
      {"/write -d2 w.txt", "l1\r\nl3\r\n", ""},
      {"/write -D w.txt", "l1\r\nl2\r\n", ""},
      {"/write -i1 w.txt top", "top\r\nl1\r\nl2\r\nl3\r\n", ""},
      {"/write -I4 w.txt end", "l1\r\nl2\r\nl3\r\nend\r\n", ""},
      {"/write -i w.txt app", "l1\r\nl2\r\nl3\r\napp\r\n", ""},
      {"/write -r2 w.txt mid", "l1\r\nmid\r\nl3\r\n", ""},
      {"/write -R w.txt app", "l1\r\nl2\r\nl3\r\napp\r\n", ""},
      {"/write -cr1 w.txt x", "", "Invalid /write line number:-cr1"},
      {"/write -d9 w.txt", before, "Invalid /write delete line number:-d9"},
      {"/write -d0 w.txt", before, "Invalid /write delete line number:-d0"},
      {"/write -ix w.txt t", before, "Invalid /write insert line number:-ix"},
      {"/write -i5 w.txt t", before, "Invalid /write insert line number:-i5"},
      {"/write -r0 w.txt t", before, "Invalid /write line number:-r0"},
      {"/write", before, "Unable to complete /write"},
  };
  for (const auto& c : cases) {
    dir.Write("w.txt", before);
    Run(c.command);
    // An empty "after" means the file must be unchanged.
    EXPECT_EQ(dir.Read("w.txt"), c.after.empty() ? before : c.after) << c.command;
    const std::vector<std::string> shown =
        c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{ErrorLine(c.error), "-"};
    EXPECT_EQ(Shown(), shown) << c.command;
  }
  Run("/write new.txt first line");
  // A missing file is created; each written line ends in CR LF.
  EXPECT_EQ(dir.Read("new.txt"), "first line\r\n");
  Run("/write nodir/x.txt t");  // the folder does not exist
  // A file in a folder that does not exist gives the general failure.
  EXPECT_EQ(Shown(), (std::vector<std::string>{ErrorLine("Unable to complete /write"), "-"}));
}

TEST_F(LanguageCommands, IniFilesAreWrittenRemovedAndReadBack) {
  // The value keeps its inner blanks: everything after the key word is the value.
  Run("/writeini f.ini Sec Key a value with blanks");
  Run("/writeini f.ini Sec Other 2");
  Run("/writeini f.ini Two K v");
  EXPECT_TRUE(Shown().empty());
  // $READINI finds section and key in any case: "sec key" reads what was written as "Sec Key".
  ScriptLines lines{"/quote $READINI f.ini sec key", "/quote $READINI f.ini Two K"};
  language->ExecuteLines(nullptr, lines, "", {}, ExecuteMode::kExecute);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"a value with blanks", "v"}));

  // With a key, /REMINI removes only that key; with just a section, it removes the whole section;
  // /FLUSHINI then puts the file on disk for the checks below.
  Run("/remini f.ini Sec Key");
  Run("/remini f.ini Two");
  Run("/flushini f.ini");
  EXPECT_TRUE(Shown().empty());
  const std::string ini = dir.Read("f.ini");
  EXPECT_EQ(ini.find("Key="), std::string::npos);
  EXPECT_EQ(ini.find("[Two]"), std::string::npos);
  EXPECT_NE(ini.find("[Sec]\r\nOther=2\r\n"), std::string::npos);

  // A write with no key and a removal with no section both fail, each with its own message.
  Run("/writeini f.ini Sec");
  Run("/remini f.ini");
  EXPECT_EQ(Shown(), (std::vector<std::string>{ErrorLine("Unable to write to ini file."), "-",
                                               ErrorLine("Unable to remove from ini file."), "-"}));
}

TEST_F(LanguageCommands, ExecReadRunsAChosenLine) {
  dir.Write("s.txt", "/quote zero $1\r\n/quote one|/quote two\r\n");
  // "-l1" picks the second line, so lines count from zero, and its "|" pieces run in order.
  Run("/execread -l1 s.txt");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"one", "two"}));
  host.random = 0;
  Run("/execread -Lz s.txt");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"zero"}));
  Run("/execread missing.txt");
  // Index 2 is past the last of the two lines and fails the same way as a missing file.
  Run("/execread -L2 s.txt");
  EXPECT_EQ(Shown(), (std::vector<std::string>{ErrorLine("Invalid /execread line number:z"), "-",
                                               ErrorLine("/execread error: Unable to load text"), "-",
                                               ErrorLine("/execread error: Unable to load text"), "-"}));
}

TEST_F(LanguageCommands, RunStartsProgramsWithoutAShell) {
  Run("/run prog \"an arg\" b;rm");
  // Quotes group "an arg" into one argument, and ";" is passed through as plain text; the recorded
  // call joins the arguments with "|".
  ASSERT_EQ(launcher.calls, (std::vector<std::string>{"start prog an arg|b;rm"}));
  EXPECT_TRUE(Shown().empty());
  launcher.succeed = false;
  Run("/run nothing-here");
  EXPECT_EQ(Shown(), (std::vector<std::string>{ErrorLine(text::Cat({"ไม่สามารถรัน"_cp874, "\x10 . Error 2"})), "-"}));

  // Without a launcher, /RUN reports that the command is not available.
  language->SetLauncher(nullptr);
  Run("/run prog");
  EXPECT_EQ(Shown(), (std::vector<std::string>{ErrorLine("Command not available: RUN"), "-"}));
}

TEST_F(LanguageCommands, ExecuteOpensPrintsOrExploresAFile) {
  dir.Write("doc.txt", "x");
  const std::string doc = (dir.path() / "doc.txt").string();
  struct Case {
    std::string command, call;
  };
  // Open is the default and "-o"; "-p" prints through lp, "-e"/"-E" open the file's folder; with
  // several letters the last one decides.
  const Case cases[] = {
      {"/execute doc.txt", "open " + doc},
      {"/execute -o DOC.TXT", "open " + doc},  // found without regard to case
      {"/execute -p doc.txt", "start lp " + doc},
      {"/execute -E doc.txt", "open " + dir.path().string()},
      {"/execute -ex doc.txt", "open " + dir.path().string()},
      {"/execute -eP doc.txt", "start lp " + doc},  // the last letter wins
  };
  for (const auto& c : cases) {
    launcher.calls.clear();
    Run(c.command);
    EXPECT_EQ(launcher.calls, std::vector<std::string>{c.call}) << c.command;
  }
  EXPECT_TRUE(Shown().empty());
  // A missing file and a failed launch each show an error, with different error numbers.
  Run("/execute missing.txt");
  launcher.succeed = false;
  Run("/execute doc.txt");
  EXPECT_EQ(Shown(), (std::vector<std::string>{ErrorLine("Unable to execute . Error 2"), "-",
                                               ErrorLine("Unable to execute . Error 31"), "-"}));
}

}  // namespace
