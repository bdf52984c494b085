#include "qt/qt_loop.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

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
  watches_.clear();
  graveyard_.clear();
}

net::EventLoop::WatchId QtLoop::Watch(int fd, unsigned events, IoCallback callback) {
  const WatchId id = next_id_++;
  auto entry = std::make_unique<WatchEntry>();
  entry->fd = fd;
  entry->events = events;
  entry->callback = std::move(callback);
  ApplyEvents(id, *entry);
  watches_.emplace(id, std::move(entry));
  return id;
}

void QtLoop::ApplyEvents(WatchId id, WatchEntry& w) {
  auto set = [&](std::unique_ptr<QSocketNotifier>& n, QSocketNotifier::Type type, bool on) {
    if (!n) {
      if (!on) return;
      n = std::make_unique<QSocketNotifier>(w.fd, type);
      QObject::connect(n.get(), &QSocketNotifier::activated, context_.get(), [this, id] { Dispatch(id); });
    }
    n->setEnabled(on);
  };
  set(w.read, QSocketNotifier::Read, (w.events & net::kIoRead) != 0);
  set(w.write, QSocketNotifier::Write, (w.events & net::kIoWrite) != 0);
}

void QtLoop::SetEvents(WatchId id, unsigned events) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  it->second->events = events;
  ApplyEvents(id, *it->second);
}

void QtLoop::Unwatch(WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  WatchEntry& w = *it->second;
  w.dead = true;
  w.events = 0;
  if (w.read) w.read->setEnabled(false);
  if (w.write) w.write->setEnabled(false);
  graveyard_.push_back(std::move(it->second));
  watches_.erase(it);
  ScheduleCleanup();
}

void QtLoop::Dispatch(WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  WatchEntry* w = it->second.get();
  if (!w->events) return;
  // The dispatcher wakes the read notifier for hang-ups and errors too, and both notifiers
  // may fire in one pass: ask the descriptor itself what holds now.
  pollfd p{w->fd, 0, 0};
  if (w->events & net::kIoRead) p.events |= POLLIN;
  if (w->events & net::kIoWrite) p.events |= POLLOUT;
  if (::poll(&p, 1, 0) <= 0) return;
  unsigned ready = 0;
  if ((p.revents & POLLIN) && (w->events & net::kIoRead)) ready |= net::kIoRead;
  if ((p.revents & POLLOUT) && (w->events & net::kIoWrite)) ready |= net::kIoWrite;
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) ready |= net::kIoError;
  if (!ready) return;
  ++dispatch_depth_;
  w->callback(ready);  // the entry outlives the call: unwatching only moves it
  if (--dispatch_depth_ == 0 && !graveyard_.empty()) ScheduleCleanup();
}

void QtLoop::ScheduleCleanup() {
  if (cleanup_pending_) return;
  cleanup_pending_ = true;
  QMetaObject::invokeMethod(context_.get(), [this] { Cleanup(); }, Qt::QueuedConnection);
}

void QtLoop::Cleanup() {
  cleanup_pending_ = false;
  // A modal dialog inside a callback runs this from a nested loop: wait until it returns.
  if (dispatch_depth_ == 0) graveyard_.clear();
}

net::EventLoop::TimerId QtLoop::AddTimer(std::int64_t interval_ms, bool repeat, std::function<void()> fn) {
  if (interval_ms < 0) interval_ms = 0;
  const TimerId id = next_id_++;
  timers_.emplace(id, TimerEntry{interval_ms, repeat, std::move(fn)});
  due_.push(Due{NowMs() + interval_ms, due_seq_++, id});
  ArmTimer();
  return id;
}

void QtLoop::CancelTimer(TimerId id) { timers_.erase(id); }

void QtLoop::ArmTimer() {
  while (!due_.empty() && !timers_.count(due_.top().id)) due_.pop();  // cancelled
  if (due_.empty()) {
    timer_->stop();
    return;
  }
  std::int64_t left = due_.top().at - NowMs();
  if (left < 0) left = 0;
  if (left > 0x7fffffff) left = 0x7fffffff;
  const int ms = static_cast<int>(left);
  // Only ever brought forward while running; RunDueTimers re-arms after each round.
  if (!timer_->isActive() || timer_->remainingTime() > ms) timer_->start(ms);
}

void QtLoop::RunDueTimers() {
  const std::int64_t now = NowMs();
  while (!due_.empty() && due_.top().at <= now) {
    const Due d = due_.top();
    due_.pop();
    auto it = timers_.find(d.id);
    if (it == timers_.end()) continue;
    if (it->second.repeat) {
      std::int64_t next = d.at + it->second.interval;
      if (next <= now) next = now + (it->second.interval > 0 ? it->second.interval : 1);
      due_.push(Due{next, due_seq_++, d.id});
      auto fn = it->second.fn;  // a copy: the callback may cancel its own timer
      fn();
    } else {
      auto fn = std::move(it->second.fn);
      timers_.erase(it);
      fn();
    }
  }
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
  if (wake) QMetaObject::invokeMethod(context_.get(), [this] { RunPosted(); }, Qt::QueuedConnection);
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
