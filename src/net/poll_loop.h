#pragma once
// EventLoop over poll(2), woken from other threads through an eventfd. Used headless
// (command-line client, tests, benchmarks).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <poll.h>

#include "net/event_loop.h"
#include "net/timer_queue.h"

namespace torva::net {

class PollLoop final : public EventLoop {
 public:
  PollLoop();
  ~PollLoop() override;
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  WatchId Watch(int fd, unsigned events, IoCallback callback) override;
  void SetEvents(WatchId id, unsigned events) override;
  void Unwatch(WatchId id) override;
  TimerId AddTimer(std::int64_t interval_ms, bool repeat, std::function<void()> fn) override;
  void CancelTimer(TimerId id) override;
  void Post(std::function<void()> fn) override;
  std::int64_t NowMs() const override;
  bool RunUntil(const std::function<bool()>& done, std::int64_t timeout_ms) override;

  // Readiness callbacks run so far (for measuring the loop's own cost).
  std::uint64_t DispatchCount() const { return dispatched_; }

 private:
  struct WatchEntry {
    int fd;
    unsigned events;
    IoCallback callback;
    bool dead;
  };
  // One pass: wait at most `max_wait_ms` (-1: no limit), then dispatch what is ready.
  void Pass(std::int64_t max_wait_ms);
  void RunPosted();

  int wake_fd_ = -1;
  std::uint64_t next_id_ = 1;
  std::uint64_t dispatched_ = 0;
  std::unordered_map<WatchId, WatchEntry> watches_;
  std::vector<WatchId> graveyard_;  // unwatched during a pass, erased after it
  TimerQueue timers_;

  std::mutex posted_mutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::function<void()>> running_;
  std::atomic<bool> wake_pending_{false};

  // Reused between passes so a pass allocates nothing in the steady state.
  std::vector<pollfd> pollfds_;
  std::vector<WatchId> pollids_;
};

}  // namespace torva::net
