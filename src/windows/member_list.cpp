#include "windows/member_list.h"

#include <algorithm>

namespace torva::windows {

std::string MemberEntry::Display() const {
  std::string s;
  s.reserve(nick.size() + 2);
  if (mark) s += mark;
  s += nick;
  if (voice) s += '+';
  return s;
}

std::string_view MemberEntry::Host() const {
  if (!address) return {};
  const std::string_view a = address->address;
  const auto at = a.find('@');
  return at == std::string_view::npos ? std::string_view{} : a.substr(at + 1);
}

MemberEntry MemberEntry::Parse(std::string_view display) {
  MemberEntry e;
  if (!display.empty() && (display.front() == '@' || display.front() == '.')) {
    e.mark = display.front();
    display.remove_prefix(1);
  } else if (!display.empty() && display.front() == '+') {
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

bool MemberList::Before(const Node& a, const Node& b) {
  const bool am = a.entry.mark != 0, bm = b.entry.mark != 0;
  if (am != bm) return am;
  return text::CompareNoCase(a.display, b.display) < 0;
}

std::size_t MemberList::PositionOf(const Node* node) const {
  auto it =
      std::lower_bound(order_.begin(), order_.end(), node, [](const Node* x, const Node* y) { return Before(*x, *y); });
  // Displays are unique up to case; step over any equal neighbours to the node itself.
  while (it != order_.end() && *it != node) ++it;
  return static_cast<std::size_t>(it - order_.begin());
}

void MemberList::IndexHost(Node* node) {
  const std::string_view host = node->entry.Host();
  if (!host.empty()) by_host_[std::string(host)].push_back(node);
}

void MemberList::UnindexHost(Node* node) {
  const std::string_view host = node->entry.Host();
  if (host.empty()) return;
  auto it = by_host_.find(host);
  if (it == by_host_.end()) return;
  std::erase(it->second, node);
  if (it->second.empty()) by_host_.erase(it);
}

void MemberList::Clear() {
  order_.clear();
  by_nick_.clear();
  by_host_.clear();
}

void MemberList::Assign(const std::vector<std::string>& displays) {
  std::unordered_map<std::string, std::string, text::HashNoCase, text::EqualNoCase> known;
  for (Node* n : order_)
    if (n->entry.address) known.emplace(n->entry.nick, std::move(n->entry.address->address));
  Clear();
  order_.reserve(displays.size());
  by_nick_.reserve(displays.size());
  for (const auto& d : displays) {
    auto node = std::make_unique<Node>();
    node->entry = MemberEntry::Parse(d);
    if (node->entry.nick.empty() || by_nick_.contains(node->entry.nick)) continue;
    if (auto k = known.find(node->entry.nick); k != known.end()) node->entry.address = MemberAddress{k->second};
    node->display = node->entry.Display();
    IndexHost(node.get());
    order_.push_back(node.get());
    by_nick_.emplace(node->entry.nick, std::move(node));
  }
  std::sort(order_.begin(), order_.end(), [](const Node* a, const Node* b) { return Before(*a, *b); });
}

int MemberList::Find(std::string_view nick) const {
  auto it = by_nick_.find(nick);
  return it == by_nick_.end() ? -1 : static_cast<int>(PositionOf(it->second.get()));
}

const MemberEntry* MemberList::Get(std::string_view nick) const {
  auto it = by_nick_.find(nick);
  return it == by_nick_.end() ? nullptr : &it->second->entry;
}

std::unique_ptr<MemberList::Node> MemberList::Take(std::size_t index) {
  Node* raw = order_[index];
  order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(index));
  UnindexHost(raw);
  auto it = by_nick_.find(raw->entry.nick);
  std::unique_ptr<Node> node = std::move(it->second);
  by_nick_.erase(it);
  return node;
}

int MemberList::Put(MemberEntry entry, int* old_index) {
  if (old_index) *old_index = -1;
  if (auto it = by_nick_.find(entry.nick); it != by_nick_.end()) {
    const std::size_t at = PositionOf(it->second.get());
    if (old_index) *old_index = static_cast<int>(at);
    Take(at);
  }
  if (entry.address && entry.address->address.size() > kMaxMemberAddress)
    entry.address->address.resize(kMaxMemberAddress);
  auto node = std::make_unique<Node>();
  node->entry = std::move(entry);
  node->display = node->entry.Display();
  Node* raw = node.get();
  auto pos =
      std::lower_bound(order_.begin(), order_.end(), raw, [](const Node* x, const Node* y) { return Before(*x, *y); });
  const auto index = pos - order_.begin();
  order_.insert(pos, raw);
  by_nick_.emplace(raw->entry.nick, std::move(node));
  IndexHost(raw);
  return static_cast<int>(index);
}

int MemberList::Remove(std::string_view nick) {
  auto it = by_nick_.find(nick);
  if (it == by_nick_.end()) return -1;
  const std::size_t at = PositionOf(it->second.get());
  Take(at);
  return static_cast<int>(at);
}

void MemberList::RecordAddress(std::string_view nick, std::string_view address) {
  auto it = by_nick_.find(nick);
  if (it == by_nick_.end() || it->second->entry.address || address.empty()) return;
  it->second->entry.address = MemberAddress{std::string(address.substr(0, kMaxMemberAddress))};
  IndexHost(it->second.get());
}

std::vector<const MemberEntry*> MemberList::WithHost(std::string_view host) const {
  std::vector<const MemberEntry*> out;
  if (host.empty()) return out;
  if (auto it = by_host_.find(host); it != by_host_.end()) {
    out.reserve(it->second.size());
    for (const Node* n : it->second) out.push_back(&n->entry);
  }
  return out;
}

}  // namespace torva::windows
