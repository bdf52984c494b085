/*
 * Moves a ColorScheme between an INI document and memory, and reads the link prefix table.
 * ReadColorScheme starts from the default scheme and overrides each key it finds, while
 * WriteColorScheme writes every key back. Load and Save wrap these around a profile file's
 * snapshot and update. InitColorScheme runs load then save, so the profile ends up holding the
 * full table.
 */
#include "display/color_profile.h"

#include <string>

namespace torva::display {
namespace {

std::string_view AttributeKey(int n) { return AttributeAt(n).name; }

}  // namespace

ColorScheme ReadColorScheme(const config::IniDocument& doc) {
  ColorScheme s = ColorScheme::Default();
  s.background = doc.ReadInteger(kColorSection, kBackgroundKey, s.background);
  for (int n = 1; n <= kCategoryCount; ++n)
    s.category[n] = doc.ReadInteger(kColorSection, CategoryAt(n).key, s.category[n]);
  for (int n = 1; n <= kAttributeCount; ++n)
    s.attribute[n] = doc.ReadInteger(kColorSection, AttributeKey(n), s.attribute[n]);
  s.color_mode = doc.ReadInteger(kColorSection, kColorModeKey, kShowColorCodes);
  // The value is not limited when it is read, so an out-of-range mode such as 9 is pulled back to
  // kShowColorCodes here.
  if (s.color_mode < 0 || s.color_mode >= kColorModeCount) s.color_mode = kShowColorCodes;
  for (int n = 1; n <= kTaggedCategoryCount; ++n) {
    const int style = doc.ReadInteger(kGlyphSection, CategoryAt(n).key, s.tag_style[n]);
    // The style picks a row of the tag image: never index outside it.
    if (style >= 0 && style < kTagStyleCount) s.tag_style[n] = style;
  }
  return s;
}

bool WriteColorScheme(config::IniDocument& doc, const ColorScheme& s) {
  bool ok = doc.WriteInteger(kColorSection, kBackgroundKey, s.background);
  // With &= the remaining keys are still written after a failed write; the result is false if any
  // single write failed.
  for (int n = 1; n <= kCategoryCount; ++n) ok &= doc.WriteInteger(kColorSection, CategoryAt(n).key, s.category[n]);
  for (int n = 1; n <= kAttributeCount; ++n) ok &= doc.WriteInteger(kColorSection, AttributeKey(n), s.attribute[n]);
  ok &= doc.WriteInteger(kColorSection, kColorModeKey, s.color_mode);
  for (int n = 1; n <= kTaggedCategoryCount; ++n)
    ok &= doc.WriteInteger(kGlyphSection, CategoryAt(n).key, s.tag_style[n]);
  return ok;
}

bool LoadColorScheme(config::IniFile& profile, ColorScheme& scheme) {
  // Loading always reports success, so in InitColorScheme only the save step can fail.
  scheme = ReadColorScheme(*profile.Snapshot());
  return true;
}

bool SaveColorScheme(config::IniFile& profile, const ColorScheme& scheme) {
  return profile.Update([&](config::IniDocument& doc) { return WriteColorScheme(doc, scheme); });
}

bool InitColorScheme(config::IniFile& profile, ColorScheme& scheme) {
  if (LoadColorScheme(profile, scheme) && SaveColorScheme(profile, scheme)) return true;
  // Even after a successful load, a failed save leaves the default scheme rather than the loaded
  // one.
  scheme = ColorScheme::Default();
  return false;
}

LinkPrefixTable ReadLinkPrefixes(const config::IniDocument& settings) {
  const std::string count_key = std::string(kLinkPrefixKey) + "Count";
  LinkPrefixTable table;
  for (const auto& entry : settings.ReadList(kLinkPrefixSection, count_key, kLinkPrefixKey)) table.Add(entry);
  if (table.Empty()) return LinkPrefixTable::Defaults();
  return table;
}

}  // namespace torva::display
