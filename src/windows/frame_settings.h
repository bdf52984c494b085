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
  bool ToolbarStyle = true;
  bool TabBlink = true;
  int TabOption = 0;
  int TabStyle = 0;
  int TabAlign = 2;  // 1 tabs above the windows, 2 below; anything else reads as 2
  bool WindowTabs = true;
  bool hintbar = true;  // status bar shown
  bool ToolTips = true;
  int toolbarprefs = 2;
  bool ShowToolbar = true;  // switched for the run (menu, /SET TOOLBAR); not stored
  // The desk behind the windows: a colour (0x00BBGGRR; none: the frame's own) and a
  // picture file with its layout.
  std::optional<std::int32_t> deskcolor;
  int wplayout = 1;
  std::string Bitmap = "default";
  bool operator==(const FrameSettings&) const = default;
};

std::filesystem::path MainSettingsPath(const platform::DataDir& data_dir);
FrameSettings ReadFrameSettings(const std::filesystem::path& file);
// Writes "toolbarorient", "ToolbarStyle", "TabBlink", "TabOption", "TabStyle", "TabAlign".
bool WriteFrameSettings(const std::filesystem::path& file, const FrameSettings& settings, std::string* error = nullptr);

}  // namespace torva::windows
