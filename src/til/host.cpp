/*
 * Supplies the clock defaults of Host and builds and searches the named entries of Parameters.
 * Names are matched without regard to ASCII case, so "X" and "x" are one entry.
 */
#include "til/host.h"

#include <chrono>
#include <ctime>

#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::til {

std::int64_t Host::MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t Host::LocalUnixTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills tm_gmtoff, the offset east of UTC in seconds. Adding it makes UTC seconds
  // local; at UTC+2 it adds 7200.
  localtime_r(&now, &local);
  // The local calendar time read as if it were UTC.
  return static_cast<std::int64_t>(now) + local.tm_gmtoff;
}

Parameters Parameters::FromWords(std::string_view text) {
  Parameters p;
  p.entries_.emplace_back("0", std::string(text));
  std::string_view cursor = text;
  // Leading blanks are skipped before the loop, so the first word gets number 1.
  irc::SkipChars(cursor, irc::kSpace);
  int n = 0;
  while (!cursor.empty()) {
    const std::string_view word = irc::NextToken(cursor, irc::kSpace);
    p.entries_.emplace_back(text::IntToStr(++n), std::string(word));
  }
  return p;
}

Parameters Parameters::WholeOnly(std::string text) {
  Parameters p;
  p.entries_.emplace_back("0", std::move(text));
  return p;
}

const std::string* Parameters::Find(std::string_view name) const {
  for (const auto& [n, v] : entries_)
    if (text::EqualsNoCase(n, name)) return &v;
  return nullptr;
}

void Parameters::Set(std::string name, std::string value) {
  for (auto& [n, v] : entries_)
    if (text::EqualsNoCase(n, name)) {
      v = std::move(value);
      return;
    }
  entries_.emplace_back(std::move(name), std::move(value));
}

}  // namespace torva::til
