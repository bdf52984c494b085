#pragma once
// The one program thread waits here. Sockets, timers, lookup results and work handed
// over from other threads all arrive as callbacks on the thread that runs the loop.
// The headless implementation is PollLoop; a desktop loop implements the same interface.

#include <cstdint>
#include <functional>

namespace torva::net {

// Readiness classes a watch asks for and reports.
enum IoEvents : unsigned {
  kIoRead = 1,
  kIoWrite = 2,
  kIoError = 4,  // reported only: error or hang-up on the descriptor
};

class EventLoop {
 public:
  using WatchId = std::uint64_t;
  using TimerId = std::uint64_t;
  using IoCallback = std::function<void(unsigned ready)>;

  virtual ~EventLoop() = default;

  // Level-triggered: the callback runs on every pass while the descriptor is ready for one
  // of `events`. Errors and hang-ups are always reported. An id is never reused.
  virtual WatchId Watch(int fd, unsigned events, IoCallback callback) = 0;
  // Changes the classes watched; 0 keeps the watch but asks for nothing.
  virtual void SetEvents(WatchId id, unsigned events) = 0;
  // Safe from inside any callback, including the watch's own.
  virtual void Unwatch(WatchId id) = 0;

  // One-shot or repeating timer; safe to cancel from inside its own callback.
  virtual TimerId AddTimer(std::int64_t interval_ms, bool repeat, std::function<void()> fn) = 0;
  virtual void CancelTimer(TimerId id) = 0;

  // Callable from any thread. The function runs on the loop thread on a later pass;
  // functions posted during a pass run on the next one, in order.
  virtual void Post(std::function<void()> fn) = 0;

  // Monotonic milliseconds.
  virtual std::int64_t NowMs() const = 0;

  // Runs passes until `done` holds (checked before each pass) or `timeout_ms` elapses;
  // returns the last value of `done`. Must be called on the loop thread, never nested.
  virtual bool RunUntil(const std::function<bool()>& done, std::int64_t timeout_ms) = 0;
  // Runs for `ms` milliseconds.
  void RunFor(std::int64_t ms) {
    RunUntil([] { return false; }, ms);
  }
};

}  // namespace torva::net
