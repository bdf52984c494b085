/*
 * Tests how a colour scheme is saved to and read from a profile, how the colour setup model turns
 * grid picks into scheme entries, what the preview lines hold, how link prefix entries are parsed,
 * and how font settings text becomes the view's base font. The profile tests write a file in a
 * temporary directory and check it through a snapshot. ReadColorScheme and ReadLinkPrefixes read a
 * parsed document that has no file behind it.
 */
#include <gtest/gtest.h>

#include "config/ini_document.h"
#include "config/ini_file.h"
#include "display/color_profile.h"
#include "display/color_setup.h"
#include "display/link_prefixes.h"
#include "scroller_fixture.h"
#include "support/temp_dir.h"

namespace torva::display {
namespace {

TEST(ColorProfile, EmptyProfileGetsTheDefaultsAndEveryKey) {
  testing::TempDir dir;
  auto profile = config::IniFile::Open(dir.file("net.ini"));
  ColorScheme s;
  // A colour mode that is not the default is set first, so the equality below shows that
  // InitColorScheme overwrote the whole scheme.
  s.color_mode = 3;
  ASSERT_TRUE(InitColorScheme(*profile, s));
  EXPECT_EQ(s, ColorScheme::Default());
  const auto doc = profile->Snapshot();
  // An empty profile gets every key written: 28 under Color and 19 under Glyphs, with no Glyphs
  // key for Normal.
  EXPECT_EQ(doc->Keys("Color").size(), 28u);
  EXPECT_EQ(doc->Keys("Glyphs").size(), 19u);
  EXPECT_EQ(doc->ReadString("Color", "bkg"), "-16777211");  // the system window colour
  EXPECT_EQ(doc->ReadString("Color", "Kick"), "255");
  EXPECT_EQ(doc->ReadString("Color", "Notice"), "128");
  EXPECT_EQ(doc->ReadString("Color", "HTML Link"), "32768");
  EXPECT_EQ(doc->ReadString("Glyphs", "ServNotice"), "3");
  EXPECT_FALSE(doc->KeyExists("Glyphs", "Normal"));
}

TEST(ColorProfile, RoundTripAndBadValues) {
  testing::TempDir dir;
  auto profile = config::IniFile::Open(dir.file("net.ini"));
  ColorScheme s = ColorScheme::Default();
  s.background = MakeColor(1, 2, 3);
  s.category[kPrivateMsg] = MakeColor(10, 20, 30);
  s.tag_style[kKick] = 5;
  s.attribute[kAttrBubble] = MakeColor(4, 5, 6);
  s.color_mode = kIgnoreBackground;
  ASSERT_TRUE(SaveColorScheme(*profile, s));
  ColorScheme back;
  ASSERT_TRUE(LoadColorScheme(*profile, back));
  EXPECT_EQ(back, s);

  // Each bad value falls back on its own. ColorIgnore=7 is out of range, so the mode becomes 0.
  // "green" is not a number, so Join keeps its default. Kick=9 and Part=-1 are outside the tag
  // styles, so they get their defaults, while Note=6 is kept. bkg=255 reads as MakeColor(255, 0,
  // 0).
  const auto doc = config::IniDocument::Parse(
      "[Color]\r\nColorIgnore=7\r\nJoin=green\r\nbkg=255\r\n[Glyphs]\r\nKick=9\r\nPart=-1\r\nNote=6\r\n");
  const ColorScheme r = ReadColorScheme(doc);
  EXPECT_EQ(r.color_mode, 0);
  EXPECT_EQ(r.category[kJoin], CategoryAt(kJoin).default_color);  // not a number
  EXPECT_EQ(r.background, MakeColor(255, 0, 0));
  EXPECT_EQ(r.tag_style[kKick], CategoryAt(kKick).default_tag_style);  // off the image
  EXPECT_EQ(r.tag_style[kPart], CategoryAt(kPart).default_tag_style);
  EXPECT_EQ(r.tag_style[kNote], 6);
  EXPECT_EQ(ReadColorScheme(config::IniDocument::Parse("[Color]\r\nColorIgnore=-1\r\n")).color_mode, 0);
}

TEST(ColorProfile, UnwritableProfileFallsBackToDefaults) {
  testing::TempDir dir;
  // The directory does not exist, so the write fails. InitColorScheme returns false but still
  // resets the scheme to the defaults.
  auto profile = config::IniFile::Open(dir.file("missing-dir/net.ini"));
  ColorScheme s;
  s.color_mode = 2;
  EXPECT_FALSE(InitColorScheme(*profile, s));
  EXPECT_EQ(s, ColorScheme::Default());
}

TEST(ColorSetup, PickingColoursSetsEntriesAndTagFamilies) {
  ColorSetupModel m(ColorScheme::Default());
  EXPECT_EQ(ColorSetupModel::EntryName(0), "BackGround Color");
  EXPECT_EQ(ColorSetupModel::EntryName(6), "Kick");
  EXPECT_EQ(ColorSetupModel::EntryName(26), "HTML Link");

  // Kick's default colour is grid cell 9. Picking cell 13 changes the colour and also sets the
  // category's tag style to 5.
  m.SelectEntry(kKick);
  EXPECT_EQ(m.GridMark(), 9);  // red
  m.PickGridColor(13);         // fuchsia
  EXPECT_EQ(m.Scheme().category[kKick], MakeColor(255, 0, 255));
  EXPECT_EQ(m.Scheme().tag_style[kKick], 5);

  // A copy is taken so that the check below proves only Normal Text's colour changed.
  ColorScheme before = m.Scheme();
  m.SelectEntry(kNormalText);
  m.PickGridColor(4);  // navy: no tag style changes
  before.category[kNormalText] = MakeColor(0, 0, 128);
  EXPECT_EQ(m.Scheme(), before);

  m.SelectEntry(0);
  EXPECT_EQ(m.GridMark(), -1);  // the system colour is none of the 16
  m.PickGridColor(15);
  EXPECT_EQ(m.Scheme().background, MakeColor(255, 255, 255));
  // Attribute entries follow the categories, so the Hilite attribute is at kCategoryCount +
  // kAttrHilite.
  m.SelectEntry(kCategoryCount + kAttrHilite);
  m.PickGridColor(11);
  EXPECT_EQ(m.Scheme().attribute[kAttrHilite], MakeColor(255, 255, 0));
  // Out-of-range modes become 0, and valid ones such as 3 are kept.
  m.SetColorMode(7);
  EXPECT_EQ(m.Scheme().color_mode, 0);
  m.SetColorMode(3);
  EXPECT_EQ(m.Scheme().color_mode, 3);
}

class PreviewTest : public ScrollerTest {};

TEST_F(PreviewTest, PreviewLinesShowEveryCategoryAttributeAndALink) {
  view.SetBounds(1000, 400);
  view.SetMaxLines(64);
  const auto lines = ColorSetupModel::PreviewLines();
  ASSERT_EQ(lines.size(), 26u);
  // Each preview line starts with its entry's code byte. Attribute lines put the attribute code
  // after the category byte 20.
  EXPECT_EQ(lines[5],
            "\x06"
            "This is Kick text.");
  EXPECT_EQ(lines[21],
            "\x14\x16"
            "This is Italics text.");
  for (const auto& l : lines) view.AddLine(l);
  EXPECT_EQ(view.TextCount(), 26);
  // The last line's URL comes back wrapped in byte 6 on both sides, so adding it marked it as a
  // link.
  EXPECT_NE(Row(25).find("\x06http://www.example.com/\x06"), std::string::npos);
}

TEST(LinkPrefixes, ParsesEntriesAndFallsBackToDefaults) {
  // The first word is the prefix, and the rest is split on '|' and trimmed. Empty parts and the
  // part starting with ';' are dropped.
  const LinkPrefix p = LinkPrefixTable::ParseEntry("gopher:// /a $urlhost | ;note|  /b  |");
  EXPECT_EQ(p.prefix, "gopher://");
  EXPECT_EQ(p.commands, (std::vector<std::string>{"/a $urlhost", "/b"}));
  EXPECT_TRUE(LinkPrefixTable::ParseEntry("news:").commands.empty());

  // TagCount=0 gives the ten default prefixes.
  const LinkPrefixTable defaults = ReadLinkPrefixes(config::IniDocument::Parse("[HyperText]\r\nTagCount=0\r\n"));
  ASSERT_EQ(defaults.Entries().size(), 10u);
  EXPECT_EQ(defaults.Entries()[0].prefix, "http://");
  EXPECT_EQ(defaults.Entries()[6].commands, std::vector<std::string>{"/notice $urlhost !DCCSEND $urlfile"});
  EXPECT_EQ(defaults.Entries()[9].prefix, "#");

  const LinkPrefixTable own =
      ReadLinkPrefixes(config::IniDocument::Parse("[HyperText]\r\nTagCount=2\r\nTag1=news:,/x\r\nTag2=,/y\r\n"));
  ASSERT_EQ(own.Entries().size(), 2u);
  // Matching ignores case: "NEWS:abc" finds the "news:" entry.
  EXPECT_EQ(own.MatchWord("NEWS:abc")->commands, std::vector<std::string>{"/x"});
  EXPECT_EQ(own.MatchWord("anything"), nullptr);  // an empty prefix matches nothing
}

}  // namespace
}  // namespace torva::display

#include "display/font_setting.h"

TEST(FontSetting, SettingsTextBecomesTheViewsBaseFont) {
  using torva::config::ParseFontText;
  using torva::display::BaseFontOf;
  // The name "system" gives an empty face name. The four flag digits set bold and italic for
  // "1100", and underline alone for "0011".
  EXPECT_EQ(BaseFontOf(ParseFontText("system,9,0000")), (torva::display::BaseFont{"", 9, 0}));
  EXPECT_EQ(BaseFontOf(ParseFontText("Loma,12,1100")),
            (torva::display::BaseFont{"Loma", 12, torva::display::kStyleBold | torva::display::kStyleItalic}));
  EXPECT_EQ(BaseFontOf(ParseFontText("Courier New,10,0011")),
            (torva::display::BaseFont{"Courier New", 10, torva::display::kStyleUnderline}));
}
