#pragma once
// The frame's menus that are built from lists: recent channels, the server list
// ("servers.ini") and the favourite channels ("channels.ini"). Each menu is a plain
// model; the desktop program turns it into widgets and runs an item's command in the
// active window.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"

namespace torva::windows {

struct FrameMenuItem {
  std::string name;     // the item's identifier
  std::string caption;  // code page 874
  std::string command;  // run in the active window; empty for "More..."
  bool opens_server_list = false;
};

struct FrameSubmenu {
  std::string name;
  std::string caption;
  std::vector<FrameMenuItem> items;
};

// At most 12 channel names, lower-cased (A-Z), without duplicates, oldest first.
class RecentChannels {
 public:
  static constexpr std::size_t kMax = 12;
  // True when the name was new (the menu changes).
  bool Add(std::string_view name);
  const std::vector<std::string>& names() const { return names_; }
  // "Recentchannels1" with an item "Recent<n>" per channel, or one item "(ว่าง)".
  FrameSubmenu Menu() const;

 private:
  std::vector<std::string> names_;
};

// Items a network submenu shows before "More...".
inline constexpr std::size_t kServerMenuItems = 22;

// One submenu "UserPopup<n>" per network of "servers.ini"; one item "UserPopups<n>" per
// server entry with the command "/server " + network + ";" + host:port. A network with
// more than 22 entries shows the first 22 and "More..." (the server list window).
std::vector<FrameSubmenu> BuildServerMenu(const platform::DataDir& data_dir);

// One submenu per group of "channels.ini" (section "Groups"), one item "/join <channel>"
// per channel of the group's section.
std::vector<FrameSubmenu> BuildFavouriteMenu(const platform::DataDir& data_dir);

}  // namespace torva::windows
