#pragma once
// An event loop on a virtual clock for tests of timing (pacing, reconnect delays, tick
// duties): time moves only when the test advances it, and timers fire in due order.
// Descriptors cannot be watched on it.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "net/event_loop.h"
#include "net/timer_queue.h"

namespace torva::testing {

class ManualLoop final : public net::EventLoop {
 public:
  WatchId Watch(int, unsigned, IoCallback) override { throw std::logic_error("ManualLoop watches nothing"); }
  void SetEvents(WatchId, unsigned) override {}
  void Unwatch(WatchId) override {}

  TimerId AddTimer(std::int64_t interval_ms, bool repeat, std::function<void()> fn) override {
    const TimerId id = ++next_id_;
    timers_.Add(id, now_, interval_ms, repeat, std::move(fn));
    return id;
  }
  void CancelTimer(TimerId id) override { timers_.Cancel(id); }
  void Post(std::function<void()> fn) override { posted_.push_back(std::move(fn)); }
  std::int64_t NowMs() const override { return now_; }

  bool RunUntil(const std::function<bool()>& done, std::int64_t timeout_ms) override {
    const std::int64_t end = now_ + timeout_ms;
    for (;;) {
      RunPosted();
      if (done()) return true;
      // Jump to the next timer due before the end, and run what is due then.
      const std::int64_t wait = timers_.MsToNext(now_);
      if (wait < 0 || now_ + wait > end) break;
      now_ += wait;
      timers_.RunDue(now_);
    }
    now_ = end;
    RunPosted();
    return done();
  }

  // Moves the clock forward by `ms`, firing every timer that falls due on the way.
  void Advance(std::int64_t ms) { RunFor(ms); }
  // Moves the clock forward by `ms` and fires nothing on the way, as when the machine
  // was asleep: what fell due meanwhile runs on the next pass.
  void Suspend(std::int64_t ms) { now_ += ms; }

 private:
  void RunPosted() {
    while (!posted_.empty()) {
      auto batch = std::move(posted_);
      posted_.clear();
      for (auto& fn : batch) fn();
    }
  }

  std::int64_t now_ = 0;
  TimerId next_id_ = 0;
  net::TimerQueue timers_;
  std::vector<std::function<void()>> posted_;
};

}  // namespace torva::testing
