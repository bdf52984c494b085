/*
 * Every event-loop kind that AllLoops supplies is held to one contract, each test on a fresh loop
 * built by the fixture. It covers when timers fire and stop, how posted tasks are woken and
 * ordered across loop passes, how descriptor watches report and can be muted, and how RunUntil
 * gives up.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/net_loops.h"

using namespace torva::net;
using torva::testing::LoopKind;

class LoopSuite : public ::testing::TestWithParam<LoopKind> {
 protected:
  // GetParam().make() builds the loop kind under test, new for each test.
  std::unique_ptr<EventLoop> loop = GetParam().make();
};

TEST_P(LoopSuite, TimersFireInDueOrderAndRepeatUntilCancelled) {
  std::vector<int> order;
  // The one-shot timers are added out of their due order, and the 20 ms one is cancelled before
  // any pass runs, so it never fires.
  loop->AddTimer(30, false, [&] { order.push_back(30); });
  loop->AddTimer(10, false, [&] { order.push_back(10); });
  const auto cancelled = loop->AddTimer(20, false, [&] { order.push_back(20); });
  loop->CancelTimer(cancelled);
  int repeats = 0;
  EventLoop::TimerId rep = 0;
  // rep is captured by reference, so the callback reads the id that AddTimer returned, because
  // callbacks only run inside RunUntil or RunFor.
  rep = loop->AddTimer(5, true, [&] {
    if (++repeats == 4) loop->CancelTimer(rep);  // from inside its own callback
  });
  ASSERT_TRUE(loop->RunUntil([&] { return order.size() == 2 && repeats == 4; }, 5000));
  EXPECT_EQ(order, (std::vector<int>{10, 30}));
  // A live 5 ms timer would tick about six more times in 30 ms; repeats staying at 4 shows that
  // the cancel from inside the callback held.
  loop->RunFor(30);
  EXPECT_EQ(repeats, 4);
}

TEST_P(LoopSuite, PostFromAnotherThreadWakesTheLoop) {
  std::atomic<int> ran{0};
  std::vector<int> order;
  std::thread t([&] {
    for (int i = 0; i < 3; ++i)
      loop->Post([&, i] {
        order.push_back(i);
        ++ran;
      });
  });
  // No timer and no descriptor: only the wake-up can end the wait early.
  EXPECT_TRUE(loop->RunUntil([&] { return ran == 3; }, 10000));
  t.join();
  // Tasks posted from one thread run in the order they were posted.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_P(LoopSuite, PostedDuringAPassRunsOnTheNext) {
  std::vector<std::string> log;
  loop->Post([&] {
    log.push_back("a");
    // Posted while a pass is running, so it waits for the next pass; "b", posted earlier, runs
    // first.
    loop->Post([&] { log.push_back("c"); });
  });
  loop->Post([&] { log.push_back("b"); });
  ASSERT_TRUE(loop->RunUntil([&] { return log.size() == 3; }, 5000));
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_P(LoopSuite, WatchReportsReadinessAndMaySelfRemove) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int calls = 0;
  EventLoop::WatchId id = 0;
  // One byte written to the write end makes the read end readable.
  id = loop->Watch(fds[0], kIoRead, [&](unsigned ready) {
    EXPECT_TRUE(ready & kIoRead);
    ++calls;
    loop->Unwatch(id);  // the pipe stays readable: a live watch would fire again
  });
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  ASSERT_TRUE(loop->RunUntil([&] { return calls == 1; }, 5000));
  // Gives a live watch 20 ms to fire again.
  loop->RunFor(20);
  EXPECT_EQ(calls, 1);
  // Asking for nothing silences a ready descriptor without dropping the watch.
  int quiet = 0;
  const auto q = loop->Watch(fds[0], kIoRead, [&](unsigned) { ++quiet; });
  // Events 0 keeps the watch registered but muted, while the pipe still holds the unread byte.
  loop->SetEvents(q, 0);
  loop->RunFor(20);
  EXPECT_EQ(quiet, 0);
  loop->SetEvents(q, kIoRead);
  EXPECT_TRUE(loop->RunUntil([&] { return quiet > 0; }, 5000));
  loop->Unwatch(q);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_P(LoopSuite, RunUntilGivesUpAtTheDeadline) {
  EXPECT_FALSE(loop->RunUntil([] { return false; }, 20));
}

// One suite instance for each loop kind, named by LoopName.
INSTANTIATE_TEST_SUITE_P(Loops, LoopSuite, ::testing::ValuesIn(torva::testing::AllLoops()), torva::testing::LoopName);
