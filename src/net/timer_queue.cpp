/*
 * Timers live in a map by id, and their due times live in a min-heap ordered by time and then
 * insertion sequence. Cancel erases only the map entry. MsToNext and RunDue skip heap entries
 * whose id is gone.
 */
#include "net/timer_queue.h"

namespace torva::net {

void TimerQueue::Add(TimerId id, std::int64_t now, std::int64_t interval_ms, bool repeat, std::function<void()> fn) {
  if (interval_ms < 0) interval_ms = 0;
  timers_.emplace(id, Entry{interval_ms, repeat, std::move(fn)});
  due_.push(Due{now + interval_ms, seq_++, id});
}

std::int64_t TimerQueue::MsToNext(std::int64_t now) {
  while (!due_.empty() && !timers_.count(due_.top().id)) due_.pop();  // cancelled
  if (due_.empty()) return -1;
  const auto left = due_.top().at - now;
  return left < 0 ? 0 : left;
}

void TimerQueue::RunDue(std::int64_t now) {
  while (!due_.empty() && due_.top().at <= now) {
    const Due d = due_.top();
    due_.pop();
    auto it = timers_.find(d.id);
    if (it == timers_.end()) continue;
    if (it->second.repeat) {
      std::int64_t next = d.at + it->second.interval;
      // For example, interval 100 due at 1000 and run at 1350 gives next 1100, which is not after
      // 1350, so it becomes 1450. A zero interval uses 1, so the timer cannot run again within the
      // same RunDue.
      if (next <= now) next = now + (it->second.interval > 0 ? it->second.interval : 1);
      due_.push(Due{next, seq_++, d.id});
      auto fn = it->second.fn;  // a copy: the callback may cancel its own timer
      fn();
    } else {
      auto fn = std::move(it->second.fn);
      timers_.erase(it);
      fn();
    }
  }
}

}  // namespace torva::net
