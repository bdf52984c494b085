#pragma once
// An ordered list of named text values: the parameters of an expansion ("0", "1", "#",
// "nick", ...) and a connection's user variables. Names compare without regard to A-Z
// case; setting a name that is present moves it to the end with its new value.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torva::script {

class VariableList {
 public:
  using Entry = std::pair<std::string, std::string>;

  // The value of `name`, nullptr when there is none.
  const std::string* Find(std::string_view name) const;
  // Replaces an existing entry (removed, then appended) or appends a new one.
  void Set(std::string_view name, std::string_view value);
  // Appends without looking for `name`: for filling a fresh list whose names are distinct.
  void Append(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }
  bool Remove(std::string_view name);
  void Clear() { entries_.clear(); }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// The parameters of an alias call: "0" = `args`, then "1", "2", ... one blank-separated
// word each (runs of blanks count as one).
VariableList AliasCallParameters(std::string_view args);

}  // namespace torva::script
