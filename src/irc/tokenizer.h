#pragma once
// Delimiter-driven tokenizers shared by every protocol handler.
//
// Two kinds of operand:
// - A cursor is a std::string_view into the line being parsed (the session's line buffer
//   or any other text). Handlers advance it in place; tokens are views into the same
//   buffer, so nothing is copied. A NUL byte ends the text as it ends a C string: no
//   cursor operation passes it, and reaching it leaves the cursor empty.
// - A text is a byte string whose NUL bytes are ordinary data. The std::string_view&
//   overloads advance or shrink the view; the std::string& overloads edit the string.
//   Tokens of the view overloads point into the caller's text.

#include <optional>
#include <string>
#include <string_view>

#include "irc/char_set.h"

namespace torva::irc {

// Cursor operations.

// Characters up to the first NUL or delimiter; then every following delimiter is skipped.
std::string_view NextToken(std::string_view& cursor, CharSet delims);
// As NextToken, but a token opening with '"' runs to the next '"' (or the end) and is
// returned without its quotes; the delimiters after the closing quote are skipped.
std::string_view NextQuotedToken(std::string_view& cursor, CharSet delims);
// Advances over characters of the set.
void SkipChars(std::string_view& cursor, CharSet set);

// Text operations.

// The characters before the first delimiter (all of the text when there is none); they
// are removed together with every delimiter that follows them.
std::string_view TakeToken(std::string_view& text, CharSet delims);
std::string TakeToken(std::string& text, CharSet delims);
// As TakeToken, but only the one delimiter right after the token is removed.
std::string_view TakeTokenOnce(std::string_view& text, CharSet delims);
std::string TakeTokenOnce(std::string& text, CharSet delims);
// Removes leading characters of the set.
void DropLeading(std::string_view& text, CharSet set);
// The text without one leading ":" (the trailing-parameter mark of a protocol line).
constexpr std::string_view WithoutColon(std::string_view s) { return s.starts_with(':') ? s.substr(1) : s; }
void DropLeading(std::string& text, CharSet set);
// Removes characters of the set from both ends.
void Trim(std::string_view& text, CharSet set);
void Trim(std::string& text, CharSet set);
// The trailing run of characters not in the set, removed from the text; the delimiter
// before it stays.
std::string_view TakeLastWord(std::string_view& text, CharSet delims);
std::string TakeLastWord(std::string& text, CharSet delims);
// The text before the first '|'; the text keeps what follows it. Without '|', all of the
// text is returned and the text becomes empty.
std::string_view SplitAtBar(std::string_view& text);
std::string SplitAtBar(std::string& text);

// The value of the whole text as a 32-bit decimal integer with an optional sign, or
// nothing when it is not one (empty, stray characters, out of range).
std::optional<int> TryIntValue(std::string_view text);
// TryIntValue, 0 when the text is not a valid integer.
int IntValue(std::string_view text);

}  // namespace torva::irc
