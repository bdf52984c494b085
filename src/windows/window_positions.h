#pragma once
// Where conversation windows open: the last place of each named window ("zidavara.ini"
// in the data directory, a section per window name with "x", "y", "w", "h") and the
// default size per window kind (the connection's settings, "width" and "height").

#include <optional>
#include <string_view>

#include "config/ini_file.h"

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

}  // namespace torva::windows
