/*
 * Interns names into stable slots, reserved words first, and keeps global symbols as a stack whose
 * pushes and pops also keep each name's newest global up to date. Push and Pop must pair in stack
 * order.
 */
#include "til/symbols.h"

#include "til/keywords.h"

namespace torva::til {

NameTable::NameTable() {
  index_.reserve(512);
  for (const irc::VocabRow& row : kKeywordRows) {
    const std::uint32_t slot = Intern(row.name);
    infos_[slot].keyword = static_cast<Token>(row.id);
  }
}

std::uint32_t NameTable::Intern(std::string_view name) {
  if (auto it = index_.find(name); it != index_.end()) return it->second;
  const auto slot = static_cast<std::uint32_t>(infos_.size());
  // The deque keeps earlier NameInfo references valid while new slots are appended.
  infos_.push_back(NameInfo{std::string(name), std::nullopt, nullptr, nullptr, -1});
  index_.emplace(std::string(name), slot);
  return slot;
}

std::optional<std::uint32_t> NameTable::Find(std::string_view name) const {
  if (auto it = index_.find(name); it != index_.end()) return it->second;
  return std::nullopt;
}

// A symbol is linked twice: below the stack head, and over its name's previous global, which Pop
// puts back.
void GlobalTable::Push(Symbol* s) {
  s->below = head_;
  head_ = s;
  NameInfo& info = names_[s->slot];
  s->shadowed = info.global;
  info.global = s;
}

Symbol* GlobalTable::Pop() {
  Symbol* s = head_;
  if (!s) return nullptr;
  head_ = s->below;
  names_[s->slot].global = s->shadowed;
  s->below = nullptr;
  s->shadowed = nullptr;
  return s;
}

}  // namespace torva::til
