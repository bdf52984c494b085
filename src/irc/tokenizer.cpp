/*
 * Splits protocol lines into tokens. The cursor functions scan with ScanToDelimiter and
 * AdvancePastDelimiters, which stop at a NUL. The text functions first describe a cut as a Cut
 * from CutToken or CutAtBar. Take then applies that Cut to a view or to a string, so both
 * overloads split alike.
 */
#include "irc/tokenizer.h"

#include <charconv>

namespace torva::irc {

namespace {

// Index of the first character that is NUL or in the set, or size().
std::size_t ScanToDelimiter(std::string_view s, CharSet delims) {
  std::size_t i = 0;
  while (i < s.size() && s[i] != '\0' && !delims.Contains(s[i])) ++i;
  return i;
}

// Moves the cursor to `i`, then over delimiters; a NUL empties it.
void AdvancePastDelimiters(std::string_view& cursor, std::size_t i, CharSet delims) {
  while (i < cursor.size() && cursor[i] != '\0' && delims.Contains(cursor[i])) ++i;
  // The cursor becomes an empty view at the NUL rather than at the end of the data, so later calls
  // see nothing beyond it.
  if (i < cursor.size() && cursor[i] == '\0')
    cursor = cursor.substr(i, 0);
  else
    cursor.remove_prefix(i);
}

std::size_t FindFirst(std::string_view s, CharSet set) {
  std::size_t i = 0;
  while (i < s.size() && !set.Contains(s[i])) ++i;
  return i;
}

std::size_t SkipLeading(std::string_view s, CharSet set) {
  std::size_t i = 0;
  while (i < s.size() && set.Contains(s[i])) ++i;
  return i;
}

// Length of the text once trailing characters of the set are gone.
std::size_t LengthWithoutTrailing(std::string_view s, CharSet set) {
  std::size_t n = s.size();
  while (n > 0 && set.Contains(s[n - 1])) --n;
  return n;
}

// Where the last word starts: just after the last delimiter, 0 when there is none.
std::size_t LastWordStart(std::string_view s, CharSet delims) {
  std::size_t i = s.size();
  while (i > 0 && !delims.Contains(s[i - 1])) --i;
  return i;
}

// Token length and how much of the text the token and its delimiters take.
struct Cut {
  // Bytes the token keeps.
  std::size_t token;
  // Bytes removed from the text, never fewer than token.
  std::size_t consumed;
};

Cut CutToken(std::string_view s, CharSet delims, bool allDelimiters) {
  const std::size_t t = FindFirst(s, delims);
  // With no delimiter, the whole text is the token and all of it is consumed.
  if (t == s.size()) return {t, t};
  if (!allDelimiters) return {t, t + 1};
  // For "a  b" with a space delimiter, t is 1. Taking all delimiters consumes 3 and leaves "b";
  // taking one consumes 2 and leaves " b".
  return {t, t + 1 + SkipLeading(s.substr(t + 1), delims)};
}

Cut CutAtBar(std::string_view s) {
  const auto bar = s.find('|');
  // With no '|', all of the text is taken and the text is left empty.
  if (bar == std::string_view::npos) return {s.size(), s.size()};
  return {bar, bar + 1};
}

std::string_view Take(std::string_view& text, Cut c) {
  const auto token = text.substr(0, c.token);
  text.remove_prefix(c.consumed);
  return token;
}

std::string Take(std::string& text, Cut c) {
  std::string token = text.substr(0, c.token);
  text.erase(0, c.consumed);
  return token;
}

}  // namespace

std::string_view NextToken(std::string_view& cursor, CharSet delims) {
  const std::size_t end = ScanToDelimiter(cursor, delims);
  const auto token = cursor.substr(0, end);
  AdvancePastDelimiters(cursor, end, delims);
  return token;
}

std::string_view NextQuotedToken(std::string_view& cursor, CharSet delims) {
  // Only a quote at the very first byte starts a quoted token; a quote later in a token is an
  // ordinary character.
  if (cursor.empty() || cursor.front() != '"') return NextToken(cursor, delims);
  std::size_t close = 1;
  while (close < cursor.size() && cursor[close] != '"' && cursor[close] != '\0') ++close;
  const auto token = cursor.substr(1, close - 1);
  const bool closed = close < cursor.size() && cursor[close] == '"';
  // For "\"a b\" c", close is 4, the token is "a b" and the cursor moves past the space to "c". An
  // unclosed quote takes the rest, up to any NUL.
  AdvancePastDelimiters(cursor, closed ? close + 1 : close, delims);
  return token;
}

void SkipChars(std::string_view& cursor, CharSet set) { AdvancePastDelimiters(cursor, 0, set); }

std::string_view TakeToken(std::string_view& text, CharSet delims) { return Take(text, CutToken(text, delims, true)); }
std::string TakeToken(std::string& text, CharSet delims) { return Take(text, CutToken(text, delims, true)); }

std::string_view TakeTokenOnce(std::string_view& text, CharSet delims) {
  return Take(text, CutToken(text, delims, false));
}
std::string TakeTokenOnce(std::string& text, CharSet delims) { return Take(text, CutToken(text, delims, false)); }

void DropLeading(std::string_view& text, CharSet set) { text.remove_prefix(SkipLeading(text, set)); }
void DropLeading(std::string& text, CharSet set) { text.erase(0, SkipLeading(text, set)); }

void Trim(std::string_view& text, CharSet set) {
  // Trailing characters are cut first, so a text made only of set characters is already empty
  // before DropLeading runs.
  text = text.substr(0, LengthWithoutTrailing(text, set));
  DropLeading(text, set);
}
void Trim(std::string& text, CharSet set) {
  text.resize(LengthWithoutTrailing(text, set));
  DropLeading(text, set);
}

std::string_view TakeLastWord(std::string_view& text, CharSet delims) {
  // For "a b c" with a space delimiter, start is 4: the word is "c" and the text keeps "a b ".
  const std::size_t start = LastWordStart(text, delims);
  const auto word = text.substr(start);
  text = text.substr(0, start);
  return word;
}
std::string TakeLastWord(std::string& text, CharSet delims) {
  const std::size_t start = LastWordStart(text, delims);
  std::string word = text.substr(start);
  text.resize(start);
  return word;
}

std::string_view SplitAtBar(std::string_view& text) { return Take(text, CutAtBar(text)); }
std::string SplitAtBar(std::string& text) { return Take(text, CutAtBar(text)); }

std::optional<int> TryIntValue(std::string_view text) {
  // from_chars takes '-' but not '+'; a sign must still be followed by digits.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this check "+-5" would pass, because from_chars alone accepts "-5". A lone "+"
    // leaves nothing, and from_chars fails on it.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  int value = 0;
  const auto* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  // Stray characters after the number leave ptr short of the end, and an out-of-range value sets
  // ec.
  if (r.ec != std::errc{} || r.ptr != end) return std::nullopt;
  return value;
}

// A failed parse and "0" both give 0; a caller that must tell them apart uses TryIntValue.
int IntValue(std::string_view text) { return TryIntValue(text).value_or(0); }

}  // namespace torva::irc
