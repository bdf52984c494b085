/*
 * Reads and writes the frame's settings in section "General" of the main settings file. Reading
 * starts from FrameSettings' defaults and passes each one as the fallback, so a missing key keeps
 * its default. Writing stores only the tab and toolbar fields.
 */
#include "windows/frame_settings.h"

#include "config/ini_file.h"

namespace torva::windows {

namespace {
constexpr std::string_view kGeneral = "General";
}

std::filesystem::path MainSettingsPath(const platform::DataDir& data_dir) { return data_dir.File("vizerazo.ini"); }

FrameSettings ReadFrameSettings(const std::filesystem::path& file) {
  const auto ini = config::IniFile::Open(file);
  FrameSettings s;
  s.toolbarorient = ini->ReadInteger(kGeneral, "toolbarorient", s.toolbarorient);
  s.toolbar_style = ini->ReadBool(kGeneral, "ToolbarStyle", s.toolbar_style);
  s.tab_blink = ini->ReadBool(kGeneral, "TabBlink", s.tab_blink);
  s.tab_option = ini->ReadInteger(kGeneral, "TabOption", s.tab_option);
  s.tab_style = ini->ReadInteger(kGeneral, "TabStyle", s.tab_style);
  s.tab_align = ini->ReadInteger(kGeneral, "TabAlign", s.tab_align);
  // Any other stored value, such as 0 or 3, becomes 2 (tabs below).
  if (s.tab_align != 1 && s.tab_align != 2) s.tab_align = 2;
  s.window_tabs = ini->ReadBool(kGeneral, "WindowTabs", s.window_tabs);
  s.hintbar = ini->ReadBool(kGeneral, "hintbar", s.hintbar);
  s.tool_tips = ini->ReadBool(kGeneral, "ToolTips", s.tool_tips);
  s.toolbarprefs = ini->ReadInteger(kGeneral, "toolbarprefs", s.toolbarprefs);
  // Read only when the key is present, so an absent key leaves deskcolor empty and the frame keeps
  // its own colour instead of taking 0 as a colour.
  if (ini->KeyExists(kGeneral, "deskcolor")) s.deskcolor = ini->ReadInteger(kGeneral, "deskcolor", 0);
  s.wplayout = ini->ReadInteger(kGeneral, "wplayout", s.wplayout);
  s.bitmap = ini->ReadString(kGeneral, "Bitmap", s.bitmap);
  return s;
}

bool WriteFrameSettings(const std::filesystem::path& file, const FrameSettings& s, std::string* error) {
  const auto ini = config::IniFile::Open(file);
  using config::BoolStyle;
  // The && chain stops at the first failed write, so the keys after it are not written, and
  // last_error then describes that failure.
  const bool ok = ini->WriteInteger(kGeneral, "toolbarorient", s.toolbarorient) &&
                  ini->WriteBool(kGeneral, "ToolbarStyle", s.toolbar_style, BoolStyle::kOneZero) &&
                  ini->WriteBool(kGeneral, "TabBlink", s.tab_blink, BoolStyle::kOneZero) &&
                  ini->WriteInteger(kGeneral, "TabOption", s.tab_option) &&
                  ini->WriteInteger(kGeneral, "TabStyle", s.tab_style) &&
                  ini->WriteInteger(kGeneral, "TabAlign", s.tab_align);
  if (!ok && error) *error = ini->last_error();
  return ok;
}

}  // namespace torva::windows
