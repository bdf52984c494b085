// File transfers between torva-cli and irssi (driven headless in tmux) on a real server:
// each receives from the other and sends to the other, fresh and resumed after an
// interrupted first attempt, with names that hold spaces. Every file is compared whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_irssi_fixture.h"
#include "support/random_bytes.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace {

using torva::testing::FileSha256Hex;
using torva::testing::IrssiPeer;
using torva::testing::RandomBytes;
using torva::testing::Sha256Hex;

// Builds on the shared torva-cli and irssi setup and adds one thing: a download folder for irssi,
// so the files irssi receives land where the test can hash them.
class DccWithIrssi : public torva::testing::CliAndIrssi {
 protected:
  // The dl folder is created before irssi's download path is pointed at it. The wait is for irssi
  // to echo the new setting, whose value starts with "/" because the temp path is absolute, so no
  // transfer is offered before irssi uses the folder.
  void PrepareIrssi() override {
    std::filesystem::create_directories(irssi_files_.path() / "dl");
    irssi_->Type("/set dcc_download_path " + (irssi_files_.path() / "dl").string());
    ASSERT_TRUE(irssi_->WaitFor(loop_, "dcc_download_path /")) << irssi_->Log();
  }

  // Holds the files irssi sends and, under dl, the files it receives. It is kept apart from
  // torva-cli's home.
  torva::testing::TempDir irssi_files_;
};

TEST_F(DccWithIrssi, ReceivesFromIrssiFreshAndResumed) {
  // The fresh pass runs before the resumed one. Each pass has its own file name and random seed,
  // so the resumed pass never meets the first pass's finished file.
  for (bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resumed" : "fresh");
    const std::string name = resume ? "second part.bin" : "first part.bin";
    // 2 * 1024 * 1024 + 99 = 2,097,251 bytes, which is not a whole number of mebibytes, so the
    // last piece sent is a short one.
    const std::string bytes = RandomBytes(2 * 1024 * 1024 + 99, resume ? 5 : 4);
    irssi_files_.Write(name, bytes);
    const std::size_t had = 700 * 1024 + 3;
    // Only the resumed pass seeds torva-cli's home with a partial file: the first 716,803 bytes of
    // the same data. A correct continuation from there gives the whole file.
    if (resume) cli_->home.Write(name, bytes.substr(0, had));
    // The path is quoted because the name holds a space.
    irssi_->Type("/dcc send torva \"" + irssi_files_.file(name) + "\"");
    ASSERT_TRUE(CliShows("irssipeer offers " + name)) << CliOutput() << irssi_->Log();
    // Typed only after irssi's offer is shown. The name goes unquoted, and RESUME or GET picks the
    // path taken.
    cli_->process->Write(std::string(resume ? "/DCC RESUME" : "/DCC GET") + " irssipeer " + name + "\n");
    const std::string stored = cli_->home.file(name);
    // The completion line names the full stored path: torva-cli's home joined with the file name.
    ASSERT_TRUE(CliShows("DCC get of " + stored + " from irssipeer เสร็จสิ้นสมบูรณ์")) << CliOutput() << irssi_->Log();
    EXPECT_EQ(FileSha256Hex(stored), Sha256Hex(bytes));
    EXPECT_TRUE(irssi_->WaitFor(loop_, "DCC sent file")) << irssi_->Log();
  }
}

// The mirror of the test above, with torva-cli sending. For the resume, irssi's dl folder is
// seeded with 1024 * 1024 + 5 = 1,048,581 bytes.
TEST_F(DccWithIrssi, SendsToIrssiFreshAndResumed) {
  for (bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resumed" : "fresh");
    const std::string name = resume ? "resumed.bin" : "fresh.bin";
    const std::string bytes = RandomBytes(2 * 1024 * 1024 + 7, resume ? 9 : 8);
    cli_->home.Write(name, bytes);
    const std::size_t had = 1024 * 1024 + 5;
    if (resume) irssi_files_.Write("dl/" + name, bytes.substr(0, had));
    cli_->process->Write("/DCC SEND irssipeer " + cli_->home.file(name) + "\n");
    ASSERT_TRUE(irssi_->WaitFor(loop_, "DCC SEND from torva")) << irssi_->Log();
    irssi_->Type(std::string(resume ? "/dcc resume" : "/dcc get") + " torva " + name);
    ASSERT_TRUE(CliShows("ส่ง DCC ไฟล์" + name + "  หา irssipeer เสร็จสิ้นสมบูรณ์")) << CliOutput() << irssi_->Log();
    ASSERT_TRUE(irssi_->WaitFor(loop_, "DCC received file")) << irssi_->Log();
    EXPECT_EQ(FileSha256Hex(irssi_files_.path() / "dl" / name), Sha256Hex(bytes)) << irssi_->Log();
    if (resume) {
      // Checked after the transfer is done, with only a 1 s limit, because this line should
      // already be in the output. It must name the offset 1048581.
      EXPECT_TRUE(CliShows("DCC resume of " + name + " to irssipeer at " + std::to_string(had), 1000)) << CliOutput();
    }
  }
}

// The same fixture, with a profile that sets FillSpaces=0 in its [DCC] section. The constructor
// assigns it before the test body runs.
class DccWithIrssiSpacesKept : public DccWithIrssi {
 protected:
  DccWithIrssiSpacesKept() { profile_ = "[DCC]\r\nFillSpaces=0\r\n"; }
};

TEST_F(DccWithIrssiSpacesKept, SendsNamesWithSpacesQuoted) {
  const std::string bytes = RandomBytes(300 * 1024, 11);
  cli_->home.Write("with space.bin", bytes);
  cli_->process->Write("/DCC SEND irssipeer " + cli_->home.file("with space.bin") + "\n");
  ASSERT_TRUE(irssi_->WaitFor(loop_, "DCC SEND from torva")) << irssi_->Log();
  irssi_->Type("/dcc get torva");
  ASSERT_TRUE(irssi_->WaitFor(loop_, "DCC received file")) << irssi_->Log();
  // The name with its space must arrive unchanged, and the whole content must match.
  EXPECT_EQ(FileSha256Hex(irssi_files_.path() / "dl" / "with space.bin"), Sha256Hex(bytes)) << irssi_->Log();
}

}  // namespace
