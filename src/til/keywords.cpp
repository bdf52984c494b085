/*
 * Looks up reserved words: a word gives its token kind by the table's halving search, a kind gives
 * its name by scanning rows in order.
 */
#include "til/keywords.h"

namespace torva::til {

std::optional<Token> FindKeyword(std::string_view lower_word) {
  const int id = kKeywordTable.Find(lower_word);
  if (id < 0) return std::nullopt;
  return static_cast<Token>(id);
}

std::string_view KeywordName(Token kind) {
  for (const irc::VocabRow& row : kKeywordRows)
    if (row.id == static_cast<std::int16_t>(kind)) return row.name;
  return {};
}

}  // namespace torva::til
