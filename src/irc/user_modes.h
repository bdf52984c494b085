#pragma once
// The user-mode flags a connection keeps for itself: invisible (i), server notices (s),
// wallops (w) and operator (O).

#include <string>
#include <string_view>

namespace torva::irc {

struct UserModes {
  bool invisible = false;
  bool server_notices = false;
  bool wallops = false;
  bool op = false;

  // "+" and the set letters, then "-" and the clear ones, in the order i, s, w; a part that
  // would hold only its sign is left out: +iw-s, -isw, +isw.
  std::string Encode() const;

  // Reads a mode string left to right; "+"/"-" choose the sign (false before any sign) and
  // O, i, s, w take it. With `reset` all four flags are cleared first.
  void Decode(std::string_view modes, bool reset);
};

}  // namespace torva::irc
