/*
 * Numbers the CTCP keywords and maps each keyword to its number. Each row's value equals the enum
 * constant of the same keyword, so a lookup result can be compared with the kCtcp values and used
 * in the handler's switch.
 */
#pragma once
// CTCP keywords and their types.

#include "irc/vocabulary.h"

namespace torva::irc {

enum CtcpType : int {
  kCtcpAction = 0,
  kCtcpPing = 1,
  kCtcpFinger = 2,
  kCtcpVersion = 3,
  kCtcpTime = 4,
  kCtcpUserInfo = 5,
  kCtcpClientInfo = 6,
  kCtcpHelp = 7,
  kCtcpGame = 8,
  kCtcpSound = 9,
  kCtcpMedia = 10,
  kCtcpDcc = 11,
  kCtcpDie = 12,
  kCtcpRemote = 13,
  kCtcpBio = 14,
};

inline constexpr VocabRow kCtcpRows[] = {
    {"ACTION", 0},   {"PING", 1},       {"FINGER", 2}, {"VERSION", 3}, {"TIME", 4},
    {"USERINFO", 5}, {"CLIENTINFO", 6}, {"HELP", 7},   {"GAME", 8},    {"SOUND", 9},
    {"MEDIA", 10},   {"DCC", 11},       {"DIE", 12},   {"REMOTE", 13}, {"BIO", 14},
};
inline constexpr VocabTable kCtcpTable{kCtcpRows, CaseRule::Upper, -1};

}  // namespace torva::irc
