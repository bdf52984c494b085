/*
 * Keeps a tree of networks, each node holding the notify nicks online there, and runs the nick
 * menu's commands through the connection of the selected network. Nodes are added, removed or
 * refreshed by network name, and every change is passed to the view through Changed. While
 * menu_open_ is set, refreshes are ignored. Run clears it before executing the chosen command line
 * in the connection's command processor.
 */
#include "windows/notify_window.h"

#include <algorithm>
#include <array>

#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"
#include "windows/connection.h"

namespace torva::windows {

using namespace text::literals;

namespace {

// The menu in display order. Only the update entry has its last field set.
constexpr std::array<NotifyWindow::MenuEntry, 8> kMenu = {{
    {NotifyWindow::Item::kQuery, "", "กระซิบ"_cp874, false},
    {NotifyWindow::Item::kWhois, "", "คือใคร"_cp874, false},
    {NotifyWindow::Item::kDccChat, "DCC", "สนทนา"_cp874, false},
    {NotifyWindow::Item::kPing, "CTCP", "ดูความเร็ว"_cp874, false},
    {NotifyWindow::Item::kUserInfo, "CTCP", "รายละเอียดผู้เล่น"_cp874, false},
    {NotifyWindow::Item::kClientInfo, "CTCP", "ลายละเอียดลูกข่าย"_cp874, false},
    {NotifyWindow::Item::kVersion, "CTCP", "เวอร์ชั่นลูกข่าย"_cp874, false},
    {NotifyWindow::Item::kUpdate, "", "ปรับปรุง"_cp874, true},
}};

}  // namespace

NotifyWindow::NotifyWindow(ConnectionList& connections) : connections_(connections) {
  // Two connections to one network fill one node.
  for (const auto& c : connections.connections()) {
    const irc::ServerWindow& s = c->server();
    // Connections that have no network name get no node.
    if (!s.NetworkName().empty()) AddNetwork(s.NetworkName(), s.notify().online());
  }
}

std::string_view NotifyWindow::Caption() { return "แจ้งเตือน"_cp874; }
std::string_view NotifyWindow::MenuItemCaption() { return "แจ้งเตือน&รายการเพื่อนๆ..."_cp874; }
std::string_view NotifyWindow::MenuItemHint() { return "แสดงรายชื่อเพื่อนใน IRC"_cp874; }

std::span<const NotifyWindow::MenuEntry> NotifyWindow::Menu() { return kMenu; }

// For example, kUserInfo with "bob" gives "/CTCP bob USERINFO". kUpdate ignores the nick.
std::string NotifyWindow::CommandLine(Item item, std::string_view nick) {
  switch (item) {
    case Item::kQuery: return text::Cat({"/QUERY ", nick});
    case Item::kWhois: return text::Cat({"/WHOIS ", nick});
    case Item::kDccChat: return text::Cat({"/DCC CHAT ", nick});
    case Item::kPing: return text::Cat({"/PING ", nick});
    case Item::kUserInfo: return text::Cat({"/CTCP ", nick, " USERINFO"});
    case Item::kClientInfo: return text::Cat({"/CTCP ", nick, " CLIENTINFO"});
    case Item::kVersion: return text::Cat({"/CTCP ", nick, " VERSION"});
    case Item::kUpdate: return "/NOTIFY";
  }
  return {};
}

bool NotifyWindow::ItemEnabled(Item item, Selection selection) {
  return item == Item::kQuery || (selection.network >= 0 && selection.nick >= 0);
}

int NotifyWindow::FindNetwork(std::string_view network) const {
  // An empty name never matches, even a node whose name is empty.
  if (network.empty()) return -1;
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (text::EqualsNoCase(nodes_[i].network, network)) return static_cast<int>(i);
  return -1;
}

void NotifyWindow::AddNetwork(std::string_view network, const std::vector<std::string>& nicks) {
  int i = FindNetwork(network);
  if (i < 0) {
    // A new node's name is stored upper-cased. Lookups ignore case, so later calls still find it.
    nodes_.push_back({text::UpperAZ(network), {}});
    i = static_cast<int>(nodes_.size()) - 1;
  }
  auto& node = nodes_[static_cast<std::size_t>(i)].nicks;
  // Appends rather than replaces, so two connections to one network share one node. For example,
  // ["bob"] and then ["amy"] for "net" give node "NET" with bob and amy. Duplicates are kept.
  node.insert(node.end(), nicks.begin(), nicks.end());
  Changed();
}

void NotifyWindow::RemoveNetwork(std::string_view network) {
  const int i = FindNetwork(network);
  if (i < 0) return;
  nodes_.erase(nodes_.begin() + i);
  Changed();
}

void NotifyWindow::RefreshNetwork(std::string_view network, const std::vector<std::string>& nicks) {
  // Skipped while the menu is open, so the node and nick indexes of its selection stay valid. An
  // unknown network gets no node.
  if (menu_open_) return;
  const int i = FindNetwork(network);
  if (i < 0) return;
  nodes_[static_cast<std::size_t>(i)].nicks = nicks;
  Changed();
}

bool NotifyWindow::Run(Item item, Selection selection) {
  // Refuses an out-of-range network, any item other than update without a valid nick, and a
  // network with no live connection.
  if (selection.network < 0 || selection.network >= static_cast<int>(nodes_.size())) return false;
  const Node& node = nodes_[static_cast<std::size_t>(selection.network)];
  const bool nick = selection.nick >= 0 && selection.nick < static_cast<int>(node.nicks.size());
  if (item != Item::kUpdate && !nick) return false;
  Connection* connection = connections_.FindNetwork(node.network);
  if (!connection) return false;
  // Copied: the command may change the tree.
  const std::string line =
      CommandLine(item, nick ? std::string_view(node.nicks[static_cast<std::size_t>(selection.nick)]) : "");
  // Cleared before executing, so refreshes caused by the command are applied.
  menu_open_ = false;
  connection->processor().ExecuteLine(nullptr, line);
  return true;
}

void NotifyWindow::Changed() {
  if (view_) view_->NodesChanged();
}

}  // namespace torva::windows
