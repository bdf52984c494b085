#pragma once
// The general matcher as first written: a direct recursion that retries every position
// after a star. Exponential on patterns with many stars; kept only as the oracle for the
// differential test of the production matcher.

#include <string>
#include <string_view>

#include "text/ascii_case.h"

namespace torva::irc::reference {

class NaiveWildcard {
 public:
  NaiveWildcard(std::string_view p, std::string_view t) : p_(text::LowerAZ(p)), t_(text::LowerAZ(t)) {}
  int Run() const { return From(0, 0); }

 private:
  int From(std::size_t pi, std::size_t ti) const {
    for (;;) {
      if (pi == p_.size()) return ti == t_.size() ? 1 : 2;
      if (ti == t_.size()) return (p_[pi] == '*' && pi + 1 == p_.size()) ? 1 : 3;
      switch (p_[pi]) {
        case '*': return Star(pi, ti);
        case '[': {
          const int code = Set(pi, t_[ti]);
          if (code != 0) return code;
          break;  // pi is on the "]"
        }
        case '?': break;
        default:
          if (p_[pi] != t_[ti]) return 5;
      }
      ++pi;
      ++ti;
    }
  }

  // Leaves pi on the closing "]" and returns 0, or returns the code.
  int Set(std::size_t& pi, char c) const {
    std::size_t i = pi + 1;
    bool negate = false;
    if (i < p_.size() && (p_[i] == '!' || p_[i] == '^')) {
      negate = true;
      ++i;
    }
    if (i < p_.size() && p_[i] == ']') return 6;
    bool hit = false;
    while (!hit && !(i < p_.size() && p_[i] == ']')) {
      if (i + 1 >= p_.size()) return 6;  // no room for "]" (or nothing left at all)
      const unsigned char c1 = p_[i];
      if (p_[i + 1] == '-') {
        if (i + 2 >= p_.size() || p_[i + 2] == ']') return 6;
        const unsigned char c2 = p_[i + 2];
        hit = c1 <= static_cast<unsigned char>(c) && static_cast<unsigned char>(c) <= c2;
        i += 3;
      } else {
        hit = c1 == static_cast<unsigned char>(c);
        i += 1;
      }
    }
    if (hit == negate) return 4;
    while (i < p_.size() && p_[i] != ']') ++i;
    if (i == p_.size()) return 6;
    pi = i;
    return 0;
  }

  int Star(std::size_t pi, std::size_t ti) const {
    while (pi < p_.size() && (p_[pi] == '*' || p_[pi] == '?')) {
      if (p_[pi] == '?') {
        if (ti == t_.size()) return 3;
        ++ti;
      }
      ++pi;
    }
    if (pi == p_.size()) return 1;
    const char c = p_[pi];
    for (std::size_t k = ti; k < t_.size(); ++k)
      if ((t_[k] == c || c == '[') && From(pi, k) == 1) return 1;
    return 3;
  }

  std::string p_, t_;
};

inline int WildcardMatchCode(std::string_view pattern, std::string_view text) {
  return NaiveWildcard(pattern, text).Run();
}

}  // namespace torva::irc::reference
