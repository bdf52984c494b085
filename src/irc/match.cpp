#include "irc/match.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::irc {

using text::ToLowerAZ;

namespace {

// ---- General matcher ----
//
// The pattern is a chain of segments (literals, "?", sets: each takes exactly one text
// character) separated by star runs (a "*" and the "*" and "?" after it). The outcome of
// a star run entered at text position i only depends on whether some position k >= i + q
// (q: the "?" of the run) lets the rest of the pattern match from k. That in turn does not
// depend on i, so each run keeps one number: the last such k. Runs are resolved from the
// last to the first, each by a right-to-left scan that stops at its first success, which
// bounds the whole match by O(pattern x text) instead of the exponential retrying of
// every star.

struct StarRun {
  std::uint32_t start;          // the "*" that opens the run
  std::uint32_t rest;           // the pattern position after the run
  std::uint32_t skips;          // "?" inside the run
  std::int32_t lastStart = -1;  // last text position from which the rest matches
};

class Wildcard {
 public:
  Wildcard(std::string_view p, std::string_view t) : p_(p), t_(t) {}

  int Run() {
    std::size_t pi = 0, ti = 0;
    const int code = Walk(pi, ti);
    if (code != 0) return code;
    // Every star run the match can reach lies after this point; resolve them all.
    const std::size_t count = CountRuns();
    std::array<StarRun, 16> local;
    std::vector<StarRun> heap;
    StarRun* runs = local.data();
    if (count > local.size()) {
      heap.resize(count);
      runs = heap.data();
    }
    runs_ = runs;
    runCount_ = FillRuns();
    for (std::size_t s = runCount_; s-- > 0;) Resolve(s);
    return StarStep(0, ti);
  }

 private:
  char P(std::size_t i) const { return ToLowerAZ(p_[i]); }
  char T(std::size_t i) const { return ToLowerAZ(t_[i]); }

  // A set at pi; returns 0 with pi after its "]" when it takes c, else the code.
  int SetStep(std::size_t& pi, char c) const {
    const std::size_t n = p_.size();
    std::size_t j = pi + 1;
    bool negated = false;
    if (j < n && (p_[j] == '!' || p_[j] == '^')) {
      negated = true;
      ++j;
    }
    if (j < n && p_[j] == ']') return kWildMalformed;
    bool found = false;
    while (!found) {
      if (j >= n) return kWildMalformed;
      if (p_[j] == ']') break;
      if (j == n - 1) return kWildMalformed;
      const auto lo = static_cast<unsigned char>(P(j));
      if (p_[j + 1] == '-') {
        if (j + 2 >= n || p_[j + 2] == ']') return kWildMalformed;
        const auto hi = static_cast<unsigned char>(P(j + 2));
        const auto uc = static_cast<unsigned char>(c);
        found = lo <= uc && uc <= hi;
        j += 3;
      } else {
        found = static_cast<unsigned char>(c) == lo;
        j += 1;
      }
    }
    if (found == negated) return kWildSetMismatch;
    while (j < n && p_[j] != ']') ++j;
    if (j >= n) return kWildMalformed;
    pi = j + 1;
    return 0;
  }

  // Matches segment characters from (pi, ti). Returns the final code, or 0 when it stops
  // at a "*" with text left (pi then indexes the "*").
  int Walk(std::size_t& pi, std::size_t& ti) const {
    const std::size_t pn = p_.size(), tn = t_.size();
    for (;;) {
      if (pi == pn) return ti == tn ? kWildMatch : kWildTextLeft;
      const char pc = p_[pi];
      if (ti == tn) return (pc == '*' && pi == pn - 1) ? kWildMatch : kWildPatternLeft;
      if (pc == '*') return 0;
      if (pc == '[') {
        if (const int code = SetStep(pi, T(ti))) return code;
        ++ti;
        continue;
      }
      if (pc != '?' && P(pi) != T(ti)) return kWildCharMismatch;
      ++pi;
      ++ti;
    }
  }

  // The outcome of star run s entered at text position ti (< text length).
  int StarStep(std::size_t s, std::size_t ti) const {
    const StarRun& r = runs_[s];
    if (ti + r.skips > t_.size()) return kWildPatternLeft;
    if (r.rest == p_.size()) return kWildMatch;
    return static_cast<std::int64_t>(ti + r.skips) <= r.lastStart ? kWildMatch : kWildPatternLeft;
  }

  // Does the pattern from the end of run s match the text from k?
  bool RestMatches(std::size_t s, std::size_t k) const {
    std::size_t pi = runs_[s].rest, ti = k;
    const int code = Walk(pi, ti);
    if (code != 0) return code == kWildMatch;
    // A segment ends at the next run, which is already resolved.
    return StarStep(s + 1, ti) == kWildMatch;
  }

  void Resolve(std::size_t s) {
    StarRun& r = runs_[s];
    if (r.rest == p_.size()) return;  // nothing after the run: StarStep answers alone
    const char c = P(r.rest);
    for (std::size_t k = t_.size(); k-- > 0;) {
      if (c != '[' && T(k) != c) continue;
      if (RestMatches(s, k)) {
        r.lastStart = static_cast<std::int32_t>(k);
        return;
      }
    }
  }

  // Star runs in pattern order, as Walk meets them: a "*" inside a set is a set member,
  // and nothing after a set without its "]" can be reached.
  template <typename Fn>
  std::size_t ForEachRun(Fn&& fn) const {
    const std::size_t n = p_.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < n;) {
      if (p_[i] == '*') {
        StarRun r{static_cast<std::uint32_t>(i), 0, 0};
        while (i < n && (p_[i] == '*' || p_[i] == '?')) r.skips += p_[i++] == '?';
        r.rest = static_cast<std::uint32_t>(i);
        fn(count++, r);
      } else if (p_[i] == '[') {
        const auto close = i + 2 <= n ? p_.find(']', i + 2) : std::string_view::npos;
        if (i + 1 >= n || p_[i + 1] == ']' || close == std::string_view::npos) break;
        i = close + 1;
      } else {
        ++i;
      }
    }
    return count;
  }
  std::size_t CountRuns() const {
    return ForEachRun([](std::size_t, const StarRun&) {});
  }
  std::size_t FillRuns() {
    return ForEachRun([this](std::size_t i, const StarRun& r) { runs_[i] = r; });
  }

  std::string_view p_, t_;
  StarRun* runs_ = nullptr;
  std::size_t runCount_ = 0;
};

// ---- Star match ----

constexpr std::size_t kMaxSegment = 180;
constexpr std::size_t kMaxStripped = 50;

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && text::EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// The next segment at the front of the pattern: "*" (one star removed), or the
// characters before the first "*" (all of the pattern when it has none).
std::string_view TakeSegment(std::string_view& pattern) {
  if (pattern.front() == '*') {
    pattern.remove_prefix(1);
    return "*";
  }
  const auto star = pattern.find('*');
  const auto seg = pattern.substr(0, star);
  pattern.remove_prefix(seg.size());
  return seg;
}

bool StarMatch(std::string_view p, std::string_view t) {
  if (p.empty() || t.empty()) return false;
  // Anchor the tail after the last star first, so that middle segments can take their
  // first occurrence without backtracking.
  const auto last = p.rfind('*');
  if (last != std::string_view::npos && last + 1 < p.size()) {
    const auto tail = p.substr(last + 1, kMaxSegment);
    if (!EndsWithNoCase(t, tail)) return false;
    p.remove_suffix(tail.size());
    t.remove_suffix(tail.size());
  }
  for (;;) {
    const auto seg = TakeSegment(p);
    if (seg == "*") {
      if (p.empty()) return true;
      // After a doubled star the next segment is "*" again, looked for as a character.
      const auto find = TakeSegment(p).substr(0, kMaxSegment);
      const auto at = text::FindNoCase(t, find);
      if (at == std::string_view::npos) return false;
      t.remove_prefix(at + find.size());
    } else {
      const auto lit = seg.substr(0, kMaxSegment);
      if (!text::StartsWithNoCase(t, lit)) return false;
      t.remove_prefix(lit.size());
    }
    if (t.empty()) return p.empty() || p == "*";
    if (p.empty()) return false;
  }
}

// The text without "*", cut to `max` characters, in a fixed buffer.
class Stripped {
 public:
  Stripped(std::string_view s, std::size_t max) {
    for (char c : s) {
      if (c == '*') continue;
      if (n_ == max || n_ == buf_.size()) break;
      buf_[n_++] = c;
    }
  }
  std::string_view view() const { return {buf_.data(), n_}; }

 private:
  std::array<char, kMaxAddressPart> buf_{};
  std::size_t n_ = 0;
};

// Either side as the pattern against the other without its stars. The stripped side is
// cut like the parts themselves (60), not to StripStars' 50: with 50, a host longer than
// that could never match a mask such as *!*@*.example.net, nor even itself, and an
// ignored or banned user would slip through on a long host name.
bool PartsMatch(std::string_view a, std::string_view b) {
  return StarMatch(a, Stripped(b, kMaxAddressPart).view()) || StarMatch(b, Stripped(a, kMaxAddressPart).view());
}

bool PartsAgree(std::string_view a, std::string_view b) {
  return a == "*" || b == "*" || a.empty() || b.empty() || PartsMatch(a, b);
}

bool NicksAgreeNickOnly(std::string_view a, std::string_view b) {
  if (a == "*" && b == "*") return true;
  return !a.empty() && !b.empty() && a != "*" && b != "*" && PartsMatch(a, b);
}

bool IsNumericHost(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

// Removes what precedes `sep` and the run of `sep` after it, when `sep` stands after the
// first character; returns the removed part, or nothing.
bool TakeBefore(std::string_view& s, char sep, std::string& out) {
  const auto at = s.find(sep);
  if (at == std::string_view::npos || at == 0) return false;
  out.assign(s.substr(0, at));
  s.remove_prefix(at);
  DropLeading(s, CharSet(std::string_view(&sep, 1)));
  return true;
}

}  // namespace

int WildcardMatchCode(std::string_view pattern, std::string_view text) { return Wildcard(pattern, text).Run(); }

bool MatchText(std::string_view pattern, std::string_view text, int mode) {
  switch (mode) {
    case kMatchEqual: return text::EqualsNoCase(text, pattern);
    case kMatchPrefix: return text::StartsWithNoCase(text, pattern);
    case kMatchSuffix: return EndsWithNoCase(text, pattern);
    case kMatchContains: return text::FindNoCase(text, pattern) != std::string_view::npos;
    case kMatchStar: return StarMatch(pattern, text);
    default: return false;
  }
}

std::string StripStars(std::string_view text) { return std::string(Stripped(text, kMaxStripped).view()); }

AddressMatchParts SplitForMatch(std::string_view s) {
  AddressMatchParts m;
  m.nick = text::Limit(TakeToken(s, CharSet{"!"}), kMaxAddressPart);
  m.ident = text::Limit(TakeToken(s, CharSet{"@"}), kMaxAddressPart);
  m.host = text::Limit(s, kMaxAddressPart);
  return m;
}

bool AddressMatches(std::string_view address, std::string_view mask, bool nickOnly) {
  const AddressMatchParts a = SplitForMatch(address), m = SplitForMatch(mask);
  const bool nicks = nickOnly ? NicksAgreeNickOnly(a.nick, m.nick) : PartsAgree(a.nick, m.nick);
  return nicks && PartsAgree(a.ident, m.ident) && PartsAgree(a.host, m.host);
}

bool IsNickOnlyAddress(std::string_view address) {
  const auto bang = address.find('!');
  return bang != std::string_view::npos && address.substr(bang + 1) == "*@*";
}

bool IsFullAddress(std::string_view text) {
  const auto bang = text.find('!'), at = text.find('@');
  return bang != std::string_view::npos && at != std::string_view::npos && bang < at;
}

AddressParts SplitAddress(std::string_view address) {
  AddressParts parts;
  TakeBefore(address, '!', parts.nick);
  TakeBefore(address, '@', parts.ident);
  const std::string_view host = address;
  if (IsNumericHost(host)) {
    const auto dot = host.rfind('.');
    if (dot == std::string_view::npos) {
      parts.portPart.assign(1, '.').append(host);
      parts.serverPart.clear();
    } else {
      parts.portPart = std::string(host.substr(dot));
      parts.serverPart = std::string(host.substr(0, dot));
    }
    parts.numeric = true;
    return parts;
  }
  std::string_view rest = host;
  if (TakeBefore(rest, '.', parts.portPart)) parts.portPart += '.';
  if (!rest.empty()) parts.serverPart = std::string(rest);
  return parts;
}

std::string MakeAddressMask(int type, std::string_view address) {
  const AddressParts a = SplitAddress(address);
  std::string ident;
  if (a.ident.front() == '~')
    ident.assign(1, '*').append(a.ident, 1);
  else if (a.ident.front() != '*')
    ident.assign(1, '*').append(a.ident);
  else
    ident = a.ident;
  std::string_view nick = a.nick, identPart = ident, port = a.portPart, server = a.serverPart;
  switch (type) {
    case 1: nick = "*"; break;
    case 2: nick = port = "*"; break;
    case 3: nick = identPart = "*"; break;
    case 4:
      identPart = server = "*";
      port = "";
      break;
    case 5: nick = identPart = port = "*"; break;
    default: break;
  }
  if (a.numeric) {
    if (port == "*" && (server.empty() || server.back() != '.')) port = ".*";
    std::swap(port, server);  // numeric hosts put the port part last
  } else if (port == "*" && !server.empty() && server.front() != '.') {
    port = "*.";
  }
  std::string mask;
  mask.reserve(nick.size() + identPart.size() + port.size() + server.size() + 2);
  mask.append(nick).append(1, '!').append(identPart).append(1, '@').append(port).append(server);
  return mask == "*!*@*" ? a.nick : mask;
}

std::string FullAddress(std::string_view nick, std::string_view address) {
  std::string full;
  full.reserve(nick.size() + 1 + address.size());
  full.append(nick).append(1, '!').append(address);
  if (full.size() > kMaxFullAddress) full.resize(kMaxFullAddress);
  return full;
}

bool IsIgnored(std::string_view fullAddress, std::span<const std::string> entries, bool enabled) {
  if (!enabled) return false;
  for (const std::string& entry : entries)
    if (AddressMatches(text::Limit(entry, kMaxIgnoreEntry), fullAddress, false)) return true;
  return false;
}

}  // namespace torva::irc
