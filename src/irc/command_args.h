#pragma once
// The argument rules shared by the built-in commands.

#include <string>
#include <string_view>
#include <vector>

namespace torva::irc {

// The next word of a command's rest (a target, a channel, a nick), cut to 80 characters;
// the rest moves past it and the spaces after it.
std::string_view TakeTarget(std::string_view& rest);

// The text of a message: the rest as typed, without one leading ":" (so "/msg bob :a b"
// and "/msg bob a b" send the same).
std::string_view MessageText(std::string_view rest);

// The JOIN lines for "names[,names...] [keys[,keys...]]": a name that does not start with
// one of `channel_types` gets "#" in front; names are never cut, keys stay with their
// names, and a list too long for one protocol line goes out in several.
std::vector<std::string> BuildJoinLines(std::string_view rest, std::string_view channel_types,
                                        std::size_t max_line = 510);

}  // namespace torva::irc
