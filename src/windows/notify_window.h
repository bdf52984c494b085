#pragma once
// The notify window: per network, who of the notify list is on IRC now, with a menu of
// commands for the selected nick. At most one exists in the program; the connection list
// owns it while it is open (ConnectionList::OpenNotifyWindow) and the connections keep it
// current: a network's node comes with registration and goes with the last session on
// that network, and every change of a connection's online list refreshes it.
//
//   NotifyWindow& w = connections.OpenNotifyWindow();
//   w.SetView(&tree);                       // told whenever the nodes change
//   w.Run(NotifyWindow::Item::kWhois, {.network = 0, .nick = 1});

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torva::windows {

class ConnectionList;

class NotifyWindowView {
 public:
  virtual ~NotifyWindowView() = default;
  // The nodes changed: the tree is drawn again from NotifyWindow::nodes(), all expanded.
  virtual void NodesChanged() = 0;
};

class NotifyWindow {
 public:
  // One network: its name in upper case, the nicks on it as the server spelt them.
  struct Node {
    std::string network;
    std::vector<std::string> nicks;
  };
  // The popup menu's commands.
  enum class Item { kQuery, kWhois, kDccChat, kPing, kUserInfo, kClientInfo, kVersion, kUpdate };
  struct MenuEntry {
    Item item;
    std::string_view submenu;  // empty: on the menu itself
    std::string_view caption;
    bool separator_before;
  };
  // A node of the tree: a network node has nick -1; nothing selected has network -1.
  struct Selection {
    int network = -1;
    int nick = -1;
  };

  explicit NotifyWindow(ConnectionList& connections);
  NotifyWindow(const NotifyWindow&) = delete;
  NotifyWindow& operator=(const NotifyWindow&) = delete;

  static std::string_view Caption();
  // The frame's menu item that opens the window, and its hint.
  static std::string_view MenuItemCaption();
  static std::string_view MenuItemHint();
  // In menu order; the submenus' own captions are "DCC" and "CTCP".
  static std::span<const MenuEntry> Menu();
  // The command line an item runs for a nick ("/NOTIFY" for Update).
  static std::string CommandLine(Item item, std::string_view nick);
  // The first item always; the others only with a nick selected.
  static bool ItemEnabled(Item item, Selection selection);

  void SetView(NotifyWindowView* view) { view_ = view; }
  const std::vector<Node>& nodes() const { return nodes_; }
  // The node of the network (A-Z case ignored), or -1.
  int FindNetwork(std::string_view network) const;

  // The network's node (found, or appended last) gets the nicks appended.
  void AddNetwork(std::string_view network, const std::vector<std::string>& nicks);
  void RemoveNetwork(std::string_view network);
  // The node's nicks become these; nothing while the menu is open (the next change brings
  // the node up to date) or when the network has no node.
  void RefreshNetwork(std::string_view network, const std::vector<std::string>& nicks);

  // The popup menu opened; it counts as closed again once the window is activated,
  // hidden, shown, painted or asked to close, and after a command ran.
  void MenuOpened() { menu_open_ = true; }
  void MenuClosed() { menu_open_ = false; }
  bool menu_open() const { return menu_open_; }

  // Runs the item for the selection in the server window of the selected node's network
  // (a double click is kQuery); false when nothing ran: no nick selected (Update needs
  // only a network) or no connection on that network.
  bool Run(Item item, Selection selection);

 private:
  void Changed();

  ConnectionList& connections_;
  NotifyWindowView* view_ = nullptr;
  std::vector<Node> nodes_;
  bool menu_open_ = false;
};

}  // namespace torva::windows
