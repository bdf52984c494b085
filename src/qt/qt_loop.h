#pragma once
// EventLoop over the Qt event dispatcher, so sockets, timers and posted work of the core
// run inside the desktop program's own event loop (and inside modal dialogs).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "net/event_loop.h"
#include "net/timer_queue.h"

class QObject;
class QSocketNotifier;
class QTimer;

namespace torva::qt {

// Needs a QCoreApplication (or QApplication) on the thread that creates it.
class QtLoop final : public net::EventLoop {
 public:
  QtLoop();
  ~QtLoop() override;
  QtLoop(const QtLoop&) = delete;
  QtLoop& operator=(const QtLoop&) = delete;

  WatchId Watch(int fd, unsigned events, IoCallback callback) override;
  void SetEvents(WatchId id, unsigned events) override;
  void Unwatch(WatchId id) override;
  TimerId AddTimer(std::int64_t interval_ms, bool repeat, std::function<void()> fn) override;
  void CancelTimer(TimerId id) override;
  void Post(std::function<void()> fn) override;
  std::int64_t NowMs() const override;
  bool RunUntil(const std::function<bool()>& done, std::int64_t timeout_ms) override;

 private:
  struct WatchEntry {
    int fd;
    unsigned events;
    IoCallback callback;
  };
  // The dispatcher takes one notifier per descriptor and type: watches of one descriptor
  // share them.
  struct FdEntry {
    std::unique_ptr<QSocketNotifier> read, write;
    std::vector<WatchId> watches;
  };

  void UpdateFd(int fd);
  void Dispatch(int fd);
  void RunDueTimers();
  void ArmTimer();
  void RunPosted();
  void ScheduleCleanup();
  void Cleanup();

  std::unique_ptr<QObject> context_;  // receives queued calls; outlives nothing it calls
  std::unique_ptr<QTimer> timer_;     // one single-shot timer set to the earliest due time
  std::unique_ptr<QTimer> deadline_;  // wakes a waiting RunUntil
  std::uint64_t next_id_ = 1;
  std::unordered_map<WatchId, std::unique_ptr<WatchEntry>> watches_;
  std::unordered_map<int, FdEntry> fds_;
  // Unwatched entries and unused notifiers: a callback or a notifier's signal may still
  // be on the stack.
  std::vector<std::unique_ptr<WatchEntry>> graveyard_;
  std::vector<std::unique_ptr<QSocketNotifier>> dead_notifiers_;
  bool cleanup_pending_ = false;
  int dispatch_depth_ = 0;

  net::TimerQueue timers_;

  std::mutex posted_mutex_;
  std::vector<std::function<void()>> posted_;
  bool wake_pending_ = false;  // under posted_mutex_
};

}  // namespace torva::qt
