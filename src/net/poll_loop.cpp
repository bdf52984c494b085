/*
 * Implements EventLoop with poll(2). Each pass builds a pollfd array: first the eventfd that Post
 * writes to wake a blocked poll, then the live watches with a nonzero mask. It then runs ready
 * callbacks, due timers and posted functions, in that order. Unwatched entries are only marked
 * dead, and are erased at the end of the pass. Post is the member meant for other threads: posted_
 * is guarded by a mutex, and wake_pending_ limits wake writes to one per drain.
 */
#include "net/poll_loop.h"

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

namespace torva::net {

namespace {
short ToPollEvents(unsigned events) {
  short r = 0;
  if (events & kIoRead) r |= POLLIN;
  if (events & kIoWrite) r |= POLLOUT;
  return r;
}
}  // namespace

PollLoop::PollLoop() {
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

PollLoop::~PollLoop() { ::close(wake_fd_); }

EventLoop::WatchId PollLoop::Watch(int fd, unsigned events, IoCallback callback) {
  // Watch and timer ids share one counter, so neither kind ever repeats an id.
  const WatchId id = next_id_++;
  watches_.emplace(id, WatchEntry{fd, events, std::move(callback), false});
  return id;
}

void PollLoop::SetEvents(WatchId id, unsigned events) {
  auto it = watches_.find(id);
  if (it != watches_.end() && !it->second.dead) it->second.events = events;
}

void PollLoop::Unwatch(WatchId id) {
  auto it = watches_.find(id);
  if (it == watches_.end() || it->second.dead) return;
  // The entry may be the one whose callback is running: erase it after the pass.
  it->second.dead = true;
  it->second.events = 0;
  graveyard_.push_back(id);
}

EventLoop::TimerId PollLoop::AddTimer(std::int64_t interval_ms, bool repeat, std::function<void()> fn) {
  const TimerId id = next_id_++;
  timers_.Add(id, NowMs(), interval_ms, repeat, std::move(fn));
  return id;
}

void PollLoop::CancelTimer(TimerId id) { timers_.Cancel(id); }

void PollLoop::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(fn));
  }
  // Only the first Post after a drain writes to the eventfd; later ones see true and skip the
  // write.
  if (!wake_pending_.exchange(true)) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  }
}

std::int64_t PollLoop::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool PollLoop::RunUntil(const std::function<bool()>& done, std::int64_t timeout_ms) {
  const std::int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    if (done()) return true;
    const std::int64_t left = deadline - NowMs();
    // When time runs out, done is checked one last time, so a condition met in the final pass is
    // reported.
    if (left <= 0) return done();
    std::int64_t wait = timers_.MsToNext(NowMs());
    // A negative value, or one past the deadline, is replaced by the time left.
    if (wait < 0 || wait > left) wait = left;
    Pass(wait);
  }
}

void PollLoop::Pass(std::int64_t max_wait_ms) {
  {
    std::lock_guard lock(posted_mutex_);
    // Functions already posted mean this poll must not block.
    if (!posted_.empty()) max_wait_ms = 0;
  }
  pollfds_.clear();
  pollids_.clear();
  pollfds_.push_back(pollfd{wake_fd_, POLLIN, 0});
  pollids_.push_back(0);
  for (const auto& [id, w] : watches_) {
    if (w.dead) continue;
    // An entry asking for nothing is still polled for errors and hang-ups only when it
    // asks for something; otherwise a hung-up descriptor would spin the loop.
    if (w.events == 0) continue;
    pollfds_.push_back(pollfd{w.fd, ToPollEvents(w.events), 0});
    pollids_.push_back(id);
  }
  const int n =
      ::poll(pollfds_.data(), pollfds_.size(), max_wait_ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(max_wait_ms));
  // With EINTR no callbacks run, but timers, posted functions and the graveyard are still handled.
  if (n < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  if (n > 0) {
    // Reading the eventfd resets its counter, so the next pass can block again.
    if (pollfds_[0].revents) {
      std::uint64_t count;
      [[maybe_unused]] auto r = ::read(wake_fd_, &count, sizeof count);
    }
    for (std::size_t i = 1; i < pollfds_.size(); ++i) {
      const short rev = pollfds_[i].revents;
      if (!rev) continue;
      auto it = watches_.find(pollids_[i]);
      if (it == watches_.end() || it->second.dead) continue;
      WatchEntry& w = it->second;
      // Classes withdrawn by an earlier callback of this pass are not reported.
      unsigned ready = 0;
      if ((rev & POLLIN) && (w.events & kIoRead)) ready |= kIoRead;
      if ((rev & POLLOUT) && (w.events & kIoWrite)) ready |= kIoWrite;
      if (rev & (POLLERR | POLLHUP | POLLNVAL)) ready |= kIoError;
      // A watch whose mask became 0 earlier in this pass gets no callback, not even for an error.
      if (!ready || !w.events) continue;
      ++dispatched_;
      w.callback(ready);  // node-based map: the reference survives inserts
    }
  }
  timers_.RunDue(NowMs());
  RunPosted();
  for (WatchId id : graveyard_) watches_.erase(id);
  graveyard_.clear();
}

void PollLoop::RunPosted() {
  // The flag is cleared before the swap, so a Post racing with this drain writes a fresh wake.
  wake_pending_.store(false);
  {
    std::lock_guard lock(posted_mutex_);
    running_.swap(posted_);
  }
  // Functions posted during these calls land in posted_ and wait for the next pass.
  for (std::size_t i = 0; i < running_.size(); ++i) running_[i]();
  running_.clear();
}

}  // namespace torva::net
