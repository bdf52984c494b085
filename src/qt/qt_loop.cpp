#include "qt/qt_loop.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <poll.h>

namespace torva::qt {

QtLoop::QtLoop()
    : context_(std::make_unique<QObject>()), timer_(std::make_unique<QTimer>()), deadline_(std::make_unique<QTimer>()) {
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] { RunDueTimers(); });
  deadline_->setSingleShot(true);
  deadline_->setTimerType(Qt::PreciseTimer);
}

QtLoop::~QtLoop() {
  // Notifiers go before the context object; queued calls die with the context.
  fds_.clear();
  dead_notifiers_.clear();
  watches_.clear();
  graveyard_.clear();
}

net::EventLoop::WatchId QtLoop::Watch(int fd, unsigned events, IoCallback callback) {
  const WatchId id = next_id_++;
  watches_.emplace(id, std::make_unique<WatchEntry>(WatchEntry{fd, events, std::move(callback)}));
  fds_[fd].watches.push_back(id);
  UpdateFd(fd);
  return id;
}

// Each notifier is on while some watch of the descriptor asks for its class.
void QtLoop::UpdateFd(int fd) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) return;
  FdEntry& f = it->second;
  unsigned wanted = 0;
  for (WatchId id : f.watches) wanted |= watches_.at(id)->events;
  auto set = [&](std::unique_ptr<QSocketNotifier>& n, QSocketNotifier::Type type, bool on) {
    if (!n) {
      if (!on) return;
      n = std::make_unique<QSocketNotifier>(fd, type);
      QObject::connect(n.get(), &QSocketNotifier::activated, context_.get(), [this, fd] { Dispatch(fd); });
    }
    n->setEnabled(on);
  };
  set(f.read, QSocketNotifier::Read, (wanted & net::kIoRead) != 0);
  set(f.write, QSocketNotifier::Write, (wanted & net::kIoWrite) != 0);
  if (!f.watches.empty()) return;
  // The descriptor may be closed and its number reused: its notifiers go.
  for (auto* n : {&f.read, &f.write})
    if (*n) dead_notifiers_.push_back(std::move(*n));
  fds_.erase(it);
  ScheduleCleanup();
}

void QtLoop::SetEvents(WatchId id, unsigned events) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  it->second->events = events;
  UpdateFd(it->second->fd);
}

void QtLoop::Unwatch(WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  const int fd = it->second->fd;
  it->second->events = 0;
  graveyard_.push_back(std::move(it->second));
  watches_.erase(it);
  auto& ids = fds_[fd].watches;
  ids.erase(std::find(ids.begin(), ids.end(), id));
  UpdateFd(fd);
  ScheduleCleanup();
}

void QtLoop::Dispatch(int fd) {
  auto it = fds_.find(fd);
  if (it == fds_.end()) return;
  unsigned wanted = 0;
  for (WatchId id : it->second.watches) wanted |= watches_.at(id)->events;
  if (!wanted) return;
  // The dispatcher wakes the read notifier for hang-ups and errors too, and both notifiers
  // may fire in one pass: ask the descriptor itself what holds now.
  pollfd p{fd, 0, 0};
  if (wanted & net::kIoRead) p.events |= POLLIN;
  if (wanted & net::kIoWrite) p.events |= POLLOUT;
  if (::poll(&p, 1, 0) <= 0) return;
  // A copy: callbacks may add and drop watches of this descriptor.
  const std::vector<WatchId> ids = it->second.watches;
  ++dispatch_depth_;
  for (WatchId id : ids) {
    auto w = watches_.find(id);
    if (w == watches_.end()) continue;
    WatchEntry* entry = w->second.get();
    // Classes withdrawn by an earlier callback are not reported.
    unsigned ready = 0;
    if ((p.revents & POLLIN) && (entry->events & net::kIoRead)) ready |= net::kIoRead;
    if ((p.revents & POLLOUT) && (entry->events & net::kIoWrite)) ready |= net::kIoWrite;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) ready |= net::kIoError;
    if (!ready || !entry->events) continue;
    entry->callback(ready);  // the entry outlives the call: unwatching only moves it
  }
  if (--dispatch_depth_ == 0 && (!graveyard_.empty() || !dead_notifiers_.empty())) ScheduleCleanup();
}

void QtLoop::ScheduleCleanup() {
  if (cleanup_pending_) return;
  cleanup_pending_ = true;
  QMetaObject::invokeMethod(
      context_.get(), [this] { Cleanup(); }, Qt::QueuedConnection);
}

void QtLoop::Cleanup() {
  cleanup_pending_ = false;
  // A modal dialog inside a callback runs this from a nested loop: wait until it returns.
  if (dispatch_depth_ != 0) return;
  graveyard_.clear();
  dead_notifiers_.clear();
}

net::EventLoop::TimerId QtLoop::AddTimer(std::int64_t interval_ms, bool repeat, std::function<void()> fn) {
  const TimerId id = next_id_++;
  timers_.Add(id, NowMs(), interval_ms, repeat, std::move(fn));
  ArmTimer();
  return id;
}

void QtLoop::CancelTimer(TimerId id) { timers_.Cancel(id); }

void QtLoop::ArmTimer() {
  std::int64_t left = timers_.MsToNext(NowMs());
  if (left < 0) {
    timer_->stop();
    return;
  }
  if (left > 0x7fffffff) left = 0x7fffffff;
  const int ms = static_cast<int>(left);
  // Only ever brought forward while running; RunDueTimers re-arms after each round.
  if (!timer_->isActive() || timer_->remainingTime() > ms) timer_->start(ms);
}

void QtLoop::RunDueTimers() {
  timers_.RunDue(NowMs());
  timer_->stop();
  ArmTimer();
}

void QtLoop::Post(std::function<void()> fn) {
  bool wake;
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(fn));
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  // Thread-safe: the call is queued to the context object's thread.
  if (wake)
    QMetaObject::invokeMethod(
        context_.get(), [this] { RunPosted(); }, Qt::QueuedConnection);
}

void QtLoop::RunPosted() {
  // A local batch: a posted function may open a modal dialog, whose loop runs this again.
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(posted_mutex_);
    wake_pending_ = false;
    batch.swap(posted_);
  }
  // Functions posted from here on wait for the next queued call.
  for (auto& fn : batch) fn();
}

std::int64_t QtLoop::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool QtLoop::RunUntil(const std::function<bool()>& done, std::int64_t timeout_ms) {
  const std::int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    if (done()) return true;
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) return done();
    deadline_->start(static_cast<int>(left > 0x7fffffff ? 0x7fffffff : left));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // A pass ends with the functions posted so far, as on the headless loop: the
    // dispatcher may return before it reaches their queued call.
    RunPosted();
    // Widgets closed meanwhile go now, as they would in the program's own loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace torva::qt
