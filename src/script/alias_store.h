#pragma once
// The user's aliases: named bodies of command lines. Names are kept in upper case (A-Z)
// and looked up without regard to case; bodies keep their comment lines (";" first), but
// every copy handed to an expansion leaves them out.
//
//   script::AliasStore store;
//   store.Set("greet", {"/msg $1 hello", "; a comment"});
//   auto body = store.Fetch("GREET");   // {"/msg $1 hello"}

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/ascii_case.h"

namespace torva::script {

using Lines = std::vector<std::string>;

// A body line that is a comment: its first character is ';'.
inline bool IsCommentLine(std::string_view line) { return !line.empty() && line.front() == ';'; }

class AliasStore {
 public:
  struct Alias {
    std::string name;  // upper case
    Lines body;
  };

  // Adds the alias, or replaces the body of the one of that name (which keeps its place).
  void Set(std::string_view name, Lines body);
  bool Remove(std::string_view name);
  void Clear();

  // The stored alias, comments included; nullptr when there is none.
  const Alias* Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  // A copy of the body without its comment lines; nothing when the alias does not exist.
  std::optional<Lines> Fetch(std::string_view name) const;
  // The body without comments inserted into `lines` before `at`; false (and `lines`
  // untouched) when the alias does not exist.
  bool InsertBody(std::string_view name, Lines& lines, std::size_t at) const;

  // In the order they were added.
  const std::vector<Alias>& aliases() const { return aliases_; }
  std::size_t size() const { return aliases_.size(); }

 private:
  std::vector<Alias> aliases_;
  std::unordered_map<std::string, std::size_t, text::HashNoCase, text::EqualNoCase> index_;
};

// Script text split at every '|': each piece without its leading blanks, empty pieces
// and comments dropped. Nothing when no piece is left.
std::optional<Lines> SplitScriptText(std::string_view text);
// The same, empty when nothing is left (popup and toolbar definitions).
Lines SplitScriptTextOrEmpty(std::string_view text);

}  // namespace torva::script
