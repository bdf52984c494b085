/*
 * Reads and writes the toolbar's ini file and holds the rules for pressing a button and adding
 * one. The list section's toolcount and tool1..toolN name each button's own section, and a
 * button's fields live in the section named by its caption, so captions must stay unique. Pressing
 * resolves a command through a menu lookup the caller supplies.
 */
#include "windows/toolbar_file.h"

#include <algorithm>

#include "config/ini_document.h"
#include "config/ini_file.h"
#include "text/byte_string.h"

namespace torva::windows {

using text::Cat;
using text::IntToStr;

const std::array<std::string_view, 11>& BuiltinToolbarIcons() {
  static constexpr std::array<std::string_view, 11> kIcons = {
      "BMP_LOGIN", "BMP_WWW",    "BMP_MMEDIA",  "BMP_FAVORITE", "BMP_ALIAS", "BMP_EVENT",
      "BMP_POPUP", "BMP_FINGER", "BMP_DCCSEND", "BMP_CHAT",     "BMP_PREF",
  };
  return kIcons;
}

namespace {

// Exact, case-sensitive match; reading uses it to skip repeats and the editor to refuse them.
bool HasCaption(const std::vector<ToolbarButton>& bar, std::string_view caption) {
  return std::any_of(bar.begin(), bar.end(), [&](const ToolbarButton& b) { return b.caption == caption; });
}

}  // namespace

std::vector<ToolbarButton> ReadToolbar(const std::filesystem::path& file) {
  std::vector<ToolbarButton> bar;
  std::string bytes;
  if (!config::ReadWholeFile(file, bytes, nullptr)) return bar;
  const config::IniDocument ini = config::IniDocument::Parse(bytes);
  const int count = ini.ReadInteger(kToolbarSection, kToolbarCountKey, 0);
  // Keys run from 1 to the count; a missing or non-positive count reads no buttons.
  for (int i = 1; i <= count; ++i) {
    ToolbarButton b;
    b.caption = ini.ReadString(kToolbarSection, Cat({kToolbarItemKey, IntToStr(i)}));
    if (b.caption.empty() || HasCaption(bar, b.caption)) continue;
    // Defaults equal ToolbarButton's, so an absent key leaves the field as a new button has it.
    b.icon = ini.ReadString(b.caption, "icon", kBrokenIcon);
    b.group = ini.ReadInteger(b.caption, "group", 0);
    b.internal = ini.ReadInteger(b.caption, "internal", 0);
    b.command = ini.ReadString(b.caption, "command", "0");
    b.hint = ini.ReadString(b.caption, "hint");
    b.width = ini.ReadInteger(b.caption, "width", 0);
    bar.push_back(std::move(b));
  }
  return bar;
}

bool WriteToolbar(const std::filesystem::path& file, const std::vector<ToolbarButton>& buttons, std::string* error) {
  std::string bytes;
  config::IniDocument ini;
  // The existing file is parsed so its other sections and keys survive; an unreadable one starts
  // an empty document.
  if (config::ReadWholeFile(file, bytes, nullptr)) ini = config::IniDocument::Parse(bytes);
  // Buttons that went: their list keys go too.
  const int old_count = ini.ReadInteger(kToolbarSection, kToolbarCountKey, 0);
  // Old count 5 with three buttons now: tool4 and tool5 are deleted, and tool1 to tool3 are
  // overwritten below.
  for (int i = static_cast<int>(buttons.size()) + 1; i <= old_count; ++i)
    ini.DeleteKey(kToolbarSection, Cat({kToolbarItemKey, IntToStr(i)}));
  bool ok = ini.WriteInteger(kToolbarSection, kToolbarCountKey, static_cast<long long>(buttons.size()));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const ToolbarButton& b = buttons[i];
    // The write sits before && ok so every key is still attempted after one fails, while ok keeps
    // any failure.
    ok = ini.WriteString(kToolbarSection, Cat({kToolbarItemKey, IntToStr(static_cast<long long>(i + 1))}), b.caption) &&
         ok;
    ok = ini.WriteString(b.caption, "icon", b.icon) && ok;
    ok = ini.WriteInteger(b.caption, "group", b.group) && ok;
    ok = ini.WriteInteger(b.caption, "internal", b.internal) && ok;
    ok = ini.WriteString(b.caption, "command", b.command) && ok;
    ok = ini.WriteString(b.caption, "hint", b.hint) && ok;
  }
  // Nothing is written to disk unless every value was stored in the document.
  if (!ok) {
    if (error) *error = "a caption or value cannot be stored in " + file.filename().string();
    return false;
  }
  return config::WriteFileAtomic(file, ini.Serialize(), error);
}

ToolbarPress PressToolbarButton(std::string_view command, const std::function<MenuLookup(std::string_view)>& lookup) {
  // An empty command, or one starting with '/', yields act false and no message, so the press does
  // nothing.
  if (command.empty() || command.front() == '/') return {};
  switch (lookup(command)) {
    case MenuLookup::kItemWithAction: return {true, {}};
    case MenuLookup::kItemWithoutAction: return {false, Cat({"Unassigned button action: ", command})};
    case MenuLookup::kNotAnItem: return {false, Cat({"Invalid button action: ", command})};
    case MenuLookup::kNotFound: break;
  }
  // Reached for kNotFound and for any value outside the enum.
  return {false, Cat({"Unknown button action: ", command})};
}

std::optional<std::string> CheckNewToolbarButton(const std::vector<ToolbarButton>& bar, std::string_view caption,
                                                 bool icon_selected, bool item_selected) {
  // Checks run in this order; the first that fails gives the text.
  if (!icon_selected) return "Select an icon first";
  if (!item_selected) return "Select a menu item first";
  if (HasCaption(bar, caption)) return Cat({caption, " already appears in the toolbar"});
  return std::nullopt;
}

}  // namespace torva::windows
