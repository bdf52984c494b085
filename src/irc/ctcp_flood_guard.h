#pragma once
// Limits on answering CTCP queries.
//
// CtcpFloodGuard keeps one tracker per sender host (the part of the address after "@"):
// two queries from one host within the flood rate are a flood, and the host is then
// ignored until it has been quiet for a cool-down of several times the rate. Trackers are
// dropped by age, so the list stays small; a host whose ignore ends is reported once.
//
// AnswerBudget caps the answers of a whole connection (for example 3 a second), so that
// many hosts querying at once never make the server drop us for excess flood.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace torva::irc {

class CtcpFloodGuard {
 public:
  enum class Verdict {
    kAnswer,        // no flood: the query may be answered
    kFloodStarted,  // this query made the host a flooder: it is ignored from now on
    kIgnoring,      // the host is being ignored (the cool-down starts again)
  };

  // Quiet time after which a host's tracker (and its ignore) is dropped: three times the
  // rate, and never less than five seconds.
  static std::int64_t CoolDownMs(int rate_ms);
  // The most hosts tracked at once; the longest-quiet one makes room for a new one.
  static constexpr std::size_t kMaxHosts = 512;

  // The host a query is counted under: the address after its first "@" (the whole
  // address when there is none or nothing follows it).
  static std::string_view HostOf(std::string_view address);

  // Called with each host whose ignore is lifted (dropped by age or to make room).
  using LiftedFn = std::function<void(std::string_view host)>;

  // Counts one query from `address` at `now_ms` (a monotonic millisecond clock). Hosts
  // quiet for their cool-down are dropped first.
  Verdict Check(std::string_view address, std::int64_t now_ms, int rate_ms, const LiftedFn& lifted = {});
  // Drops the trackers quiet for the cool-down.
  void Purge(std::int64_t now_ms, int rate_ms, const LiftedFn& lifted = {});

  bool Ignoring(std::string_view host) const;
  std::size_t size() const { return trackers_.size(); }
  void Clear() { trackers_.clear(); }

 private:
  struct Tracker {
    std::string host;  // as first seen
    std::int64_t first_ms = 0;
    std::int64_t last_ms = 0;
    std::uint32_t count = 0;  // queries after the first
    bool ignoring = false;
  };
  void DropLongestQuiet(const LiftedFn& lifted);

  // Keyed by the host with A-Z upper-cased.
  std::unordered_map<std::string, Tracker> trackers_;
  // No tracker's last query is older than this: until it is a cool-down old, a purge
  // has nothing to drop and does not look.
  std::int64_t oldest_last_ms_ = INT64_MAX;
  std::int64_t purged_with_ms_ = -1;                           // the cool-down of the last purge
  std::vector<std::pair<std::int64_t, std::string>> expired_;  // scratch for Purge: last query, key
};

class AnswerBudget {
 public:
  explicit AnswerBudget(std::size_t limit = 3, std::int64_t window_ms = 1000) : limit_(limit), window_ms_(window_ms) {}
  // Takes one answer at `now_ms`; false when `limit` answers were already given within
  // the last `window_ms`.
  bool Take(std::int64_t now_ms);

 private:
  std::size_t limit_;
  std::int64_t window_ms_;
  std::vector<std::int64_t> given_;  // times of the last `limit` answers, a ring
  std::size_t oldest_ = 0;
};

}  // namespace torva::irc
