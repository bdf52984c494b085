/*
 * Turns popup definition lines into menu trees and keeps the program's five definitions. ReadLevel
 * reads the lines recursively by dot depth and numbers every command and submenu from one counter.
 * FindIn and ListIn walk the finished tree depth first. PopupSet reads the file names from the
 * main settings file and the lines from those files, and rebuilds a menu whenever its lines
 * change. It always passes its own counter, so numbers keep rising across all five menus and every
 * rebuild.
 */
#include "windows/popup_menus.h"

#include <system_error>

#include "config/ini_file.h"
#include "script/alias_store.h"
#include "script/text_file.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "windows/frame_settings.h"

namespace torva::windows {

namespace {

// Listed in PopupPlace order, so a place's enum value is also its index here, in definitions_ and
// in Save's `changed` array.
constexpr std::array<PopupPlaceInfo, kPopupPlaceCount> kPlaces = {{
    {PopupPlace::kServerWindow, "ServerMainPaneDef", "servpop", "servpop.irc"},
    {PopupPlace::kMemberList, "ChannelNamesListDef", "popups", "popups.irc"},
    {PopupPlace::kChannelText, "ChannelMainPaneDef", "chanpop", "chanpop.irc"},
    {PopupPlace::kQueryText, "PrivMsgPaneDef", "msgpop", "msgpop.irc"},
    {PopupPlace::kMainMenu, "MainMenuDef", "mainmenu", "mainmenu.irc"},
}};

std::size_t LeadingDots(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == '.') ++n;
  return n;
}

// Reads the entries of one level from `*at` on: at depth 0 every line (a caption keeps
// its dots), inside a submenu of depth d the lines of depth d, dots removed. The first
// line of another depth ends a submenu and is read again by the level outside.
void ReadLevel(const std::vector<std::string>& lines, std::size_t* at, std::size_t depth, std::vector<PopupItem>& items,
               int* next_number) {
  // Example: "Ops", ".Op:/mode # +o $1", "Whois:/whois $1". Depth 0 reads Ops as a submenu and
  // recurses at depth 1, which takes Op and returns at Whois (no dots); depth 0 then reads Whois.
  while (*at < lines.size()) {
    std::string_view line = lines[*at];
    // Blank lines are skipped at any depth and never end a submenu.
    if (line.empty()) {
      ++*at;
      continue;
    }
    if (depth > 0) {
      // Checked before the comment test, so inside a submenu a comment line without the submenu's
      // dots ends it.
      if (LeadingDots(line) != depth) return;
      line.remove_prefix(depth);
    }
    ++*at;
    const std::size_t colon = line.find(':');
    // Without a colon, `min` picks the 80-character limit, so the whole line, cut, is the caption
    // and the body is empty.
    const std::string_view caption = line.substr(0, std::min(colon, kMaxPopupCaption));
    const std::string_view body = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
    if (caption.starts_with(';')) continue;
    PopupItem item;
    item.caption = std::string(caption);
    if (caption == "-") {
      item.kind = PopupItem::Kind::kSeparator;
      items.push_back(std::move(item));
      continue;
    }
    if (caption.empty()) continue;
    // Separators and empty captions take no number; a submenu takes its number before its
    // children, so numbering runs depth first in menu order.
    item.tag = (*next_number)++;
    item.name = text::Cat({kUserMenuItemPrefix, text::IntToStr(item.tag)});
    if (!body.empty()) {
      item.body = script::SplitScriptTextOrEmpty(body);
    } else {
      item.kind = PopupItem::Kind::kSubmenu;
      ReadLevel(lines, at, depth + 1, item.children, next_number);
    }
    items.push_back(std::move(item));
  }
}

// Returns the first match depth first; submenus are searched but only command entries are
// returned.
const PopupItem* FindIn(const std::vector<PopupItem>& items, std::string_view name) {
  for (const PopupItem& item : items) {
    if (item.kind == PopupItem::Kind::kCommand && text::EqualsNoCase(item.name, name)) return &item;
    if (const PopupItem* found = FindIn(item.children, name)) return found;
  }
  return nullptr;
}

// Submenu captions become path steps joined by "/"; separators and the submenus themselves are not
// listed.
void ListIn(const std::vector<PopupItem>& items, const std::string& prefix, std::vector<PopupListing>& out) {
  for (const PopupItem& item : items) {
    const std::string path = prefix + item.caption;
    if (item.kind == PopupItem::Kind::kCommand) out.push_back({&item, path});
    if (item.kind == PopupItem::Kind::kSubmenu) ListIn(item.children, path + "/", out);
  }
}

}  // namespace

const std::array<PopupPlaceInfo, kPopupPlaceCount>& PopupPlaces() { return kPlaces; }

std::optional<PopupPlace> PopupPlaceByKey(std::string_view key) {
  for (const PopupPlaceInfo& p : kPlaces)
    if (text::EqualsNoCase(p.key, key)) return p.place;
  return std::nullopt;
}

PopupMenu BuildPopupMenu(const std::vector<std::string>& lines, int* next_number) {
  PopupMenu menu;
  std::size_t at = 0;
  // $CLEARMENU counts only as the first line (A-Z case ignored) and is not read as an entry.
  if (!lines.empty() && text::EqualsNoCase(lines.front(), "$CLEARMENU")) {
    menu.clear_builtin = true;
    at = 1;
  }
  ReadLevel(lines, &at, 0, menu.items, next_number);
  return menu;
}

const PopupItem* FindPopupItem(const PopupMenu& menu, std::string_view name) { return FindIn(menu.items, name); }

std::vector<PopupListing> ListPopupItems(const PopupMenu& menu) {
  std::vector<PopupListing> out;
  ListIn(menu.items, {}, out);
  return out;
}

void PopupSet::Load() {
  const auto ini = config::IniFile::Open(MainSettingsPath(data_dir_));
  for (const PopupPlaceInfo& p : kPlaces) {
    Definition& d = at(p.place);
    d.file_name = ini->ReadString(kPopupsSection, p.key, p.default_file);
    if (d.file_name.empty()) d.file_name = std::string(p.default_file);
    const std::filesystem::path path = FilePath(p.place);
    d.lines.clear();
    std::error_code ec;
    // An error while checking the path also counts as missing; the definition in memory holds "-"
    // whether or not the write succeeds.
    if (!std::filesystem::exists(path, ec)) {
      d.lines = {"-"};
      (void)script::SaveTextLines(path, d.lines);
    } else if (!script::LoadTextLines(path, d.lines)) {
      d.lines.clear();  // unreadable: an empty definition
    }
    Rebuild(d);
  }
}

bool PopupSet::Save(const std::array<std::optional<std::vector<std::string>>, kPopupPlaceCount>& changed,
                    std::string* error) {
  for (const PopupPlaceInfo& p : kPlaces) {
    Definition& d = at(p.place);
    if (const auto& lines = changed[static_cast<std::size_t>(p.place)]) {
      d.lines = *lines;
      (void)script::SaveTextLines(FilePath(p.place), d.lines);
    }
  }
  bool names_written = true;
  const auto ini = config::IniFile::Open(MainSettingsPath(data_dir_));
  for (const PopupPlaceInfo& p : kPlaces)
    names_written = ini->WriteString(kPopupsSection, p.key, at(p.place).file_name) && names_written;
  // Every menu is rebuilt, not only the changed ones, so all entries get new numbers and names.
  for (Definition& d : definitions_) Rebuild(d);
  if (!names_written && error) *error = "Unable to save popup file names";
  return names_written;
}

void PopupSet::SetLines(PopupPlace place, std::vector<std::string> lines) {
  Definition& d = at(place);
  d.lines = std::move(lines);
  Rebuild(d);
}

}  // namespace torva::windows
