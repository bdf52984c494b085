/*
 * Reads and writes where conversation windows open, using two INI stores: the positions file in
 * the data directory, with a section per window name, and the connection profile, with a section
 * per kind name. PlaceForNewWindow gathers both for a new window, and RememberWindowPlace saves
 * the place on close; each opens its file itself.
 */
#include "windows/window_positions.h"

namespace torva::windows {

std::optional<WindowRect> ReadWindowPosition(config::IniFile& file, std::string_view window_name) {
  WindowRect r{file.ReadInteger(window_name, "x", 0), file.ReadInteger(window_name, "y", 0),
               file.ReadInteger(window_name, "w", 0), file.ReadInteger(window_name, "h", 0)};
  // The 0 defaults of a missing section fail this test too, so an absent window reads as nothing
  // stored.
  if (r.w <= 0 || r.h <= 0) return std::nullopt;
  return r;
}

bool WriteWindowPosition(config::IniFile& file, std::string_view window_name, const WindowRect& rect) {
  return file.Update([&](config::IniDocument& doc) {
    return doc.WriteInteger(window_name, "x", rect.x) && doc.WriteInteger(window_name, "y", rect.y) &&
           doc.WriteInteger(window_name, "w", rect.w) && doc.WriteInteger(window_name, "h", rect.h);
  });
}

std::optional<WindowSize> ReadDefaultSize(config::IniFile& profile, std::string_view kind_name) {
  WindowSize s{profile.ReadInteger(kind_name, "width", -1), profile.ReadInteger(kind_name, "height", -1)};
  // The -1 defaults stand for a missing key, so an explicit 0 still counts as a stored size.
  if (s.width < 0 || s.height < 0) return std::nullopt;
  return s;
}

bool WriteDefaultSize(config::IniFile& profile, std::string_view kind_name, const WindowSize& size) {
  return profile.Update([&](config::IniDocument& doc) {
    return doc.WriteInteger(kind_name, "width", size.width) && doc.WriteInteger(kind_name, "height", size.height);
  });
}

NewWindowPlace PlaceForNewWindow(WindowKind kind, std::string_view name, const std::filesystem::path& profile,
                                 const platform::DataDir& data_dir, bool program_active) {
  NewWindowPlace place;
  if (!profile.empty()) place.size = ReadDefaultSize(*config::IniFile::Open(profile), KindName(kind));
  const bool remembered =
      kind == WindowKind::kChannel || kind == WindowKind::kCollector || (kind == WindowKind::kQuery && program_active);
  if (remembered) place.rect = ReadWindowPosition(*config::IniFile::Open(data_dir.Resolve(kPositionsFileName)), name);
  return place;
}

bool RememberWindowPlace(WindowKind kind, std::string_view name, const WindowRect& rect,
                         const platform::DataDir& data_dir) {
  // Kinds that are not remembered report success without opening the file.
  if (kind != WindowKind::kChannel && kind != WindowKind::kQuery && kind != WindowKind::kCollector) return true;
  return WriteWindowPosition(*config::IniFile::Open(data_dir.Resolve(kPositionsFileName)), name, rect);
}

}  // namespace torva::windows
