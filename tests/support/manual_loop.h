#pragma once
// An event loop on a virtual clock for tests of timing (pacing, reconnect delays, tick
// duties): time moves only when the test advances it, and timers fire in due order.
// Descriptors cannot be watched on it.

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "net/event_loop.h"

namespace torva::testing {

class ManualLoop final : public net::EventLoop {
 public:
  WatchId Watch(int, unsigned, IoCallback) override { throw std::logic_error("ManualLoop watches nothing"); }
  void SetEvents(WatchId, unsigned) override {}
  void Unwatch(WatchId) override {}

  TimerId AddTimer(std::int64_t interval_ms, bool repeat, std::function<void()> fn) override {
    const TimerId id = ++next_id_;
    timers_[id] = Timer{now_ + interval_ms, interval_ms, repeat, std::move(fn)};
    return id;
  }
  void CancelTimer(TimerId id) override { timers_.erase(id); }
  void Post(std::function<void()> fn) override { posted_.push_back(std::move(fn)); }
  std::int64_t NowMs() const override { return now_; }

  bool RunUntil(const std::function<bool()>& done, std::int64_t timeout_ms) override {
    const std::int64_t end = now_ + timeout_ms;
    for (;;) {
      RunPosted();
      if (done()) return true;
      if (!FireNextDue(end)) break;
    }
    now_ = end;
    RunPosted();
    return done();
  }

  // Moves the clock forward by `ms`, firing every timer that falls due on the way.
  void Advance(std::int64_t ms) { RunFor(ms); }
  std::size_t timer_count() const { return timers_.size(); }

 private:
  struct Timer {
    std::int64_t due;
    std::int64_t interval;
    bool repeat;
    std::function<void()> fn;
  };

  void RunPosted() {
    while (!posted_.empty()) {
      auto batch = std::move(posted_);
      posted_.clear();
      for (auto& fn : batch) fn();
    }
  }

  // Fires the earliest timer due no later than `end`; false when there is none.
  bool FireNextDue(std::int64_t end) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
    if (next == timers_.end()) return false;
    now_ = next->second.due;
    auto fn = next->second.fn;  // the callback may cancel its own timer
    if (next->second.repeat) {
      next->second.due += next->second.interval > 0 ? next->second.interval : 1;
    } else {
      timers_.erase(next);
    }
    fn();
    return true;
  }

  std::int64_t now_ = 0;
  TimerId next_id_ = 0;
  std::map<TimerId, Timer> timers_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace torva::testing
