#pragma once
// Time and address conversions used on the wire.

#include <cstdint>
#include <string>
#include <string_view>

namespace torva::irc {

// A calendar date-time as days since 1899-12-30 00:00, the time of day as the fraction
// (0.5 is noon). Differences of two values are days, so "x 86400" gives seconds. No time
// zone is attached: values made from Unix seconds are GMT.
struct DateTime {
  double days = 0;
};

// The parts of a date-time, for formatting.
struct CivilTime {
  int year, month, day;      // month 1-12, day 1-31
  int hour, minute, second;  // 0-23, 0-59, 0-59
};

inline constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a DateTime

// "h:mm:ss", hours unpadded; a negative duration gets a leading "-".
std::string FormatDuration(std::int64_t seconds);

DateTime UnixToDateTime(std::int64_t seconds);
// Whole seconds since 1970-01-01, truncated toward zero.
std::int64_t DateTimeToUnix(DateTime dt);

DateTime MakeDateTime(const CivilTime& t);
CivilTime ToCivilTime(DateTime dt);
// "yyyy-mm-dd hh:mm:ss".
std::string FormatDateTime(DateTime dt);

// "127.0.0.1" -> "2130706433" (first number most significant); "error" for a text that
// is not a dotted IPv4 address, and for 0.0.0.0.
std::string AddressToLongText(std::string_view dotted);
// "2130706433" -> "127.0.0.1"; "Error" when the text is not a decimal number,
// "0000000000" when it is one but no IPv4 address (negative or above 4294967295).
std::string LongTextToAddress(std::string_view decimal);

}  // namespace torva::irc
