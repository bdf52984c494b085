#pragma once
// Vocabulary tables: fixed rows of a short name and a 16-bit id (several names may share
// an id), looked up by the whole word.
//
// Adding a table is one constexpr array and one table object:
//
//   inline constexpr VocabRow kCtcpRows[] = {{"ACTION", 0}, {"VERSION", 1}};
//   inline constexpr VocabTable kCtcpTable{kCtcpRows, CaseRule::Upper, -1};
//   ... int code = LookupWord(kCtcpTable, word);   // word becomes upper case
//
// The rows are checked while compiling: a name longer than 21 characters, a lower-case
// name in an upper-case table (or the reverse), or an unsorted binary-search table fails
// the build.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/ascii_case.h"

namespace torva::irc {

inline constexpr std::size_t kMaxVocabName = 21;

struct VocabRow {
  consteval VocabRow(std::string_view n, std::int16_t i) : name(n), id(i) {
    if (n.size() > kMaxVocabName) throw "vocabulary name longer than 21 characters";
  }
  std::string_view name;
  std::int16_t id;
};

// How a table compares: the word is changed to upper or lower case (A-Z only) and then
// compared exactly; AsGiven compares the word unchanged.
enum class CaseRule { Upper, Lower, AsGiven };
// Linear: the first equal row in table order wins. Binary: the rows are in ascending byte
// order and are searched by halving.
enum class Search { Linear, Binary };

class VocabTable {
 public:
  consteval VocabTable(std::span<const VocabRow> rows, CaseRule rule, int notFound, Search search = Search::Linear)
      : rows_(rows), rule_(rule), notFound_(notFound), search_(search) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!InTableCase(rows[i].name)) throw "row name not in the table's case";
      if (search == Search::Binary && i > 0 && !(rows[i - 1].name < rows[i].name))
        throw "binary-search table out of order";
    }
  }

  std::span<const VocabRow> Rows() const { return rows_; }
  CaseRule Rule() const { return rule_; }
  int NotFound() const { return notFound_; }

  // The id for `word` compared under the table's case rule (the word is not changed), or
  // the table's not-found value.
  int Find(std::string_view word) const;

 private:
  constexpr bool InTableCase(std::string_view s) const {
    for (char c : s) {
      if (rule_ == CaseRule::Upper && c != text::ToUpperAZ(c)) return false;
      if (rule_ == CaseRule::Lower && c != text::ToLowerAZ(c)) return false;
    }
    return true;
  }
  // <0, 0, >0 comparing `word` changed to the table's case with a row name, by byte.
  int Compare(std::string_view word, std::string_view rowName) const;

  std::span<const VocabRow> rows_;
  CaseRule rule_;
  int notFound_;
  Search search_;
};

// Changes `word` to the table's case (the caller's copy changes with it), then looks it up.
int LookupWord(const VocabTable& table, std::string& word);

}  // namespace torva::irc
