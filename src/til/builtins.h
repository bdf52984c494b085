#pragma once
// The built-in routines that need nothing from the connection: strings, conversions,
// numbers and the clock.

#include "til/routines.h"

namespace torva::til {

void RunRandom(RoutineCall&);
void RunUnixTime(RoutineCall&);
void RunChar(RoutineCall&);
void RunOrd(RoutineCall&);
void RunIntToStr(RoutineCall&);
void RunStrToInt(RoutineCall&);
void RunStrLen(RoutineCall&);
void RunStrUpper(RoutineCall&);
void RunStrLower(RoutineCall&);
void RunStrCopy(RoutineCall&);
void RunStrPos(RoutineCall&);
void RunStrMatch(RoutineCall&);
void RunStrToken(RoutineCall&);
void RunStrDel(RoutineCall&);
void RunStrIns(RoutineCall&);
void RunRgb(RoutineCall&);
void RunAddressMask(RoutineCall&);
void RunIpToLongIp(RoutineCall&);
void RunLongIpToIp(RoutineCall&);

}  // namespace torva::til
