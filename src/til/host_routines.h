#pragma once
// The built-in routines that reach outside the script: files and ini files, date and time
// texts, the connection's channel members and user levels, dialogs, the file search and
// DDE (which answers as when no DDE server is there).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "til/routines.h"

namespace torva::til {

void RunFileExists(RoutineCall&);
void RunFileSize(RoutineCall&);
void RunFileRead(RoutineCall&);
void RunFileWrite(RoutineCall&);
void RunIniRead(RoutineCall&);
void RunIniWrite(RoutineCall&);
void RunUnixTimeToStr(RoutineCall&);
void RunStrToUnixTime(RoutineCall&);
void RunDdeRequest(RoutineCall&);
void RunDdePoke(RoutineCall&);
void RunMessageBox(RoutineCall&);
void RunInputQuery(RoutineCall&);
void RunFileQuery(RoutineCall&);
void RunNickCount(RoutineCall&);
void RunSNickCount(RoutineCall&);
void RunNickList(RoutineCall&);
void RunSNickList(RoutineCall&);
void RunIsOp(RoutineCall&);
void RunHasVoice(RoutineCall&);
void RunUserLevel(RoutineCall&);
void RunWhereIs(RoutineCall&);

// Local seconds since 1970 as text by a date-time format: yyyy yy, mmmm mmm mm m (month;
// after an hour they are minutes), dddd ddd dd d, hh h, nn n, ss s, zzz z, am/pm a/p
// (12-hour clock), text in double or single quotes as it is; any other character as it is.
std::string FormatUnixTime(std::string_view format, std::int64_t seconds);
// "yyyy-mm-dd", "d/m/yyyy" or "d.m.yyyy", each optionally followed by "h:n" or "h:n:s";
// or a time alone ("h:n[:s]", on 1899-12-30). Nothing when the text is none of these.
std::optional<std::int64_t> ParseUnixTime(std::string_view text);

}  // namespace torva::til
