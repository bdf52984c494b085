/*
 * Check first purges expired trackers, then looks the sender's host up by its upper-cased form. A
 * new host gets a tracker and is answered; a known one is judged by the gap since its previous
 * query. Purge scans only when the cool-down has changed or when oldest_last_ms_ shows that some
 * tracker may have expired. AnswerBudget keeps the times of the last limit answers in a ring.
 */
#include "irc/ctcp_flood_guard.h"

#include <algorithm>
#include <cstdint>

#include "text/ascii_case.h"

namespace torva::irc {

// A rate of 2000 gives 6000 ms, a rate of 1000 gives the 5000 ms minimum, and a negative rate
// counts as 0; the product is taken in 64 bits.
std::int64_t CtcpFloodGuard::CoolDownMs(int rate_ms) {
  constexpr std::int64_t kMinimum = 5000;
  return std::max<std::int64_t>(kMinimum, 3 * static_cast<std::int64_t>(std::max(rate_ms, 0)));
}

std::string_view CtcpFloodGuard::HostOf(std::string_view address) {
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos || at + 1 == address.size()) return address;
  return address.substr(at + 1);
}

CtcpFloodGuard::Verdict CtcpFloodGuard::Check(std::string_view address, std::int64_t now_ms, int rate_ms,
                                              const LiftedFn& lifted) {
  Purge(now_ms, rate_ms, lifted);
  const std::string_view host = HostOf(address);
  std::string key = text::UpperAZ(host);
  const auto it = trackers_.find(key);
  if (it == trackers_.end()) {
    if (trackers_.size() >= kMaxHosts) DropLongestQuiet(lifted);
    trackers_.emplace(std::move(key), Tracker{std::string(host), now_ms, now_ms, 0, false});
    oldest_last_ms_ = std::min(oldest_last_ms_, now_ms);
    return Verdict::kAnswer;
  }
  Tracker& t = it->second;
  ++t.count;
  const std::int64_t since = now_ms - t.last_ms;
  t.last_ms = now_ms;
  if (t.ignoring) return Verdict::kIgnoring;
  // The gap must exceed the rate. With a rate of 2000, queries at 0 and 1500 start a flood, while
  // queries at 0 and 2500 are both answered. While a host is ignored, each query moves last_ms, so
  // the cool-down starts again.
  if (since > rate_ms) return Verdict::kAnswer;
  t.ignoring = true;
  return Verdict::kFloodStarted;
}

void CtcpFloodGuard::Purge(std::int64_t now_ms, int rate_ms, const LiftedFn& lifted) {
  const std::int64_t cool_down = CoolDownMs(rate_ms);
  // The scan is skipped when the cool-down matches the last full purge and even the oldest last
  // query is within it, since then nothing can have expired. Check only moves last_ms forward, so
  // oldest_last_ms_ stays a lower bound.
  if (cool_down == purged_with_ms_ && now_ms - oldest_last_ms_ <= cool_down) return;
  purged_with_ms_ = cool_down;
  expired_.clear();
  oldest_last_ms_ = INT64_MAX;
  for (const auto& [key, t] : trackers_) {
    if (now_ms - t.last_ms > cool_down)
      expired_.emplace_back(t.last_ms, key);
    else
      oldest_last_ms_ = std::min(oldest_last_ms_, t.last_ms);
  }
  if (expired_.empty()) return;
  // Oldest first, so the notices come in the order the hosts went quiet.
  std::sort(expired_.begin(), expired_.end());
  for (const auto& entry : expired_) {
    auto node = trackers_.extract(entry.second);
    if (node.mapped().ignoring && lifted) lifted(node.mapped().host);
  }
}

void CtcpFloodGuard::DropLongestQuiet(const LiftedFn& lifted) {
  auto oldest = std::min_element(trackers_.begin(), trackers_.end(),
                                 [](const auto& a, const auto& b) { return a.second.last_ms < b.second.last_ms; });
  if (oldest == trackers_.end()) return;
  auto node = trackers_.extract(oldest);
  if (node.mapped().ignoring && lifted) lifted(node.mapped().host);
}

bool CtcpFloodGuard::Ignoring(std::string_view host) const {
  const auto it = trackers_.find(text::UpperAZ(HostOf(host)));
  return it != trackers_.end() && it->second.ignoring;
}

// With limit 3 and window 1000, times 0, 100 and 200 fill the ring. At 900 the oldest is 0 and 900
// - 0 < 1000, so the answer is refused and not recorded. At 1000 it is taken, replacing 0, and
// oldest_ moves to the slot holding 100.
bool AnswerBudget::Take(std::int64_t now_ms) {
  if (limit_ == 0) return false;
  if (given_.size() < limit_) {
    given_.push_back(now_ms);
    return true;
  }
  if (now_ms - given_[oldest_] < window_ms_) return false;
  given_[oldest_] = now_ms;
  oldest_ = (oldest_ + 1) % limit_;
  return true;
}

}  // namespace torva::irc
