/*
 * Keeps named values in insertion order, with case-insensitive lookup by linear scan, and builds
 * alias-call parameters from a blank-separated argument string.
 */
#include "script/variables.h"

#include <algorithm>

#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::script {

const std::string* VariableList::Find(std::string_view name) const {
  for (const auto& [n, v] : entries_)
    if (text::EqualsNoCase(n, name)) return &v;
  return nullptr;
}

void VariableList::Set(std::string_view name, std::string_view value) {
  // Removing first moves an existing name to the end and keeps one entry per name.
  Remove(name);
  entries_.emplace_back(std::string(name), std::string(value));
}

bool VariableList::Remove(std::string_view name) {
  const auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return text::EqualsNoCase(e.first, name); });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

VariableList AliasCallParameters(std::string_view args) {
  VariableList params;
  params.Append("0", std::string(args));
  int n = 0;
  std::size_t i = 0;
  while (i < args.size()) {
    if (args[i] == ' ') {
      ++i;
      continue;
    }
    // Example: "a  b" gives 0="a  b", 1="a", 2="b"; the last word's npos is clamped to the size.
    // Empty or all-blank args yield only "0".
    const std::size_t end = std::min(args.find(' ', i), args.size());
    params.Append(text::IntToStr(++n), std::string(args.substr(i, end - i)));
    i = end;
  }
  return params;
}

}  // namespace torva::script
