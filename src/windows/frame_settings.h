#pragma once
// The frame's own settings in the main settings file "vizerazo.ini", section "General":
// read when the frame is made; the tab and toolbar ones are written back at close.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/data_dir.h"

namespace torva::windows {

struct FrameSettings {
  int toolbarorient = 1;
  bool toolbar_style = true;
  bool tab_blink = true;
  int tab_option = 0;
  int tab_style = 0;
  int tab_align = 2;  // 1 tabs above the windows, 2 below; anything else reads as 2
  bool window_tabs = true;
  bool hintbar = true;  // status bar shown
  bool tool_tips = true;
  int toolbarprefs = 2;
  bool show_toolbar = true;  // switched for the run (menu, /SET TOOLBAR); not stored
  // The desk behind the windows: a colour (0x00BBGGRR; none: the frame's own) and a
  // picture file with its layout.
  std::optional<std::int32_t> deskcolor;
  int wplayout = 1;
  std::string bitmap = "default";
  bool operator==(const FrameSettings&) const = default;
};

std::filesystem::path MainSettingsPath(const platform::DataDir& data_dir);
FrameSettings ReadFrameSettings(const std::filesystem::path& file);
// Writes "toolbarorient", "ToolbarStyle", "TabBlink", "TabOption", "TabStyle", "TabAlign".
bool WriteFrameSettings(const std::filesystem::path& file, const FrameSettings& settings, std::string* error = nullptr);

}  // namespace torva::windows
