#pragma once
// The member list of a channel window: entries shown as [mark]nick[+] ("@" operator,
// "." the q status, a trailing "+" for voice), kept sorted by that text without regard to
// A-Z case with the marked entries first. Lookups by nick and by host are hashed, so a
// channel of many thousand members stays fast; a position is found by binary search.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/ascii_case.h"

namespace torva::windows {

inline constexpr std::size_t kMaxMemberAddress = 80;

// A member's user@host, once known.
struct MemberAddress {
  std::string address;
};

struct MemberEntry {
  std::string nick;
  char mark = 0;  // 0, '@' or '.'
  bool voice = false;
  std::optional<MemberAddress> address;

  // "[mark]nick[+]".
  std::string Display() const;
  // The host part of the address (after the first "@"); empty when unknown.
  std::string_view Host() const;
  // An entry from its display text; a leading "+" (as servers send voice) counts as the
  // trailing one.
  static MemberEntry Parse(std::string_view display);
};

class MemberList {
 public:
  MemberList() = default;
  MemberList(const MemberList&) = delete;
  MemberList& operator=(const MemberList&) = delete;

  std::size_t size() const { return order_.size(); }
  const MemberEntry& at(std::size_t i) const { return order_[i]->entry; }
  const std::string& DisplayAt(std::size_t i) const { return order_[i]->display; }

  // Replaces the whole list (a NAMES reply). A nick given twice keeps its first entry;
  // addresses already known for nicks that stay are kept.
  void Assign(const std::vector<std::string>& displays);
  void Clear();

  // Position of the member (mark and voice ignored, A-Z case ignored), or -1.
  int Find(std::string_view nick) const;
  const MemberEntry* Get(std::string_view nick) const;

  // Inserts the entry, or replaces an entry of the same nick; returns its new position.
  // `old_index` receives the position the replaced entry had (-1 when it was new).
  int Put(MemberEntry entry, int* old_index = nullptr);
  // Removes the member; returns its former position or -1.
  int Remove(std::string_view nick);
  // Stores the address (cut to 80 characters) when none is known yet.
  void RecordAddress(std::string_view nick, std::string_view address);

  // Members whose stored address has this host (A-Z case ignored); none for an empty host.
  std::vector<const MemberEntry*> WithHost(std::string_view host) const;

 private:
  struct Node {
    MemberEntry entry;
    std::string display;
  };
  static bool Before(const Node& a, const Node& b);
  std::size_t PositionOf(const Node* node) const;
  void IndexHost(Node* node);
  void UnindexHost(Node* node);
  std::unique_ptr<Node> Take(std::size_t index);

  // Plain pointers in display order, so an insert or removal is one memmove; the nodes
  // are owned by the nick index.
  std::vector<Node*> order_;
  std::unordered_map<std::string, std::unique_ptr<Node>, text::HashNoCase, text::EqualNoCase> by_nick_;
  std::unordered_map<std::string, std::vector<Node*>, text::HashNoCase, text::EqualNoCase> by_host_;
};

}  // namespace torva::windows
