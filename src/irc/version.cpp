/*
 * Gives the build number, from TORVA_BUILD_VERSION when the build defines it, and the VERSION
 * answer.
 */
#include "irc/version.h"

#include "text/byte_string.h"

#ifndef TORVA_BUILD_VERSION
#define TORVA_BUILD_VERSION "0.0.0.0"
#endif

namespace torva::irc {

std::string_view BuildVersion() { return TORVA_BUILD_VERSION; }

std::string VersionAnswer() { return text::Cat({kVersionText, " (build ", BuildVersion(), ") "}); }

}  // namespace torva::irc
