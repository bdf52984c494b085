#pragma once
// Where conversation windows open: the last place of each named window ("zidavara.ini"
// in the data directory, a section per window name with "x", "y", "w", "h") and the
// default size per window kind (the connection's settings, "width" and "height").

#include <optional>
#include <string_view>

#include <filesystem>

#include "config/ini_file.h"
#include "platform/data_dir.h"
#include "windows/window_kind.h"

namespace torva::windows {

inline constexpr std::string_view kPositionsFileName = "zidavara.ini";

struct WindowRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const WindowRect&) const = default;
};

// The stored place, when its width and height are both above 0.
std::optional<WindowRect> ReadWindowPosition(config::IniFile& file, std::string_view window_name);
[[nodiscard]] bool WriteWindowPosition(config::IniFile& file, std::string_view window_name, const WindowRect& rect);

struct WindowSize {
  int width = -1, height = -1;
  bool operator==(const WindowSize&) const = default;
};
// The default size of a kind (section named after the kind), when both are set.
std::optional<WindowSize> ReadDefaultSize(config::IniFile& profile, std::string_view kind_name);
[[nodiscard]] bool WriteDefaultSize(config::IniFile& profile, std::string_view kind_name, const WindowSize& size);

// Where a new conversation window opens: the default size of its kind from the
// connection's profile, then the remembered place of channel and collector windows (and of
// query windows opened while the program is the active application), which overrides it.
struct NewWindowPlace {
  std::optional<WindowSize> size;
  std::optional<WindowRect> rect;
};
NewWindowPlace PlaceForNewWindow(WindowKind kind, std::string_view name, const std::filesystem::path& profile,
                                 const platform::DataDir& data_dir, bool program_active);
// A channel, query or collector window in the normal state remembers its place when it
// closes; false when the file could not be written.
bool RememberWindowPlace(WindowKind kind, std::string_view name, const WindowRect& rect,
                         const platform::DataDir& data_dir);

}  // namespace torva::windows
