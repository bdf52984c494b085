/*
 * Maps mode letters to the flags of ChannelModes, rebuilds the model from a channel-mode reply,
 * and renders the caption's mode text from it. ApplyModeString and ModeText share nothing but the
 * struct's fields.
 */
#include "windows/channel_modes.h"

#include "irc/char_set.h"
#include "irc/tokenizer.h"

namespace torva::windows {

bool* ChannelModes::Flag(char letter) {
  switch (letter) {
    case 's': return &s;
    case 't': return &t;
    case 'i': return &i;
    case 'm': return &m;
    case 'n': return &n;
    case 'k': return &k;
    case 'p': return &p;
    case 'd': return &d;
    case 'e': return &e;
    case 'r': return &r;
    case 'u': return &u;
    case 'z': return &z;
    case 'l': return &l;
    default: return nullptr;
  }
}

std::string ChannelModes::ModeText(bool full) const {
  const std::pair<char, bool> shown[] = {{'m', m}, {'i', i}, {'n', n}, {'t', t},
                                         {'s', s}, {'k', k}, {'l', l}, {'p', p}};
  std::string out;
  for (bool want : {true, false}) {
    // Without `full` the second round, which would list the cleared letters after "-", is skipped.
    // Example: m, t and k set with key "abc" gives "+mtk abc".
    if (!want && !full) break;
    std::string group;
    for (const auto& [letter, on] : shown)
      if (on == want) group += letter;
    if (!group.empty()) out.append(1, want ? '+' : '-').append(group);
  }
  if (!key.empty()) out.append(1, ' ').append(key);
  if (!limit.empty()) out.append(1, ' ').append(limit);
  return out;
}

void ChannelModes::ApplyModeString(std::string_view modes) {
  // Only these nine flags are reset; d, e, r and u keep whatever they held before.
  i = p = s = k = m = n = t = l = z = false;
  key.clear();
  limit.clear();
  // The first word holds the letters; the key and the limit are taken in turn from the words after
  // it.
  const std::string_view letters = irc::TakeToken(modes, irc::kSpace);
  bool adding = true;
  for (char c : letters) {
    if (c == '+' || c == '-') {
      adding = c == '+';
      continue;
    }
    bool* flag = Flag(c);
    if (!flag) continue;
    *flag = adding;
    // A word is consumed only when adding, so "-k" and "-l" take no word.
    if (adding && c == 'k') key = irc::TakeToken(modes, irc::kSpace);
    if (adding && c == 'l') limit = irc::TakeToken(modes, irc::kSpace);
  }
}

}  // namespace torva::windows
