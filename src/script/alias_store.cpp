/*
 * Keeps aliases in a vector, in the order they were added, with a case-insensitive map from each
 * name to its vector index. Set, Remove and Clear keep the vector and the map in step. Fetch and
 * InsertBody copy a body with its ';' comment lines left out. The two split functions turn
 * '|'-separated script text into such lines.
 */
#include "script/alias_store.h"

#include <algorithm>

namespace torva::script {

void AliasStore::Set(std::string_view name, Lines body) {
  // The lookup ignores case, so "greet" finds "GREET" and only its body is replaced; the alias
  // keeps its index.
  if (const auto it = index_.find(name); it != index_.end()) {
    aliases_[it->second].body = std::move(body);
    return;
  }
  // The key is the upper-cased name, and its index is the size before push_back, so it is the slot
  // the alias is about to fill.
  index_.emplace(text::UpperAZ(name), aliases_.size());
  aliases_.push_back(Alias{text::UpperAZ(name), std::move(body)});
}

bool AliasStore::Remove(std::string_view name) {
  const auto it = index_.find(name);
  if (it == index_.end()) return false;
  const std::size_t at = it->second;
  index_.erase(it);
  aliases_.erase(aliases_.begin() + static_cast<std::ptrdiff_t>(at));
  // Erasing shifts every later alias down by one, so each stored index above the removed one drops
  // by one to keep pointing at the same alias.
  for (auto& [key, i] : index_)
    if (i > at) --i;
  return true;
}

void AliasStore::Clear() {
  aliases_.clear();
  index_.clear();
}

const AliasStore::Alias* AliasStore::Find(std::string_view name) const {
  const auto it = index_.find(name);
  // The pointer is into the vector, so a later Set that adds an alias, or any Remove, may leave it
  // dangling.
  return it == index_.end() ? nullptr : &aliases_[it->second];
}

std::optional<Lines> AliasStore::Fetch(std::string_view name) const {
  Lines lines;
  if (!InsertBody(name, lines, 0)) return std::nullopt;
  return lines;
}

bool AliasStore::InsertBody(std::string_view name, Lines& lines, std::size_t at) const {
  const Alias* alias = Find(name);
  if (!alias) return false;
  const auto& body = alias->body;
  const auto kept = static_cast<std::size_t>(
      std::count_if(body.begin(), body.end(), [](const std::string& l) { return !IsCommentLine(l); }));
  // Room for the kept lines is made in one insert of empty strings at `at`, which must not exceed
  // lines.size(). The loop then overwrites those strings in order.
  auto pos = lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), kept, std::string());
  for (const auto& line : body)
    if (!IsCommentLine(line)) *pos++ = line;
  return true;
}

Lines SplitScriptTextOrEmpty(std::string_view text) {
  Lines lines;
  for (;;) {
    const std::size_t bar = text.find('|');
    std::string_view piece = text.substr(0, bar);
    const std::size_t start = piece.find_first_not_of(' ');
    // Only leading blanks go: " /a | ;c |  | /b" gives {"/a ", "/b"}.
    piece = start == std::string_view::npos ? std::string_view() : piece.substr(start);
    if (!piece.empty() && !IsCommentLine(piece)) lines.emplace_back(piece);
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return lines;
}

std::optional<Lines> SplitScriptText(std::string_view text) {
  Lines lines = SplitScriptTextOrEmpty(text);
  if (lines.empty()) return std::nullopt;
  return lines;
}

}  // namespace torva::script
