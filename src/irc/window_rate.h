#pragma once
// How many new windows incoming traffic may open: at most a count within a sliding
// period. A burst of private messages from thousands of nicks then opens a few query
// windows, and the rest of the burst goes to the collector window.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace torva::irc {

class WindowOpenRate {
 public:
  static constexpr std::size_t kLimit = 20;
  static constexpr std::int64_t kPeriodMs = 10000;

  explicit WindowOpenRate(std::size_t limit = kLimit, std::int64_t period_ms = kPeriodMs)
      : limit_(limit), period_ms_(period_ms) {}

  // Whether one more window may open at `now_ms`; a window allowed is counted.
  bool Allow(std::int64_t now_ms) {
    while (!opened_.empty() && now_ms - opened_.front() >= period_ms_) opened_.pop_front();
    if (opened_.size() >= limit_) return false;
    opened_.push_back(now_ms);
    return true;
  }

 private:
  std::size_t limit_;
  std::int64_t period_ms_;
  std::deque<std::int64_t> opened_;  // when the counted windows opened, oldest first
};

}  // namespace torva::irc
