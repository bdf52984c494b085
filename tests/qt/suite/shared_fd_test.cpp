// Two watches on one descriptor, over every loop: each is told of readiness it asked for,
// and dropping one leaves the other working.

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/net_loops.h"

using namespace torva::net;
using torva::testing::LoopKind;

namespace {

class SharedFd : public ::testing::TestWithParam<LoopKind> {
 protected:
  std::unique_ptr<EventLoop> loop = GetParam().make();
};

TEST_P(SharedFd, BothWatchesOfOneDescriptorFireAndSurviveEachOther) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int a = 0, b = 0;
  const auto wa = loop->Watch(fds[0], kIoRead, [&](unsigned r) { a += (r & kIoRead) != 0; });
  const auto wb = loop->Watch(fds[0], kIoRead, [&](unsigned r) { b += (r & kIoRead) != 0; });
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_TRUE(loop->RunUntil([&] { return a > 0 && b > 0; }, 5000));
  loop->Unwatch(wa);
  const int a_then = a;
  b = 0;
  EXPECT_TRUE(loop->RunUntil([&] { return b > 2; }, 5000)) << "the other watch goes on";
  EXPECT_EQ(a, a_then);
  loop->SetEvents(wb, 0);
  // A write watch on the same descriptor's other end is independent of it.
  int w = 0;
  const auto ww = loop->Watch(fds[1], kIoWrite, [&](unsigned r) { w += (r & kIoWrite) != 0; });
  EXPECT_TRUE(loop->RunUntil([&] { return w > 0; }, 5000));
  loop->Unwatch(ww);
  loop->Unwatch(wb);
  ::close(fds[0]);
  ::close(fds[1]);
}

INSTANTIATE_TEST_SUITE_P(Loops, SharedFd, ::testing::ValuesIn(torva::testing::AllLoops()), torva::testing::LoopName);

}  // namespace
