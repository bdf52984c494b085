/*
 * Looks words up in VocabTable rows. Compare folds each byte of the word to the table's case and
 * compares it with a row name byte by byte. Find scans the rows, or halves them, using Compare.
 * LookupWord folds the caller's own word first.
 */
#include "irc/vocabulary.h"

namespace torva::irc {

namespace {

char Fold(CaseRule rule, char c) {
  switch (rule) {
    case CaseRule::Upper: return text::ToUpperAZ(c);
    case CaseRule::Lower: return text::ToLowerAZ(c);
    case CaseRule::AsGiven: break;
  }
  return c;
}

}  // namespace

int VocabTable::Compare(std::string_view word, std::string_view rowName) const {
  const std::size_t n = word.size() < rowName.size() ? word.size() : rowName.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(Fold(rule_, word[i]));
    const auto b = static_cast<unsigned char>(rowName[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // A word that is a prefix of the row name sorts before it. This matches the ordering the
  // constructor checks, which the halving relies on.
  if (word.size() == rowName.size()) return 0;
  return word.size() < rowName.size() ? -1 : 1;
}

int VocabTable::Find(std::string_view word) const {
  // No row is longer than kMaxVocabName, so a longer word cannot match.
  if (word.size() > kMaxVocabName) return notFound_;
  if (search_ == Search::Linear) {
    for (const VocabRow& row : rows_)
      if (row.name.size() == word.size() && Compare(word, row.name) == 0) return row.id;
    return notFound_;
  }
  std::size_t lo = 0, hi = rows_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int c = Compare(word, rows_[mid].name);
    if (c == 0) return rows_[mid].id;
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return notFound_;
}

int LookupWord(const VocabTable& table, std::string& word) {
  if (table.Rule() == CaseRule::Upper) text::UpperAZInPlace(word);
  if (table.Rule() == CaseRule::Lower) text::LowerAZInPlace(word);
  return table.Find(word);
}

}  // namespace torva::irc
