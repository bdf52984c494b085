/*
 * Strips formatting codes from text and builds the six-byte time stamp of a first row. While a
 * LineTimeScope is active, a thread-local optional time makes CurrentStamp use that moment.
 * Otherwise CurrentStamp reuses a per-thread stamp that is formatted again only when the minute
 * changes.
 */
#include "display/format_codes.h"

#include <cstdio>
#include <ctime>

namespace torva::display {

std::string StripCodes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    switch (s[i]) {
      // Skips the colour parameter, and the loop's ++i then steps past the code byte's last
      // parameter byte. Example: byte 3 followed by "12,4x" gives a length of 4, and only x is
      // kept.
      case code::kColor: i += ColorParamLength(s, i + 1); break;
      case code::kBold:
      case code::kHilite:
      case code::kLink:
      case code::kFixedPitch:
      case code::kSymbol:
      case code::kItalic:
      case code::kBubble:
      case code::kUnderline: break;
      default: out.push_back(s[i]);
    }
  }
  return out;
}

namespace {
thread_local std::optional<std::time_t> line_time;
}  // namespace

LineTimeScope::LineTimeScope(std::time_t when) : outer_(line_time) { line_time = when; }
LineTimeScope::~LineTimeScope() { line_time = outer_; }

std::string StampAt(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char stamp[8] = {};
  // Eight bytes hold the mark, "HH:MM" and the terminator snprintf writes; only the first six are
  // returned.
  std::snprintf(stamp, sizeof stamp, "%c%02d:%02d", code::kStamp, tm.tm_hour, tm.tm_min);
  return std::string(stamp, kStampLength);
}

std::string CurrentStamp() {
  if (line_time) return StampAt(*line_time);
  // Formatting local time is costly next to adding a line; the stamp changes once a minute.
  thread_local std::time_t cached_minute = -1;
  thread_local char cached[8] = {};
  const std::time_t now = std::time(nullptr);
  if (now / 60 != cached_minute) {
    std::tm tm{};
    localtime_r(&now, &tm);
    std::snprintf(cached, sizeof cached, "%c%02d:%02d", code::kStamp, tm.tm_hour, tm.tm_min);
    cached_minute = now / 60;
  }
  return std::string(cached, kStampLength);
}

}  // namespace torva::display
