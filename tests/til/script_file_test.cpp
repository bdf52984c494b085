// Running a .til file with parameter words, as /LOADSCRIPT and the headless runner do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "text/cp874.h"
#include "til/script_file.h"
#include "til_fixture.h"

using namespace torva;
using namespace torva::til;
using namespace torva::til::testing;
using namespace torva::text::literals;

namespace {

// Each test gets its own FakeHost, which records what the script and the runner write, and its own
// TempDir to write .til files into.
class ScriptFile : public ::testing::Test {
 protected:
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  torva::testing::TempDir dir;
};

// The name is given without an extension and the runner finds hello.til. With the words "there
// you", $1 is the first word and $0 the whole string, which gives the traced output "hi there of
// there you". The program comes back after the run, so scriptresult can be read from it. The owner
// line names the full path that was run.
TEST_F(ScriptFile, RunsWithItsWordsAndKeepsItsProgram) {
  dir.Write("hello.til", "{$P-}writeln('hi ', $1, ' of ', $0)\r\nscriptresult := 5\r\n");
  auto program = RunScriptFile(host, dir.path() / "hello", "there you");
  ASSERT_TRUE(program);
  EXPECT_EQ(program->script_result(), 5);
  EXPECT_EQ(host->lines, std::vector<std::string>{"hi there of there you"});
  const std::string path = (dir.path() / "hello.til").string();
  EXPECT_EQ(host->owner_lines, std::vector<std::string>{"\x01" + std::string("ทำการ ตรวจสคริบ : "_cp874) + path});
}

// A missing file returns no program. It writes one Error Message category line with the path to
// the owner target and nothing to the script's own output.
TEST_F(ScriptFile, AMissingFile) {
  EXPECT_FALSE(RunScriptFile(host, dir.path() / "absent.til", ""));
  const std::string path = (dir.path() / "absent.til").string();
  EXPECT_EQ(host->owner_lines, std::vector<std::string>{"\x0f" + std::string("ไม่เจอสคริบชื่อ"_cp874) + "\x10: " + path});
  EXPECT_TRUE(host->lines.empty());
}

TEST_F(ScriptFile, AFileWithErrorsIsNotRun) {
  // Lines may end in LF alone; they are counted all the same.
  dir.Write("bad.til", "{$P-}writeln('not run')\nx := 1\nend\n");
  EXPECT_FALSE(RunScriptFile(host, dir.path() / "bad.til", ""));
  EXPECT_EQ(host->lines,
            std::vector<std::string>{ErrorLine("Script Compiler Error (line 3) : syntax error [current token: end]")});
}

// A name that already has any extension, even one other than .til, is kept as it is.
TEST_F(ScriptFile, TheExtensionIsAddedOnlyWhenThereIsNone) {
  EXPECT_EQ(ScriptFileName("a/b"), std::filesystem::path("a/b.til"));
  EXPECT_EQ(ScriptFileName("a/b.txt"), std::filesystem::path("a/b.txt"));
}

}  // namespace
