// What a row looks like on the canvas: the runs of text with their colours and fonts, the
// stamp column, tags and prefixes.

#include <gtest/gtest.h>

#include "display/categories.h"
#include "display/format_codes.h"
#include "scroller_fixture.h"

namespace torva::display {
namespace {

using Kind = testing::RecordingCanvas::Kind;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kMaroon{128, 0, 0};
constexpr Rgb kTeal{0, 128, 128};

struct DrawnRun {
  std::string text;
  Rgb fg, bg;
  std::uint8_t style = 0;
  FontRole role = FontRole::kNormal;
  friend bool operator==(const DrawnRun&, const DrawnRun&) = default;
};
void PrintTo(const DrawnRun& r, std::ostream* os) {
  *os << "{\"" << r.text << "\" fg " << int(r.fg.r) << "," << int(r.fg.g) << "," << int(r.fg.b) << " bg " << int(r.bg.r)
      << "," << int(r.bg.g) << "," << int(r.bg.b) << " style " << int(r.style) << " role " << int(r.role) << "}";
}

class PaintTest : public ScrollerTest {
 protected:
  // Tags on, so category 14 (Action, teal) shows a tag instead of its text prefix.
  PaintTest() {
    view.SetBounds(1000, 200);
    view.SetShowTags(true);
  }

  std::vector<DrawnRun> RunsOfRow(int row) {
    std::vector<DrawnRun> out;
    for (const auto& c : canvas.TextsAt(RowY(row))) out.push_back({c.text, c.fg, c.bg, c.font.style, c.font.role});
    return out;
  }
  std::vector<DrawnRun> PaintLine(std::string_view line, int mode = kShowColorCodes) {
    ColorScheme s = ColorScheme::Default();
    s.category[kAction] = MakeColor(0, 128, 128);
    s.color_mode = mode;
    view.SetColorScheme(s);
    view.Clear();
    view.AddLine(line);
    Repaint();
    return RunsOfRow(0);
  }
};

TEST_F(PaintTest, EveryFormattingCode) {
  const Rgb bold = ResolveColor(AttributeAt(kAttrBold).default_color);
  const Rgb italics = ResolveColor(AttributeAt(kAttrItalics).default_color);
  const Rgb under = ResolveColor(AttributeAt(kAttrUnderlined).default_color);
  const Rgb hilite = ResolveColor(AttributeAt(kAttrHilite).default_color);
  const Rgb bubble = ResolveColor(AttributeAt(kAttrBubble).default_color);
  const Rgb link = ResolveColor(AttributeAt(kAttrHtmlLink).default_color);
  struct Case {
    std::string line;
    std::vector<DrawnRun> runs;
  } cases[] = {
      // Colour with one and two digits, a background, the bare code and numbers past 15.
      {"\x0e"
       "a\x03"
       "4,12b\x03"
       "5c\x03"
       "d\x03"
       "20e",
       {{"a", kTeal, kWhite}, {"b", kRed, kBlue}, {"c", kMaroon, kBlue}, {"d", kBlack, kWhite}, {"e", kRed, kWhite}}},
      // A lone comma resets the foreground only; an empty part keeps the default.
      {"\x0e\x03"
       "4,12a\x03,b\x03"
       ",12c\x03"
       "9,d",
       {{"a", kRed, kBlue}, {"b", kBlack, kBlue}, {"c", kBlack, kBlue}, {"d", {0, 255, 0}, kWhite}}},
      // Toggles: on sets the attribute colour and style, off restores colour and style.
      {"\x0e\x02"
       "b\x02n",
       {{"b", bold, kWhite, kStyleBold}, {"n", kTeal, kWhite}}},
      {"\x0e\x16"
       "i\x16\x1f"
       "u\x1f\x1e"
       "q\x1e"
       "z",
       {{"i", italics, kWhite, kStyleItalic},
        {"u", under, kWhite, kStyleUnderline},
        {"q", bubble, kWhite},
        {"z", kTeal, kWhite}}},
      // Link marks (callers' own link codes are dropped; marking adds them).
      {"\x0e"
       "www.x \x06y\x06",
       {{"www.x", link, kWhite, kStyleUnderline}, {" y", kTeal, kWhite}}},
      // Highlight, and the bytes that act as highlight (21 is one inside text).
      {"\x0e\x05"
       "h\x05\x01"
       "x\x01\x15"
       "y\x15",
       {{"h", hilite, kWhite}, {"x", hilite, kWhite}, {"y", hilite, kWhite}}},
      // End of run splits text without changing anything.
      {"\x0e"
       "ab\x04"
       "cd",
       {{"ab", kTeal, kWhite}, {"cd", kTeal, kWhite}}},
      // Faces: fixed pitch and symbol in the Normal Text colour.
      {"\x0e\x11"
       "f\x11\x12"
       "s\x12",
       {{"f", kBlack, kWhite, 0, FontRole::kFixedPitch}, {"s", kBlack, kWhite, 0, FontRole::kSymbol}}},
      // The bare colour code under highlight keeps the highlight colour.
      {"\x0e\x05\x03"
       "4a\x03"
       "b",
       {{"a", kRed, kWhite}, {"b", hilite, kWhite}}},
      // A line without a category byte starts in the Normal Text colour.
      {"plain", {{"plain", kBlack, kWhite}}},
  };
  for (const auto& c : cases) EXPECT_EQ(PaintLine(c.line), c.runs) << c.line;
}

TEST_F(PaintTest, ColourModes) {
  const std::string line =
      "\x0e\x03"
      "4,12a\x03"
      "9b\x03,c\x03"
      "7,7d";
  EXPECT_EQ(PaintLine(line, kIgnoreColorNumbers),
            (std::vector<DrawnRun>{
                {"a", kTeal, kWhite}, {"b", kTeal, kWhite}, {"c", kBlack, kWhite}, {"d", kBlack, kWhite}}));
  EXPECT_EQ(PaintLine(line, kIgnoreBackground),
            (std::vector<DrawnRun>{
                {"a", kRed, kWhite}, {"b", {0, 255, 0}, kWhite}, {"c", kBlack, kWhite}, {"d", {128, 128, 0}, kWhite}}));
  EXPECT_EQ(PaintLine(line, kEqualColorsToDefault),
            (std::vector<DrawnRun>{
                {"a", kRed, kBlue}, {"b", {0, 255, 0}, kBlue}, {"c", kBlack, kBlue}, {"d", kBlack, kWhite}}));
}

TEST_F(PaintTest, ContinuationRowsKeepTheFormattingOfTheirLine) {
  view.SetBounds(128, 200);
  view.AddLine(
      "\x14\x02"
      "0123456789abcdefghijklmnop");  // bold over two rows
  ASSERT_EQ(view.TextCount(), 2);
  // Paint only the second row: its state still comes from the first.
  canvas.calls.clear();
  view.Paint(canvas, Rect{0, RowY(1), 100, RowY(1) + kLh});
  const auto runs = RunsOfRow(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].style, kStyleBold);
  EXPECT_TRUE(RunsOfRow(0).empty());
}

TEST_F(PaintTest, StampColumnTagsAndPrefixes) {
  view.SetShowTags(false);
  view.AddLine(
      "\x02"
      "joined");
  view.AddLine(
      "\x14"
      "normal");
  view.SetUseTimeStamps(true);
  Repaint();
  const int w = 5 * kCw + 9;  // stamp column: width of "00:00" + 9
  const auto lines = canvas.Of(Kind::kVLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].x, w);
  auto row0 = canvas.TextsAt(RowY(0));
  ASSERT_EQ(row0.size(), 3u);
  EXPECT_EQ(row0[0].text, "12:34");
  EXPECT_EQ(row0[0].x, 4);
  EXPECT_EQ(row0[1].text, "***");  // tags off: the Join prefix
  EXPECT_EQ(row0[1].x, w + 5);
  EXPECT_EQ(row0[1].fg, ResolveColor(CategoryAt(kJoin).default_color));
  EXPECT_EQ(row0[2].x, w + 5 + 3 * kCw);

  view.SetShowTags(true);
  Repaint();
  const auto tags = canvas.Of(Kind::kTag);
  ASSERT_EQ(tags.size(), 1u);  // Normal Text has none
  EXPECT_EQ(tags[0].x, w + 5);
  EXPECT_EQ(tags[0].y, RowY(0) + kLh / 2 - 5);
  EXPECT_EQ(tags[0].label, kTagJoin);
  EXPECT_EQ(tags[0].style, CategoryAt(kJoin).default_tag_style);
  row0 = canvas.TextsAt(RowY(0));
  ASSERT_EQ(row0.size(), 2u);
  EXPECT_EQ(row0[1].text, "joined");
  EXPECT_EQ(row0[1].x, w + 5 + 40);
  EXPECT_EQ(canvas.TextsAt(RowY(1))[1].x, w + 5);  // category 20 takes no tag room
}

TEST(FormatCodes, StripCodesKeepsEndOfRunAndOtherControls) {
  EXPECT_EQ(StripCodes("\x02"
                       "b\x03"
                       "4,12c\x03"
                       "5d\x03,e\x05\x06\x11\x12\x16\x1e\x1f"
                       "f\x04g\x01"),
            "bcde"
            "f\x04g\x01");
  EXPECT_EQ(StripCodes("\x03"
                       "123"),
            "3");  // at most two digits
}

TEST(FormatCodes, AttributeToCode) {
  const int codes[] = {0, 2, 22, 31, 5, 30, 6, 3, 4, 0};
  for (int a = 0; a <= 9; ++a) EXPECT_EQ(AttributeToCode(a), codes[a]) << a;
}

}  // namespace
}  // namespace torva::display

namespace torva::display {
namespace {

TEST(FormatCodes, CurrentStampIsByte22AndHoursColonMinutes) {
  const std::string s = CurrentStamp();
  ASSERT_EQ(s.size(), kStampLength);
  EXPECT_EQ(s[0], code::kStamp);
  EXPECT_EQ(s[3], ':');
  for (int i : {1, 2, 4, 5}) EXPECT_TRUE(s[i] >= '0' && s[i] <= '9') << s;
  EXPECT_LE(std::stoi(s.substr(1, 2)), 23);
  EXPECT_LE(std::stoi(s.substr(4, 2)), 59);
}

}  // namespace
}  // namespace torva::display
