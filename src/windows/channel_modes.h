#pragma once
// The channel mode model of a channel window: thirteen flags, the key and the limit, and
// the mode text of the caption.

#include <string>
#include <string_view>

namespace torva::windows {

inline constexpr std::size_t kMaxLastModeText = 65;

struct ChannelModes {
  bool s = false, t = false, i = false, m = false, n = false, k = false, p = false;
  bool d = false, e = false, r = false, u = false, z = false, l = false;
  std::string key, limit;

  // The flag of a mode letter, or nullptr for a letter the model does not keep.
  bool* Flag(char letter);

  // "+" and the set letters of m, i, n, t, s, k, l, p; with `full` also "-" and the
  // clear ones; then " " + key and " " + limit when not empty. d, e, r, u, z never show.
  std::string ModeText(bool full = false) const;

  // The channel-mode reply: clears i, p, s, k, m, n, t, l, z, the key and the limit, then
  // reads "+"/"-" letters, taking the key after "k" and the limit after "l" when set.
  void ApplyModeString(std::string_view modes);

  bool operator==(const ChannelModes&) const = default;
};

}  // namespace torva::windows
