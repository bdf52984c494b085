#pragma once
// The timers of an event loop: one-shot and repeating, kept in due order. A loop asks how
// long it may wait and runs what is due; callbacks may add or cancel timers, their own
// included.

#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "net/event_loop.h"

namespace torva::net {

class TimerQueue {
 public:
  using TimerId = EventLoop::TimerId;

  // Adds a timer under `id` (the loop's own id space) due `interval_ms` after `now`.
  void Add(TimerId id, std::int64_t now, std::int64_t interval_ms, bool repeat, std::function<void()> fn);
  void Cancel(TimerId id) { timers_.erase(id); }
  // Milliseconds from `now` until the earliest timer is due (0 when overdue), -1 for none.
  std::int64_t MsToNext(std::int64_t now);
  // Runs every timer due at `now`; a repeating timer that fell behind is not run in a
  // burst to catch up, but due again one interval from now.
  void RunDue(std::int64_t now);
  bool empty() const { return timers_.empty(); }

 private:
  struct Entry {
    std::int64_t interval;
    bool repeat;
    std::function<void()> fn;
  };
  struct Due {
    std::int64_t at;
    std::uint64_t seq;  // keeps timers due at the same moment in the order they were set
    TimerId id;
    bool operator>(const Due& o) const { return at != o.at ? at > o.at : seq > o.seq; }
  };

  std::unordered_map<TimerId, Entry> timers_;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> due_;
  std::uint64_t seq_ = 0;
};

}  // namespace torva::net
