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
  s.ToolbarStyle = ini->ReadBool(kGeneral, "ToolbarStyle", s.ToolbarStyle);
  s.TabBlink = ini->ReadBool(kGeneral, "TabBlink", s.TabBlink);
  s.TabOption = ini->ReadInteger(kGeneral, "TabOption", s.TabOption);
  s.TabStyle = ini->ReadInteger(kGeneral, "TabStyle", s.TabStyle);
  s.TabAlign = ini->ReadInteger(kGeneral, "TabAlign", s.TabAlign);
  if (s.TabAlign != 1 && s.TabAlign != 2) s.TabAlign = 2;
  s.WindowTabs = ini->ReadBool(kGeneral, "WindowTabs", s.WindowTabs);
  s.hintbar = ini->ReadBool(kGeneral, "hintbar", s.hintbar);
  s.ToolTips = ini->ReadBool(kGeneral, "ToolTips", s.ToolTips);
  s.toolbarprefs = ini->ReadInteger(kGeneral, "toolbarprefs", s.toolbarprefs);
  if (ini->KeyExists(kGeneral, "deskcolor")) s.deskcolor = ini->ReadInteger(kGeneral, "deskcolor", 0);
  s.wplayout = ini->ReadInteger(kGeneral, "wplayout", s.wplayout);
  s.Bitmap = ini->ReadString(kGeneral, "Bitmap", s.Bitmap);
  return s;
}

bool WriteFrameSettings(const std::filesystem::path& file, const FrameSettings& s, std::string* error) {
  const auto ini = config::IniFile::Open(file);
  using config::BoolStyle;
  const bool ok = ini->WriteInteger(kGeneral, "toolbarorient", s.toolbarorient) &&
                  ini->WriteBool(kGeneral, "ToolbarStyle", s.ToolbarStyle, BoolStyle::kOneZero) &&
                  ini->WriteBool(kGeneral, "TabBlink", s.TabBlink, BoolStyle::kOneZero) &&
                  ini->WriteInteger(kGeneral, "TabOption", s.TabOption) &&
                  ini->WriteInteger(kGeneral, "TabStyle", s.TabStyle) && ini->WriteInteger(kGeneral, "TabAlign", s.TabAlign);
  if (!ok && error) *error = ini->last_error();
  return ok;
}

}  // namespace torva::windows
