#pragma once
// The user's popup menus: five definitions, one for each place a menu appears (the server
// window, a channel's member list, a channel's text, a query or chat window's text, the
// main menu), each a text file of lines
//
//   Ops              a submenu (no body)
//   .Op:/mode # +o $1
//   .Deop:/mode # -o $1
//   -                a separator
//   Whois:/whois $1  an entry: caption, ":", command lines separated by "|"
//
// Leading dots nest an entry in the submenu above it; ";" starts a comment; a first line
// "$CLEARMENU" hides the built-in entries of that menu. Every entry gets a name of its own
// ("UserMenuItem" + a running number) that no built-in menu uses, so rebuilding the user
// entries never touches another menu's (the server list's, say). The front ends turn the
// trees into widgets or list them; running an entry is the connection's (RunPopupItem).

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"

namespace torva::windows {

enum class PopupPlace { kServerWindow = 0, kMemberList, kChannelText, kQueryText, kMainMenu };
inline constexpr std::size_t kPopupPlaceCount = 5;

struct PopupPlaceInfo {
  PopupPlace place;
  std::string_view editor_page;   // the editor's page for it
  std::string_view key;           // its file name's key in the "Popups" section
  std::string_view default_file;  // file name when the settings name none
};
const std::array<PopupPlaceInfo, kPopupPlaceCount>& PopupPlaces();
// By key ("chanpop"), A-Z case ignored.
std::optional<PopupPlace> PopupPlaceByKey(std::string_view key);

// The section of the main settings file that names the five files.
inline constexpr std::string_view kPopupsSection = "Popups";
// Names user entries carry: the marker and a running number (also the entry's tag).
inline constexpr std::string_view kUserMenuItemPrefix = "UserMenuItem";
// Captions are cut to this many characters.
inline constexpr std::size_t kMaxPopupCaption = 80;

struct PopupItem {
  enum class Kind { kCommand, kSubmenu, kSeparator };
  Kind kind = Kind::kCommand;
  std::string name;  // "UserMenuItem<n>"; empty for a separator
  int tag = 0;       // the running number
  std::string caption;
  std::vector<std::string> body;    // a command entry's lines
  std::vector<PopupItem> children;  // a submenu's entries
};

struct PopupMenu {
  bool clear_builtin = false;  // "$CLEARMENU": only the user entries show
  std::vector<PopupItem> items;
};

// Builds the tree of a definition; entries are numbered from `*next_number` on, which
// is advanced past them.
PopupMenu BuildPopupMenu(const std::vector<std::string>& lines, int* next_number);

// The command entry of that name in the tree (A-Z case ignored), else nullptr.
const PopupItem* FindPopupItem(const PopupMenu& menu, std::string_view name);
// Every command entry with its caption path ("Ops/Op"), depth first in menu order.
struct PopupListing {
  const PopupItem* item;
  std::string path;
};
std::vector<PopupListing> ListPopupItems(const PopupMenu& menu);

// The five definitions of the program, with their files and the menus built from them.
class PopupSet {
 public:
  explicit PopupSet(platform::DataDir data_dir) : data_dir_(std::move(data_dir)) {}

  // Reads the file names from the main settings file and every definition; a missing
  // file is made holding the line "-"; an unreadable one is empty.
  void Load();
  // Writes the definitions given (nullopt: unchanged) to their files and the five names
  // to the settings, then rebuilds the menus. False when the names could not be written
  // (`error` gets the message).
  bool Save(const std::array<std::optional<std::vector<std::string>>, kPopupPlaceCount>& changed, std::string* error);

  const std::vector<std::string>& lines(PopupPlace place) const { return at(place).lines; }
  const PopupMenu& menu(PopupPlace place) const { return at(place).menu; }
  const std::string& file_name(PopupPlace place) const { return at(place).file_name; }
  void SetFileName(PopupPlace place, std::string name) { at(place).file_name = std::move(name); }
  // Replaces a definition in memory and rebuilds its menu (the editor's Test, the tests).
  void SetLines(PopupPlace place, std::vector<std::string> lines);
  std::filesystem::path FilePath(PopupPlace place) const { return data_dir_.Resolve(file_name(place)); }

 private:
  struct Definition {
    std::string file_name;
    std::vector<std::string> lines;
    PopupMenu menu;
  };
  Definition& at(PopupPlace p) { return definitions_[static_cast<std::size_t>(p)]; }
  const Definition& at(PopupPlace p) const { return definitions_[static_cast<std::size_t>(p)]; }
  void Rebuild(Definition& d) { d.menu = BuildPopupMenu(d.lines, &next_number_); }

  platform::DataDir data_dir_;
  std::array<Definition, kPopupPlaceCount> definitions_{};
  int next_number_ = 1;
};

}  // namespace torva::windows
