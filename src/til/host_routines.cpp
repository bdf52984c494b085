/*
 * Implements the built-in routines whose work leaves the script. Each takes a RoutineCall, reads
 * its arguments by position through Text, Int and Variable, reaches the connection through host(),
 * and leaves its answer in c.result. File names are turned into paths by the host's ResolveFile,
 * and a file write rebuilds the whole text before writing it in one call. Date texts are formatted
 * and parsed by hand around irc's civil-time conversions. Routines that show a dialog call
 * AfterOtherCode once the host returns, and the file search polls the run's time limit.
 */
#include "til/host_routines.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "config/ini_file.h"
#include "irc/conversions.h"
#include "services/file_search.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "til/diagnostics.h"
#include "til/host.h"
#include "til/value.h"

namespace torva::til {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Levels of subdirectories `whereis` goes below its start.
constexpr int kWhereIsDepth = 12;

// Argument i read as text, then turned into a path by the host.
std::filesystem::path FileArg(RoutineCall& c, std::uint32_t i) { return c.host().ResolveFile(c.Text(i)); }

// The lines of a text file; nothing when it cannot be read (a missing file included).
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& path) {
  std::string bytes;
  // Any read failure, a missing file included, ends as nothing. FileRead reports that as no line
  // found; FileWrite reports it, for an existing file, as a refusal.
  if (!config::ReadWholeFile(path, bytes, nullptr)) return std::nullopt;
  return text::SplitLines(bytes);
}

}  // namespace

// ---- files -----------------------------------------------------------------------------

void RunFileExists(RoutineCall& c) {
  std::error_code ec;
  const auto status = std::filesystem::status(FileArg(c, 0), ec);
  // Result is 1 only for an existing entry that is not a directory. Any status error counts as 0,
  // and passing the error code keeps status from throwing.
  c.result = Value::Int(!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status) ? 1 : 0);
}

void RunFileSize(RoutineCall& c) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(FileArg(c, 0), ec);
  // A missing file is an error here too: the run-time message carries the system error number and
  // the result is -1.
  if (ec) {
    c.RunTimeError(text::Cat({"I/O error: ", text::IntToStr(ec.value())}));
    c.result = Value::Int(-1);
    return;
  }
  // Sizes above 2147483647, the largest int32, are clamped to it, so a 3 GB file reports
  // 2147483647.
  c.result = Value::Int(size > 0x7fffffffu ? 0x7fffffff : static_cast<std::int32_t>(size));
}

void RunFileRead(RoutineCall& c) {
  const std::int32_t n = c.Int(1);
  // The variable always receives a value: the line found, or the empty text.
  Value& var = c.Variable(2);
  const auto lines = ReadLines(FileArg(c, 0));
  std::size_t index = 0;
  bool found = false;
  // n picks the line: n <= 0 a random line, 1 up to the line count that line, anything else none.
  // With 3 lines, n = 3 gives the last and n = 4 gives none with result 0.
  if (lines && !lines->empty()) {
    if (n <= 0) {
      // Random is given the line count, so index runs from 0 to count-1.
      index = c.host().Random(static_cast<std::uint32_t>(lines->size()));
      found = true;
    } else if (static_cast<std::size_t>(n) <= lines->size()) {
      index = static_cast<std::size_t>(n) - 1;
      found = true;
    }
  }
  var = found ? Value::Text((*lines)[index]) : Value::EmptyText();
  c.result = Value::Int(found ? 1 : 0);
}

void RunFileWrite(RoutineCall& c) {
  const std::filesystem::path path = FileArg(c, 0);
  const std::int32_t n = c.Int(1);
  const std::string_view line = c.Text(2);
  std::vector<std::string> lines;
  std::error_code ec;
  // Existing lines are loaded so the write keeps them. A file that does not exist starts empty, so
  // n = 0 or n = 1 creates it with one line.
  if (std::filesystem::exists(path, ec)) {
    auto read = ReadLines(path);
    if (!read) {  // never overwrite a file that could not be read
      c.result = Value::Int(0);
      return;
    }
    lines = std::move(*read);
  }
  const std::size_t count = lines.size();
  // n chooses the edit: 0 appends, -k replaces line k, and k inserts before line k (k = count+1
  // appends). With 3 lines, -2 replaces the second, 4 adds a fourth and 5 is refused.
  if (n == 0) {
    lines.emplace_back(line);
  } else if (n < 0) {
    // Widened to 64 bits before negating, so n = INT32_MIN does not overflow.
    const std::size_t at = static_cast<std::size_t>(-static_cast<std::int64_t>(n));
    if (at > count) {  // no such line to replace
      c.result = Value::Int(0);
      return;
    }
    lines[at - 1] = std::string(line);
  } else {
    if (static_cast<std::size_t>(n) > count + 1) {  // no such line to insert before
      c.result = Value::Int(0);
      return;
    }
    lines.insert(lines.begin() + (n - 1), std::string(line));
  }
  // Each line, the last included, is followed by CR LF in the rewritten file.
  std::string bytes;
  for (const auto& l : lines) {
    bytes += l;
    bytes += "\r\n";
  }
  c.result = Value::Int(config::WriteFileAtomic(path, bytes, nullptr) ? 1 : 0);
}

void RunIniRead(RoutineCall& c) {
  // Arguments 1, 2 and 3 go to ReadString in that order; its text is the result.
  c.result = Value::Text(config::IniFile::Open(FileArg(c, 0))->ReadString(c.Text(1), c.Text(2), c.Text(3)));
}

void RunIniWrite(RoutineCall& c) {
  // A failed write changes nothing; the routine has no result to report it with.
  (void)config::IniFile::Open(FileArg(c, 0))->WriteString(c.Text(1), c.Text(2), c.Text(3));
}

// ---- date and time -----------------------------------------------------------------------

std::string FormatUnixTime(std::string_view format, std::int64_t seconds) {
  // Month and day names are English whatever the locale.
  static constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
  static constexpr std::string_view kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
  const irc::CivilTime t = irc::ToCivilTime(irc::UnixToDateTime(seconds));
  // The day number is rounded toward minus infinity for times before 1970. For -1 second that
  // gives day -1, and ((-1+4) % 7 + 7) % 7 = 3, Wednesday.
  std::int64_t day_number = seconds / kSecondsPerDay;
  if (seconds % kSecondsPerDay < 0) --day_number;
  const int weekday = static_cast<int>(((day_number + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  // A 12-hour clock when the format has an am/pm marker.
  const std::string lower = text::LowerAZ(format);
  // Decided once for the whole format before any field is written, so h shows 1 to 12 even when
  // the marker comes after it. 13:05 with "h:nn am/pm" gives "1:05 PM".
  const bool twelve = lower.find("am/pm") != std::string::npos || lower.find("a/p") != std::string::npos;
  // Hours 0 and 12 both show as 12 on the 12-hour clock.
  const int hour = twelve ? (t.hour % 12 == 0 ? 12 : t.hour % 12) : t.hour;

  std::string out;
  // Appends v padded with leading zeros to width, so width 2 turns 7 into "07"; a longer number is
  // not cut.
  const auto num = [&](int v, int width) {
    std::string s = text::IntToStr(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    out += s;
  };
  bool after_hour = false;
  std::size_t i = 0;
  // Counts the letters equal to ch, in any case, that start at i without moving i. The caller
  // advances i by that count afterwards.
  const auto run = [&](char ch) {
    std::size_t n = 0;
    while (i + n < format.size() && text::ToLowerAZ(format[i + n]) == ch) ++n;
    return n;
  };
  while (i < format.size()) {
    const char ch = format[i];
    const char lc = text::ToLowerAZ(ch);
    // Quoted text is copied without its quotes. An unclosed quote copies the rest of the format.
    if (ch == '"' || ch == '\'') {
      const std::size_t close = format.find(ch, i + 1);
      const std::size_t end = close == std::string_view::npos ? format.size() : close;
      out.append(format.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? end : end + 1;
      continue;
    }
    // The markers are matched before the letter switch, so the m of am/pm is not taken for a
    // month.
    if (lower.compare(i, 5, "am/pm") == 0) {
      out += t.hour < 12 ? "AM" : "PM";
      i += 5;
      continue;
    }
    if (lower.compare(i, 3, "a/p") == 0) {
      out += t.hour < 12 ? 'a' : 'p';
      i += 3;
      continue;
    }
    std::size_t n = 0;
    switch (lc) {
      case 'y':
        n = run('y');
        // One or two y give the last two digits, three or more the full year: 2024 as yy gives 24.
        if (n <= 2)
          num(t.year % 100, 2);
        else
          num(t.year, 4);
        break;
      case 'm':
        n = run('m');
        // m or mm after an hour field, with only separators between, is minutes at the width of
        // the run. "h:m" writes 9:5 and "hh:mm" writes 09:05; mmm after an hour is still a month
        // name.
        if (after_hour && n <= 2) {
          num(t.minute, static_cast<int>(n));
        } else if (n >= 4) {
          out += kMonths[t.month - 1];
        } else if (n == 3) {
          out += kMonths[t.month - 1].substr(0, 3);
        } else {
          num(t.month, static_cast<int>(n));
        }
        break;
      case 'd':
        n = run('d');
        if (n >= 4)
          out += kDays[weekday];
        else if (n == 3)
          out += kDays[weekday].substr(0, 3);
        else
          num(t.day, static_cast<int>(n));
        break;
      case 'h':
        n = run('h');
        // Widths cap at 2 for h, n and s, so hhh writes the same as hh.
        num(hour, n >= 2 ? 2 : 1);
        break;
      case 'n':
        n = run('n');
        num(t.minute, n >= 2 ? 2 : 1);
        break;
      case 's':
        n = run('s');
        num(t.second, n >= 2 ? 2 : 1);
        break;
      case 'z':
        n = run('z');
        // Milliseconds are not kept, so z writes 0 and zzz writes 000.
        num(0, n >= 3 ? 3 : 1);
        break;
      default:
        out += ch;
        n = 1;
        break;
    }
    // "m" right after an hour (separators between) means minutes.
    if (lc == 'h')
      after_hour = true;
    else if (std::string_view("ymdnsz").find(lc) != std::string_view::npos)
      after_hour = false;
    // Skips the whole run just handled, or 1 for a literal character.
    i += n;
  }
  return out;
}

namespace {

// Reads up to `max` digits; false when there is none.
bool ReadNumber(std::string_view& s, int max, int& value) {
  // At most max digits are read, so "20240" with max 4 leaves "0" behind.
  std::size_t n = 0;
  while (n < s.size() && n < static_cast<std::size_t>(max) && s[n] >= '0' && s[n] <= '9') ++n;
  if (n == 0) return false;
  // Cannot overflow an int: callers ask for at most four digits.
  std::from_chars(s.data(), s.data() + n, value);
  s.remove_prefix(n);
  return true;
}

bool Take(std::string_view& s, char ch) {
  if (s.empty() || s.front() != ch) return false;
  s.remove_prefix(1);
  return true;
}

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
}

bool ReadTime(std::string_view& s, irc::CivilTime& t) {
  // Hours and minutes need a digit each. Seconds are optional, but a colon after the minutes must
  // be followed by digits; without them the seconds keep the value t held, 0 from ParseUnixTime.
  if (!ReadNumber(s, 2, t.hour) || !Take(s, ':') || !ReadNumber(s, 2, t.minute)) return false;
  if (Take(s, ':') && !ReadNumber(s, 2, t.second)) return false;
  // Out-of-range fields such as 24:00 or 12:60 are refused.
  return t.hour < 24 && t.minute < 60 && t.second < 60;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 1900 is not a leap year, 2000 is.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::int64_t> ParseUnixTime(std::string_view s) {
  SkipBlanks(s);
  // Starts on 1899-12-30 at midnight, the day a time given without a date keeps.
  irc::CivilTime t{1899, 12, 30, 0, 0, 0};
  // The first number is read on a copy, so the form is chosen by the character after it without
  // consuming s.
  std::string_view probe = s;
  int first = 0;
  if (!ReadNumber(probe, 4, first)) return std::nullopt;
  // "14:30" becomes 1899-12-30 14:30:00.
  if (!probe.empty() && probe.front() == ':') {  // a time alone
    if (!ReadTime(s, t)) return std::nullopt;
  } else {
    int a = 0, b = 0, c = 0;
    if (!probe.empty() && probe.front() == '-') {  // yyyy-mm-dd
      if (!ReadNumber(s, 4, a) || !Take(s, '-') || !ReadNumber(s, 2, b) || !Take(s, '-') || !ReadNumber(s, 2, c))
        return std::nullopt;
      t.year = a, t.month = b, t.day = c;
    } else {  // d/m/yyyy or d.m.yyyy
      // Day first, then month: "1/2/2024" is 1 February. The second separator must equal the
      // first, so "1/2.2024" is refused.
      if (!ReadNumber(s, 2, a) || s.empty() || (s.front() != '/' && s.front() != '.')) return std::nullopt;
      const char sep = s.front();
      s.remove_prefix(1);
      if (!ReadNumber(s, 2, b) || !Take(s, sep) || !ReadNumber(s, 4, c)) return std::nullopt;
      t.day = a, t.month = b, t.year = c;
    }
    // Checks the real month length, so 31.4.2024 and 29/2/2023 fail while 29/2/2024 passes.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return std::nullopt;
    SkipBlanks(s);
    // Anything after the date other than blanks must be a valid time.
    if (!s.empty() && !ReadTime(s, t)) return std::nullopt;
  }
  SkipBlanks(s);
  // Trailing text other than blanks makes the whole parse fail.
  if (!s.empty()) return std::nullopt;
  return irc::DateTimeToUnix(irc::MakeDateTime(t));
}

void RunUnixTimeToStr(RoutineCall& c) {
  // The seconds are read as unsigned, as `unixtime` gives them after 2038.
  const auto seconds = static_cast<std::int64_t>(static_cast<std::uint32_t>(c.Int(1)));
  c.result = Value::Text(FormatUnixTime(c.Text(0), seconds));
}

void RunStrToUnixTime(RoutineCall& c) {
  const auto seconds = ParseUnixTime(c.Text(0));
  if (!seconds) throw ScriptException{text::Cat({"'", c.Text(0), "' is not a valid date and time"})};
  // Narrowed to 32 bits the same way, so a time past 2038 wraps to a negative Int. unixtimetostr
  // reads that value back as unsigned.
  c.result = Value::Int(static_cast<std::int32_t>(static_cast<std::uint32_t>(*seconds)));
}

// ---- DDE: no DDE server answers ------------------------------------------------------------

void RunDdeRequest(RoutineCall& c) { c.result = Value::EmptyText(); }
void RunDdePoke(RoutineCall&) {}

// ---- dialogs --------------------------------------------------------------------------------

void RunMessageBox(RoutineCall& c) {
  const int code = c.host().MessageBox(c.Text(0), c.Text(1), c.Int(2));
  // Called after the host returns and before the result is set, because the dialog may have let
  // other code run.
  c.AfterOtherCode();
  c.result = Value::Int(code);
}

void RunInputQuery(RoutineCall& c) {
  // The variable's current text is copied first as the starting value. The variable is looked up
  // again after AfterOtherCode rather than held across the dialog, and it changes only when there
  // is an answer.
  const std::string initial(c.Variable(2).text_view());
  const auto answer = c.host().InputQuery(c.Text(0), c.Text(1), initial);
  c.AfterOtherCode();
  if (answer) c.Variable(2) = Value::Text(*answer);
  c.result = Value::Int(answer ? 1 : 0);
}

void RunFileQuery(RoutineCall& c) {
  const std::filesystem::path initial(std::string(c.Text(1)));
  // Only the file-name part of variable 3 is offered as the name, and only the directory part of
  // argument 1 as the directory: "logs/a.txt" gives directory "logs".
  const std::string name = std::filesystem::path(std::string(c.Variable(3).text_view())).filename().string();
  const auto chosen = c.host().FileQuery(c.Text(0), initial.parent_path().string(), c.Text(2), name);
  c.AfterOtherCode();
  if (chosen) c.Variable(3) = Value::Text(*chosen);
  c.result = Value::Int(chosen ? 1 : 0);
}

// ---- members of channel windows ------------------------------------------------------------------

namespace {

constexpr std::size_t kMaxListedNick = 45;

void CountMembers(RoutineCall& c, bool selected) {
  // When there is no such channel window, the count is 0.
  c.result = Value::Int(c.host().MemberCount(c.Text(0), selected).value_or(0));
}

void ListMember(RoutineCall& c, bool selected) {
  const std::string_view window = c.Text(0);
  // Without the window the result is left as it was. With the window but no entry n, the result is
  // the empty text.
  if (!c.host().MemberCount(window, selected)) return;  // no such window: no value
  const auto entry = c.host().MemberAt(window, selected, c.Int(1));
  if (!entry) {
    c.result = Value::EmptyText();
    return;
  }
  std::string_view nick = *entry;
  // Strips one leading @ or . mark and one trailing +, then keeps at most 45 bytes, so "@nick+"
  // gives "nick".
  if (!nick.empty() && (nick.front() == '@' || nick.front() == '.')) nick.remove_prefix(1);
  if (!nick.empty() && nick.back() == '+') nick.remove_suffix(1);
  c.result = Value::Text(nick.substr(0, kMaxListedNick));
}

template <bool (*Test)(std::string_view)>
void MemberFlag(RoutineCall& c) {
  const Host::MemberLookup found = c.host().FindMember(c.Text(0), c.Text(1));
  // A missing window is a run-time error. A window without that nick leaves the result unset; a
  // listed nick gives 1 or 0 by Test.
  if (!found.window_found) {
    c.RunTimeError(text::Cat({"Can't find target window: ", c.Text(0)}));
    return;
  }
  if (found.entry) c.result = Value::Int(Test(*found.entry) ? 1 : 0);
}

bool MarkedOp(std::string_view entry) { return !entry.empty() && (entry.front() == '@' || entry.front() == '.'); }
bool MarkedVoice(std::string_view entry) { return !entry.empty() && entry.back() == '+'; }

}  // namespace

void RunNickCount(RoutineCall& c) { CountMembers(c, false); }
void RunSNickCount(RoutineCall& c) { CountMembers(c, true); }
void RunNickList(RoutineCall& c) { ListMember(c, false); }
void RunSNickList(RoutineCall& c) { ListMember(c, true); }
void RunIsOp(RoutineCall& c) { MemberFlag<MarkedOp>(c); }
void RunHasVoice(RoutineCall& c) { MemberFlag<MarkedVoice>(c); }

void RunUserLevel(RoutineCall& c) { c.result = Value::Text(c.host().UserLevel(c.Text(0), c.Text(1))); }

// ---- the file search --------------------------------------------------------------------------

void RunWhereIs(RoutineCall& c) {
  services::FileSearch::Limits limits;
  limits.max_depth = kWhereIsDepth;
  // The search asks the run's clock as it goes and stops once the run is over time.
  limits.should_stop = [&c] { return c.OverTime(); };
  const auto found = services::FileSearch::FindFirst(c.Text(0), c.host().ResolveFile(c.Text(1)), limits);
  c.CheckTime();  // a search that used up the run's time ends the run
  c.result = found ? Value::Text(found->string()) : Value::EmptyText();
}

}  // namespace torva::til
