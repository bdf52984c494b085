#pragma once
// The program's version, as $VERSION and other users' CTCP VERSION queries see it.

#include <string>
#include <string_view>

namespace torva::irc {

inline constexpr std::string_view kVersionText = "TORVAXP:WIN 9x/ME/NT/XP/:1.1";
// The build number: the project version with four parts ("0.1.0.0").
std::string_view BuildVersion();
// The VERSION answer: kVersionText, " (build ", the build number, ") ".
std::string VersionAnswer();

}  // namespace torva::irc
