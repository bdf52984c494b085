/*
 * Builds the frame's list-driven menus as FrameSubmenu models. These are the recent-channel list
 * kept in RecentChannels, one submenu per network of the server list read through config, and one
 * submenu per group of channels.ini. Nothing here creates widgets.
 */
#include "windows/frame_menus.h"

#include <algorithm>

#include "config/ini_file.h"
#include "config/server_list.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::windows {

using namespace torva::text::literals;

bool RecentChannels::Add(std::string_view name) {
  std::string lower = text::LowerAZ(name);
  // Duplicates are checked after lower-casing, so "#Foo" after "#foo" is refused; an empty name is
  // refused too.
  if (lower.empty() || std::find(names_.begin(), names_.end(), lower) != names_.end()) return false;
  names_.push_back(std::move(lower));
  // The thirteenth name pushes out the oldest one, which is the first in the list.
  if (names_.size() > kMax) names_.erase(names_.begin());
  return true;
}

FrameSubmenu RecentChannels::Menu() const {
  FrameSubmenu menu{"Recentchannels1", std::string("ห้องที่เคยเข้า "_cp874), {}};
  if (names_.empty()) {
    // The placeholder item has no command, so choosing it does nothing.
    menu.items.push_back(FrameMenuItem{"Recent1", std::string("(ว่าง)"_cp874), {}, false});
    return menu;
  }
  for (std::size_t i = 0; i < names_.size(); ++i)
    menu.items.push_back(FrameMenuItem{"Recent" + text::IntToStr(static_cast<long long>(i + 1)), names_[i],
                                       "/join " + names_[i], false});
  return menu;
}

std::vector<FrameSubmenu> BuildServerMenu(const platform::DataDir& data_dir) {
  std::vector<FrameSubmenu> menus;
  // Counts across all networks so that item identifiers stay unique: three shown entries in the
  // first network give UserPopups1 to UserPopups3, and the second network starts at UserPopups4.
  int item_number = 0;
  const auto networks = config::ReadNetworks(data_dir);
  for (std::size_t n = 0; n < networks.size(); ++n) {
    const std::string& network = networks[n];
    FrameSubmenu menu{"UserPopup" + text::IntToStr(static_cast<long long>(n + 1)), network, {}};
    const auto entries = config::ReadServers(data_dir, network);
    const std::size_t shown = std::min(entries.size(), kServerMenuItems);
    for (std::size_t i = 0; i < shown; ++i) {
      const config::ServerEntry e = config::ParseServerEntry(entries[i]);
      menu.items.push_back(FrameMenuItem{"UserPopups" + text::IntToStr(++item_number), e.description,
                                         "/server " + network + ";" + e.host + ":" + e.port, false});
    }
    // The "More..." item has no name and no command; opens_server_list tells the front end to show
    // the server list instead.
    if (entries.size() > kServerMenuItems) menu.items.push_back(FrameMenuItem{"", "More...", {}, true});
    menus.push_back(std::move(menu));
  }
  return menus;
}

std::vector<FrameSubmenu> BuildFavouriteMenu(const platform::DataDir& data_dir) {
  std::vector<FrameSubmenu> menus;
  const auto ini = config::IniFile::Open(data_dir.File("channels.ini"));
  // Group names come from the "Groups" list; each name is also the section holding that group's
  // channels, and it serves as the submenu's name and caption.
  for (const std::string& group : ini->ReadList("Groups", "Count", "")) {
    FrameSubmenu menu{group, group, {}};
    for (const std::string& channel : ini->ReadList(group, "Count", ""))
      menu.items.push_back(FrameMenuItem{channel, channel, "/join " + channel, false});
    menus.push_back(std::move(menu));
  }
  return menus;
}

}  // namespace torva::windows
