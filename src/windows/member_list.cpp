/*
 * Keeps a channel's members in three structures: a nick-keyed map that owns each node, sorted
 * blocks of node pointers for display order, and chains of nodes by host. Members with any mark
 * sort first, and within each group the display text decides, compared case-insensitively. Insert
 * and Erase keep block sizes around block_size_ by splitting and merging, and every change resets
 * the cached cursor that speeds up sequential NodeAt calls. Put, Remove and the address setters
 * keep the map, blocks and host chains in step, and return the member's display position.
 */
#include "windows/member_list.h"

#include <algorithm>

namespace torva::windows {

// Builds the mark, the nick and a trailing '+' for voice; for example, a voiced operator ann gives
// "@ann+". Parse reads this form back.
std::string MemberEntry::Display() const {
  std::string s;
  s.reserve(nick.size() + 2);
  if (mark) s += mark;
  s += nick;
  if (voice) s += '+';
  return s;
}

// Returns the part of the stored address after its first '@', for example "host" from "user@host".
// The result is empty when there is no address or no '@'.
std::string_view MemberEntry::Host() const {
  if (!address) return {};
  const std::string_view a = address->address;
  const auto at = a.find('@');
  return at == std::string_view::npos ? std::string_view{} : a.substr(at + 1);
}

// Accepts at most one leading mark, '@' or '.', then a voice '+' either right after it or at the
// end, and keeps the rest as the nick. For example, "@+bob" gives mark '@', voice and "bob". "++"
// gives voice and an empty nick, which callers skip.
MemberEntry MemberEntry::Parse(std::string_view display) {
  MemberEntry e;
  if (!display.empty() && (display.front() == '@' || display.front() == '.')) {
    e.mark = display.front();
    display.remove_prefix(1);
  }
  // "+nick", and "@+nick" from a server that lists every status (multi-prefix).
  if (!display.empty() && display.front() == '+') {
    e.voice = true;
    display.remove_prefix(1);
  }
  if (!display.empty() && display.back() == '+') {
    e.voice = true;
    display.remove_suffix(1);
  }
  e.nick = display;
  return e;
}

// Compares whole display texts, so the mark and the voice '+' take part in the case-insensitive
// order.
bool MemberList::Before(const Node& a, const Node& b) {
  const bool am = a.entry.mark != 0, bm = b.entry.mark != 0;
  if (am != bm) return am;
  return text::CompareNoCase(a.display, b.display) < 0;
}

// Binary-searches on each block's first entry, so it relies on no block being empty, which Erase
// keeps true. A node sorting before every block maps to block 0.
std::size_t MemberList::BlockFor(const Node* node) const {
  // The last block whose first entry is not after the node.
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), node,
                             [](const Node* n, const Block& b) { return Before(*n, *b.front()); });
  return it == blocks_.begin() ? 0 : static_cast<std::size_t>(it - blocks_.begin()) - 1;
}

// The binary search finds the first entry not before the node, then scans forward for the exact
// pointer, because entries that compare equal can sit side by side. If the node is not found, the
// first value is blocks_.size().
std::pair<std::size_t, std::size_t> MemberList::Locate(const Node* node) const {
  // Displays are unique up to case; equal neighbours may run on into the next block.
  for (std::size_t b = BlockFor(node); b < blocks_.size(); ++b) {
    const Block& block = blocks_[b];
    auto it =
        std::lower_bound(block.begin(), block.end(), node, [](const Node* x, const Node* y) { return Before(*x, *y); });
    while (it != block.end() && *it != node) ++it;
    if (it != block.end()) return {b, static_cast<std::size_t>(it - block.begin())};
  }
  return {blocks_.size(), 0};
}

// Sums the sizes of all earlier blocks, so the cost grows with the number of blocks.
std::size_t MemberList::BlockStart(std::size_t block) const {
  std::size_t n = 0;
  for (std::size_t b = 0; b < block; ++b) n += blocks_[b].size();
  return n;
}

// Walks forward from the cached cursor, and restarts at block 0 for a lower index or a stale
// cursor. For example, with blocks of 4 and 3, index 5 moves the cursor to block 1, start 4, and
// returns that block's entry 1. Requires i < size().
const MemberList::Node* MemberList::NodeAt(std::size_t i) const {
  if (cursor_block_ >= blocks_.size() || i < cursor_start_) cursor_block_ = cursor_start_ = 0;
  while (i >= cursor_start_ + blocks_[cursor_block_].size()) cursor_start_ += blocks_[cursor_block_++].size();
  return blocks_[cursor_block_][i - cursor_start_];
}

// Places the node in order within its block and returns its overall position. A block that grows
// past twice block_size_ is split, and its first block_size_ entries stay in place. For example,
// with block_size_ 64, the 129th entry leaves blocks of 64 and 65.
std::size_t MemberList::Insert(Node* node) {
  cursor_block_ = cursor_start_ = 0;
  ++size_;
  if (blocks_.empty()) {
    blocks_.emplace_back().push_back(node);
    return 0;
  }
  const std::size_t b = BlockFor(node);
  Block& block = blocks_[b];
  auto it =
      std::lower_bound(block.begin(), block.end(), node, [](const Node* x, const Node* y) { return Before(*x, *y); });
  const std::size_t index = static_cast<std::size_t>(it - block.begin());
  block.insert(it, node);
  const std::size_t position = BlockStart(b) + index;
  if (block.size() > 2 * block_size_) {
    // A full block splits in halves.
    Block upper(block.begin() + static_cast<std::ptrdiff_t>(block_size_), block.end());
    block.resize(block_size_);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
  }
  return position;
}

// The node must be present. Its position is computed before removal and returned. An emptied block
// is dropped. A block below a quarter of block_size_ absorbs the next block when both fit within
// twice block_size_.
std::size_t MemberList::Erase(const Node* node) {
  cursor_block_ = cursor_start_ = 0;
  const auto [b, index] = Locate(node);
  const std::size_t position = BlockStart(b) + index;
  Block& block = blocks_[b];
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(index));
  --size_;
  if (block.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
  } else if (block.size() < block_size_ / 4 && b + 1 < blocks_.size() &&
             block.size() + blocks_[b + 1].size() <= 2 * block_size_) {
    // A thinned block takes in its neighbour, so the blocks stay few.
    block.insert(block.end(), blocks_[b + 1].begin(), blocks_[b + 1].end());
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1);
  }
  return position;
}

// Appends the node to its host's chain and creates the chain on first use. Members without a host
// are not indexed. The node must not already be in a chain.
void MemberList::IndexHost(Node* node) {
  const std::string_view host = node->entry.Host();
  if (host.empty()) return;
  HostChain& chain = by_host_[std::string(host)];
  node->host_prev = chain.tail;
  node->host_next = nullptr;
  (chain.tail ? chain.tail->host_next : chain.head) = node;
  chain.tail = node;
  ++chain.count;
}

// Looks up the chain by the node's current host, so this must run before its address changes. The
// chain is erased when its count reaches zero.
void MemberList::UnindexHost(Node* node) {
  const std::string_view host = node->entry.Host();
  if (host.empty()) return;
  auto it = by_host_.find(host);
  if (it == by_host_.end()) return;
  HostChain& chain = it->second;
  (node->host_prev ? node->host_prev->host_next : chain.head) = node->host_next;
  (node->host_next ? node->host_next->host_prev : chain.tail) = node->host_prev;
  node->host_prev = node->host_next = nullptr;
  if (--chain.count == 0) by_host_.erase(it);
}

void MemberList::Clear() {
  blocks_.clear();
  size_ = 0;
  cursor_block_ = cursor_start_ = 0;
  by_nick_.clear();
  by_host_.clear();
}

// Rebuilds the list from a full name listing. Address, away flag and account are carried over for
// nicks that appear again, matched case-insensitively. These values are moved out before Clear
// destroys the old nodes. Empty and repeated nicks are dropped, and the first occurrence is kept.
// Nodes are sorted once and cut into blocks; for example, 150 names with block_size_ 64 give
// blocks of 64, 64 and 22.
void MemberList::Assign(const std::vector<std::string>& displays) {
  struct Known {
    std::optional<MemberAddress> address;
    bool away = false;
    std::string account;
  };
  std::unordered_map<std::string, Known, text::HashNoCase, text::EqualNoCase> known;
  for (auto& [nick, node] : by_nick_) {
    MemberEntry& e = node->entry;
    if (e.address || e.away || !e.account.empty())
      known.emplace(e.nick, Known{std::move(e.address), e.away, std::move(e.account)});
  }
  Clear();
  std::vector<Node*> order;
  order.reserve(displays.size());
  by_nick_.reserve(displays.size());
  for (const auto& d : displays) {
    auto node = std::make_unique<Node>();
    node->entry = MemberEntry::Parse(d);
    if (node->entry.nick.empty() || by_nick_.contains(node->entry.nick)) continue;
    if (auto k = known.find(node->entry.nick); k != known.end()) {
      node->entry.address = std::move(k->second.address);
      node->entry.away = k->second.away;
      node->entry.account = std::move(k->second.account);
    }
    node->display = node->entry.Display();
    IndexHost(node.get());
    order.push_back(node.get());
    by_nick_.emplace(node->entry.nick, std::move(node));
  }
  std::sort(order.begin(), order.end(), [](const Node* a, const Node* b) { return Before(*a, *b); });
  for (std::size_t i = 0; i < order.size(); i += block_size_)
    blocks_.emplace_back(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), i + block_size_)));
  size_ = order.size();
}

// Finds the position through the map and Locate, or returns -1 for an unknown nick.
int MemberList::Find(std::string_view nick) const {
  auto it = by_nick_.find(nick);
  if (it == by_nick_.end()) return -1;
  const auto [b, index] = Locate(it->second.get());
  return static_cast<int>(BlockStart(b) + index);
}

const MemberEntry* MemberList::Get(std::string_view nick) const {
  auto it = by_nick_.find(nick);
  return it == by_nick_.end() ? nullptr : &it->second->entry;
}

// Removes the node from the host chains and the map, and hands its ownership back. The caller must
// already have erased it from the blocks. Callers here discard the result, which deletes the node.
std::unique_ptr<MemberList::Node> MemberList::Take(const Node* raw) {
  UnindexHost(const_cast<Node*>(raw));
  auto it = by_nick_.find(raw->entry.nick);
  std::unique_ptr<Node> node = std::move(it->second);
  by_nick_.erase(it);
  return node;
}

// An existing entry for the same nick is erased from the blocks first, its old position goes to
// old_index, and then it is dropped. The new address is cut to kMaxMemberAddress before the node
// is inserted, mapped and host-indexed. Returns the new position, and old_index stays -1 for a new
// nick.
int MemberList::Put(MemberEntry entry, int* old_index) {
  if (old_index) *old_index = -1;
  if (auto it = by_nick_.find(entry.nick); it != by_nick_.end()) {
    const std::size_t at = Erase(it->second.get());
    if (old_index) *old_index = static_cast<int>(at);
    Take(it->second.get());
  }
  if (entry.address && entry.address->address.size() > kMaxMemberAddress)
    entry.address->address.resize(kMaxMemberAddress);
  auto node = std::make_unique<Node>();
  node->entry = std::move(entry);
  node->display = node->entry.Display();
  Node* raw = node.get();
  const std::size_t index = Insert(raw);
  by_nick_.emplace(raw->entry.nick, std::move(node));
  IndexHost(raw);
  return static_cast<int>(index);
}

// Returns the removed member's former position, or -1 for an unknown nick.
int MemberList::Remove(std::string_view nick) {
  auto it = by_nick_.find(nick);
  if (it == by_nick_.end()) return -1;
  const std::size_t at = Erase(it->second.get());
  Take(it->second.get());
  return static_cast<int>(at);
}

// Sets an address only for a known member that has none, cut to kMaxMemberAddress. An existing
// address is kept and empty input is ignored.
void MemberList::RecordAddress(std::string_view nick, std::string_view address) {
  auto it = by_nick_.find(nick);
  if (it == by_nick_.end() || it->second->entry.address || address.empty()) return;
  it->second->entry.address = MemberAddress{std::string(address.substr(0, kMaxMemberAddress))};
  IndexHost(it->second.get());
}

// Unindexes the node under the old host before the change, then indexes it under the new one. An
// empty address clears it. Order does not depend on the address, so the returned position is the
// member's current one.
int MemberList::ReplaceAddress(std::string_view nick, std::string_view address) {
  auto it = by_nick_.find(nick);
  if (it == by_nick_.end()) return -1;
  Node* node = it->second.get();
  UnindexHost(node);
  if (address.empty())
    node->entry.address.reset();
  else
    node->entry.address = MemberAddress{std::string(address.substr(0, kMaxMemberAddress))};
  IndexHost(node);
  return Find(nick);
}

// Sets a field that does not affect order and returns the member's position, or -1.
int MemberList::SetAway(std::string_view nick, bool away) {
  auto it = by_nick_.find(nick);
  if (it == by_nick_.end()) return -1;
  it->second->entry.away = away;
  return Find(nick);
}

int MemberList::SetAccount(std::string_view nick, std::string_view account) {
  auto it = by_nick_.find(nick);
  if (it == by_nick_.end()) return -1;
  it->second->entry.account = account;
  return Find(nick);
}

// Returns the entries in the order they joined that host's chain. The result is empty for an empty
// or unknown host.
std::vector<const MemberEntry*> MemberList::WithHost(std::string_view host) const {
  std::vector<const MemberEntry*> out;
  if (host.empty()) return out;
  if (auto it = by_host_.find(host); it != by_host_.end()) {
    out.reserve(it->second.count);
    for (const Node* n = it->second.head; n; n = n->host_next) out.push_back(&n->entry);
  }
  return out;
}

std::size_t MemberList::CountWithHost(std::string_view host) const {
  if (host.empty()) return 0;
  auto it = by_host_.find(host);
  return it == by_host_.end() ? 0 : it->second.count;
}

}  // namespace torva::windows
