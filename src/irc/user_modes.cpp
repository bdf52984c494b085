/*
 * Converts the connection's own user-mode flags to and from mode strings. Encode writes only i, s
 * and w; Decode also reads O.
 */
#include "irc/user_modes.h"

namespace torva::irc {

std::string UserModes::Encode() const {
  const std::pair<char, bool> flags[] = {{'i', invisible}, {'s', server_notices}, {'w', wallops}};
  std::string on = "+", off = "-";
  for (const auto& [letter, set] : flags) (set ? on : off) += letter;
  std::string out;
  if (on.size() > 1) out += on;
  if (off.size() > 1) out += off;
  return out;
}

void UserModes::Decode(std::string_view modes, bool reset) {
  // Without reset, flags the string does not name keep their values.
  if (reset) *this = UserModes{};
  // Before any sign, a letter clears its flag, so "i" alone turns invisible off.
  bool sign = false;
  for (char c : modes) {
    switch (c) {
      case '+': sign = true; break;
      case '-': sign = false; break;
      case 'O': op = sign; break;
      case 'i': invisible = sign; break;
      case 's': server_notices = sign; break;
      case 'w': wallops = sign; break;
      default: break;
    }
  }
}

}  // namespace torva::irc
