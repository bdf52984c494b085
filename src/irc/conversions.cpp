/*
 * Converts between Unix seconds, a day-count DateTime, calendar fields and text, and between
 * dotted IPv4 text and its 32-bit decimal form. Civil dates go through a day count that is
 * floored, so times before 1970 land on the right day. The address functions return fixed error
 * texts instead of throwing.
 */
#include "irc/conversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace torva::irc {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Counting years from March puts the leap day at the end of the year, so January and February
  // belong to the previous year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = y - era * 400;
  const int mp = (m + 9) % 12;
  // The value is the number of days before month mp, counted from March: April has mp=1, which
  // gives 155/5 = 31.
  const auto doy = (153 * mp + 2) / 5 + d - 1;
  const auto doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, CivilTime& t) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = z - era * 146097;
  const auto yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const auto doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const auto mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
}

// Division in C++ truncates toward zero. For example, -1 divided by 86400 gives 0 with a
// remainder, and the signs differ, so the result is -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const auto q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A decimal number with an optional sign; digits only otherwise.
bool IsDecimalNumber(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string FormatDuration(std::int64_t seconds) {
  const bool negative = seconds < 0;
  // Unsigned so that the most negative value still has a magnitude.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(seconds) : seconds;
  char buf[40];
  // Hours do not wrap into days: 90061 seconds gives "25:01:01".
  std::snprintf(buf, sizeof buf, "%s%llu:%02u:%02u", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude / 3600), static_cast<unsigned>(magnitude / 60 % 60),
                static_cast<unsigned>(magnitude % 60));
  return buf;
}

DateTime UnixToDateTime(std::int64_t seconds) {
  // Both parts truncate toward zero, so -1 second gives 0 days plus a fraction of -1/86400, which
  // still sums to the right value.
  return {kUnixEpochDays + static_cast<double>(seconds / kSecondsPerDay) +
          static_cast<double>(seconds % kSecondsPerDay) / kSecondsPerDay};
}

std::int64_t DateTimeToUnix(DateTime dt) {
  const double s = (dt.days - kUnixEpochDays) * kSecondsPerDay;
  // A value made from whole seconds comes back a hair below or above them; truncating
  // that would lose a second, so values within a millisecond of a whole second snap to it.
  const double nearest = std::round(s);
  if (std::fabs(s - nearest) < 1e-3) return static_cast<std::int64_t>(nearest);
  return static_cast<std::int64_t>(std::trunc(s));
}

DateTime MakeDateTime(const CivilTime& t) {
  const auto days = DaysFromCivil(t.year, t.month, t.day);
  const auto secs = t.hour * 3600 + t.minute * 60 + t.second;
  return {kUnixEpochDays + static_cast<double>(days) + static_cast<double>(secs) / kSecondsPerDay};
}

CivilTime ToCivilTime(DateTime dt) {
  const std::int64_t s = DateTimeToUnix(dt);
  const std::int64_t days = FloorDiv(s, kSecondsPerDay);
  // FloorDiv keeps tod within 0..86399: s=-1 gives day -1 and tod 86399, which is 1969-12-31
  // 23:59:59.
  const auto tod = static_cast<int>(s - days * kSecondsPerDay);
  CivilTime t{};
  CivilFromDays(days, t);
  t.hour = tod / 3600;
  t.minute = tod / 60 % 60;
  t.second = tod % 60;
  return t;
}

std::string FormatDateTime(DateTime dt) {
  const CivilTime t = ToCivilTime(dt);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

std::string AddressToLongText(std::string_view dotted) {
  std::uint32_t value = 0;
  const char* p = dotted.data();
  const char* const end = p + dotted.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return "error";
      ++p;
    }
    const char* digits = p;
    while (p != end && *p >= '0' && *p <= '9' && p - digits < 4) ++p;
    unsigned octet = 0;
    const auto r = std::from_chars(digits, p, octet);
    // An empty part fails here because from_chars finds no digits.
    if (r.ec != std::errc{} || r.ptr != p || p - digits > 3 || octet > 255) return "error";
    value = value << 8 | octet;
  }
  if (p != end || value == 0) return "error";
  return std::to_string(value);
}

std::string LongTextToAddress(std::string_view decimal) {
  if (!IsDecimalNumber(decimal)) return "Error";
  // from_chars does not accept a leading '+', so it is removed here; a '-' is left for the range
  // check.
  if (decimal.front() == '+') decimal.remove_prefix(1);
  std::int64_t v = 0;
  const auto r = std::from_chars(decimal.data(), decimal.data() + decimal.size(), v);
  // Text that is a number but negative or above 32 bits gives "0000000000", not "Error".
  if (r.ec != std::errc{} || v < 0 || v > 0xFFFFFFFFll) return "0000000000";
  const auto a = static_cast<std::uint32_t>(v);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a >> 24, a >> 16 & 255, a >> 8 & 255, a & 255);
  return buf;
}

}  // namespace torva::irc
