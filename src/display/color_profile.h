#pragma once
// A connection's colour scheme in its profile: section "Color" holds the background
// ("bkg"), the 20 category colours, the 6 attribute colours and the colour mode
// ("ColorIgnore"); section "Glyphs" the tag styles of categories 1 to 19. Every value is
// a signed decimal integer (colours as 0x00BBGGRR or the high-bit system form). Also the
// link prefix table of the utility settings.

#include <string_view>

#include "config/ini_document.h"
#include "config/ini_file.h"
#include "display/color_scheme.h"
#include "display/link_prefixes.h"

namespace torva::display {

inline constexpr std::string_view kColorSection = "Color";
inline constexpr std::string_view kGlyphSection = "Glyphs";
inline constexpr std::string_view kBackgroundKey = "bkg";
inline constexpr std::string_view kColorModeKey = "ColorIgnore";
inline constexpr std::string_view kColorTableError = "Unable to initialize color table";

// Each key read with its default; a value that is not a number reads as its default, a
// colour mode outside 0..3 as 0, a tag style outside 0..7 as the category's default.
ColorScheme ReadColorScheme(const config::IniDocument& profile);
// Writes all 47 keys.
bool WriteColorScheme(config::IniDocument& profile, const ColorScheme& scheme);

bool LoadColorScheme(config::IniFile& profile, ColorScheme& scheme);
bool SaveColorScheme(config::IniFile& profile, const ColorScheme& scheme);

// What a new server window does: load, then save at once so the file holds the whole
// table. On failure `scheme` is the default scheme and the result false (the caller shows
// kColorTableError).
bool InitColorScheme(config::IniFile& profile, ColorScheme& scheme);

// The link prefix table of section "HyperText" ("TagCount", "Tag1".."TagN"); the default
// entries when the section has none.
LinkPrefixTable ReadLinkPrefixes(const config::IniDocument& settings);

}  // namespace torva::display
