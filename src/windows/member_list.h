#pragma once
// The member list of a channel window: entries shown as [mark]nick[+] ("@" operator,
// "." the q status, a trailing "+" for voice), kept sorted by that text without regard to
// A-Z case with the marked entries first. Lookups by nick and by host are hashed, so a
// channel of a hundred thousand members stays fast: the display order is kept in blocks
// of a bounded size (a join or part moves at most one block, a position is a binary
// search plus a count over the blocks), and the members of one host are chained so that
// one leaving is unlinked at once however many share the host.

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
  bool away = false;    // the server said the member is away (away-notify)
  std::string account;  // the services account the member is logged in to; empty: none known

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
  static constexpr std::size_t kBlockSize = 512;
  // `block_size`: entries per block before it splits (tests use small ones).
  explicit MemberList(std::size_t block_size = kBlockSize) : block_size_(block_size < 2 ? 2 : block_size) {}
  MemberList(const MemberList&) = delete;
  MemberList& operator=(const MemberList&) = delete;

  std::size_t size() const { return size_; }
  // In order from 0 up, each is constant time (the block of the last lookup is kept).
  const MemberEntry& at(std::size_t i) const { return NodeAt(i)->entry; }
  const std::string& DisplayAt(std::size_t i) const { return NodeAt(i)->display; }

  // Replaces the whole list (a NAMES reply). A nick given twice keeps its first entry;
  // addresses, away states and accounts already known for nicks that stay are kept.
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
  // Replaces the address (the server changed the member's user or host). These three
  // return the member's position, or -1 when the nick is not a member.
  int ReplaceAddress(std::string_view nick, std::string_view address);
  int SetAway(std::string_view nick, bool away);
  int SetAccount(std::string_view nick, std::string_view account);

  // Members whose stored address has this host (A-Z case ignored), in the order their
  // addresses became known; none for an empty host.
  std::vector<const MemberEntry*> WithHost(std::string_view host) const;
  // How many members have this host (constant time).
  std::size_t CountWithHost(std::string_view host) const;

 private:
  struct Node {
    MemberEntry entry;
    std::string display;
    Node* host_prev = nullptr;  // the chain of members with the same host
    Node* host_next = nullptr;
  };
  struct HostChain {
    Node* head = nullptr;
    Node* tail = nullptr;
    std::size_t count = 0;
  };
  using Block = std::vector<Node*>;
  static bool Before(const Node& a, const Node& b);
  // The block that holds (or would hold) the node by its sort key.
  std::size_t BlockFor(const Node* node) const;
  // The node's block and index in it.
  std::pair<std::size_t, std::size_t> Locate(const Node* node) const;
  std::size_t BlockStart(std::size_t block) const;
  const Node* NodeAt(std::size_t i) const;
  std::size_t Insert(Node* node);
  std::size_t Erase(const Node* node);
  void IndexHost(Node* node);
  void UnindexHost(Node* node);
  std::unique_ptr<Node> Take(const Node* node);

  // Plain pointers in display order, in blocks; the nodes are owned by the nick index.
  std::size_t block_size_;
  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  mutable std::size_t cursor_block_ = 0, cursor_start_ = 0;  // the block of the last NodeAt
  std::unordered_map<std::string, std::unique_ptr<Node>, text::HashNoCase, text::EqualNoCase> by_nick_;
  std::unordered_map<std::string, HostChain, text::HashNoCase, text::EqualNoCase> by_host_;
};

}  // namespace torva::windows
