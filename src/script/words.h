#pragma once
// Cutting command text into blank-separated words, as every pass of the command
// language does: runs of blanks count as one, and words are views into the text.

#include <string_view>

namespace torva::script {

// The next word of `cursor` (empty at the end); the cursor moves past it and the blanks
// after it.
constexpr std::string_view NextWord(std::string_view& cursor) {
  std::size_t i = 0;
  while (i < cursor.size() && cursor[i] == ' ') ++i;
  std::size_t end = i;
  while (end < cursor.size() && cursor[end] != ' ') ++end;
  const std::string_view word = cursor.substr(i, end - i);
  while (end < cursor.size() && cursor[end] == ' ') ++end;
  cursor.remove_prefix(end);
  return word;
}

// The n-th word (from 1) of `text`; empty when there are fewer words.
constexpr std::string_view NthWord(std::string_view text, long long n) {
  std::string_view word;
  for (long long i = 0; i < n; ++i) {
    word = NextWord(text);
    if (word.empty()) return {};
  }
  return n > 0 ? word : std::string_view();
}

// The text with the blanks at its end removed.
constexpr std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace torva::script
