#pragma once
// The main window's button bar, kept in "toolbar.irc" in the data directory (ini format):
//
//   [toolbar]            style (read and ignored), toolcount, tool1..toolN = captions
//   [<caption>]          icon, group, internal, command, hint, width
//
// Each button names a main-menu item ("command"); pressing it acts as choosing that item.
// Writing leaves every other line of the file as it was, so a file read and written back
// unchanged keeps its bytes.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torva::windows {

// The toolbar file's name in the data directory.
inline constexpr std::string_view kToolbarFileName = "toolbar.irc";
// Its list section and keys.
inline constexpr std::string_view kToolbarSection = "toolbar";
inline constexpr std::string_view kToolbarCountKey = "toolcount";
inline constexpr std::string_view kToolbarItemKey = "tool";
// The icon of a button that names none.
inline constexpr std::string_view kBrokenIcon = "BMP_BROKEN";

struct ToolbarButton {
  std::string caption{};                        // unique in the bar; also its section's name
  std::string icon = std::string(kBrokenIcon);  // a built-in icon name or a bitmap file
  int group = 0;
  int internal = 0;           // the tag of the menu item it was made from
  std::string command = "0";  // the main-menu item's name
  std::string hint{};
  int width = 0;  // pixels; 0 keeps the standard width

  bool operator==(const ToolbarButton&) const = default;
};

// The built-in icons, listed by the editor as "Icon 0" to "Icon 10".
const std::array<std::string_view, 11>& BuiltinToolbarIcons();

// The buttons in bar order (a caption seen before is skipped); none when the file is
// missing or unreadable.
std::vector<ToolbarButton> ReadToolbar(const std::filesystem::path& file);
// Writes the count, the captions and each button's keys but "width" (the rest of the
// file stays); false with `error` set when it could not be written.
bool WriteToolbar(const std::filesystem::path& file, const std::vector<ToolbarButton>& buttons, std::string* error);

// What pressing a button whose command is `command` comes to, given how the main menu
// answers for a name.
enum class MenuLookup { kNotFound, kItemWithAction, kItemWithoutAction, kNotAnItem };
struct ToolbarPress {
  bool act = false;     // choose the main-menu item named `command`
  std::string message;  // else a message box text (empty: nothing happens)
};
ToolbarPress PressToolbarButton(std::string_view command, const std::function<MenuLookup(std::string_view)>& lookup);

// The editor's checks before it adds a button; the message box text, or nothing.
std::optional<std::string> CheckNewToolbarButton(const std::vector<ToolbarButton>& bar, std::string_view caption,
                                                 bool icon_selected, bool item_selected);

}  // namespace torva::windows
