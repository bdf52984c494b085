// Files past 4 GiB, where the 32-bit acknowledgements wrap. Long and disk-hungry (4.5 GiB
// written per case), so not part of the default run:
//   build/dev/tests/dcc_tests --gtest_also_run_disabled_tests --gtest_filter='*LargeFile*'

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dcc_fixture.h"
#include "support/sha256.h"

namespace torva::dcc {
namespace {

// A sparse file of `size` bytes with random marks around every 1 GiB and at both ends.
void MakeSparseFile(const std::filesystem::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  const std::string mark = RandomBytes(100000, 42);
  for (std::uint64_t at = 0; at < size; at += 1ull << 30) {
    const std::uint64_t where = at == 0 ? 0 : at - mark.size() / 2;
    ASSERT_EQ(::pwrite(fd, mark.data(), mark.size(), static_cast<off_t>(where)), static_cast<ssize_t>(mark.size()));
  }
  ASSERT_EQ(::pwrite(fd, mark.data(), mark.size(), static_cast<off_t>(size - mark.size())),
            static_cast<ssize_t>(mark.size()));
  ::close(fd);
}

TEST(DccLargeFile, DISABLED_FilesPastFourGigabytesCompleteBothModes) {
  constexpr std::uint64_t kSize = 4608ull * 1024 * 1024;  // 4.5 GiB
  for (bool tsend : {false, true}) {
    SCOPED_TRACE(tsend ? "tsend" : "send");
    Pair p;
    p.ann_host.options_.dcc_buffer_size = 8192;
    const auto source = p.ann_host.root() / "huge.bin";
    MakeSparseFile(source, kSize);
    ASSERT_TRUE(p.ann.Send("bob", source, tsend));
    ASSERT_TRUE(p.RunUntil([&] { return p.AllEnded() && p.net.jobs.jobs().size() == 2; }, 30 * 60 * 1000))
        << p.ann_host.AllLines() << p.bob_host.AllLines();
    for (const Job& j : p.net.jobs.jobs()) EXPECT_EQ(j.progress, 100);
    const auto stored = p.bob_host.downloads() / "huge.bin";
    EXPECT_EQ(std::filesystem::file_size(stored), kSize);
    EXPECT_EQ(testing::FileSha256Hex(stored), testing::FileSha256Hex(source));
  }
}

}  // namespace
}  // namespace torva::dcc
