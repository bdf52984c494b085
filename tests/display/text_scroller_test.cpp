#include "display/text_scroller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scroller_fixture.h"
#include "text/cp874.h"

using namespace torva::text::literals;

namespace torva::display {
namespace {

using Kind = testing::RecordingCanvas::Kind;

TEST_F(ScrollerTest, RowsCarryStampCategoryAndContinuationBytes) {
  EXPECT_EQ(view.AddLine("\x14"
                         "hello"),
            1);
  EXPECT_EQ(view.AddLine("no category"), 1);
  EXPECT_EQ(view.AddLine("\x14"
                         "0123456789abcdefXYZ"),
            2);
  EXPECT_EQ(view.AddLine(""), 1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"\x16"
                                              "12:34\x14hello",
                                              "\x16"
                                              "12:34no category",
                                              "\x16"
                                              "12:34\x14"
                                              "0123456789abcdef",
                                              "\x15XYZ",
                                              "\x16"
                                              "12:34"}));
}

TEST_F(ScrollerTest, RowCountStaysBelowTheBoundAndTrimsTheOldest) {
  for (int i = 0; i < 200; ++i) view.AddLine("\x14line " + std::to_string(i));
  EXPECT_EQ(view.TextCount(), 127);
  EXPECT_EQ(Bodies().front(), "line 73");
  EXPECT_EQ(view.VertScrollBar().range, 127 * kLh);
  EXPECT_EQ(view.VertScrollBar().position, view.MaxPosition());  // followed the end

  view.SetMaxLines(1024);
  view.Clear();
  for (int i = 0; i < 200; ++i) view.AddLine("\x14line " + std::to_string(i));
  view.SetMaxLines(128);
  EXPECT_EQ(view.TextCount(), 128);
  EXPECT_EQ(Bodies().front(), "line 72");

  view.SetMaxLines(10);
  EXPECT_EQ(view.MaxLines(), 64);
  view.SetMaxLines(5000);
  EXPECT_EQ(view.MaxLines(), 1024);
}

TEST_F(ScrollerTest, WrapsAtWordsAndInsideLongWords) {
  struct Case {
    std::string line;
    std::vector<std::string> bodies;
  } cases[] = {
      // Two short words and a long one: the long one moves whole.
      {"\x14"
       "aaaa bbbb cccccccccccccc",
       {"aaaa bbbb", " cccccccccccccc"}},
      // One word wider than the row is split between characters.
      {"\x14"
       "abcdefghijklmnopqrstuvwxyz0123456789ABCD",
       {"abcdefghijklmnop", "qrstuvwxyz012345", "6789ABCD"}},
      // Exactly 16 characters fit, 17 do not.
      {"\x14"
       "0123456789abcdef",
       {"0123456789abcdef"}},
      // Bold characters are wider: 14 fit.
      {"\x14\x02"
       "0123456789abcdef",
       {"\x02"
        "0123456789abcd",
        "ef"}},
      // A tagged category reserves 40 pixels more: 9 characters on the first row only.
      {"\x0f"
       "0123456789abcdef",
       {"012345678", "9abcdef"}},
  };
  for (const auto& c : cases) {
    view.Clear();
    view.AddLine(c.line);
    EXPECT_EQ(Bodies(), c.bodies) << c.line;
  }
}

TEST_F(ScrollerTest, ThaiLettersKeepTheirCombiningMarks) {
  // 20 letters each carrying a tone mark (and some a vowel above): 40+ bytes, 20 characters.
  const std::string thai = std::string("\x14") + std::string("ก่ที่น้ำกี้ก่ที่น้ำกี้ก่ที่น้ำกี้ก่ที่น้ำกี้ก่ที่"_cp874);
  view.AddLine(thai);
  ASSERT_GE(view.TextCount(), 2);
  std::string joined;
  for (const auto& b : Bodies()) {
    ASSERT_FALSE(b.empty());
    EXPECT_FALSE(text::IsThaiCombiningByte(static_cast<unsigned char>(b[0]))) << "row starts with a mark";
    EXPECT_LE(measure.TextWidth({}, b), 100);
    joined += b;
  }
  EXPECT_EQ(joined, thai.substr(1));
  EXPECT_EQ(measure.TextWidth({}, Bodies()[0]), 16 * kCw);
}

TEST_F(ScrollerTest, MarksLinksForEveryDefaultPrefix) {
  const char* words[] = {"http://a.example/x", "telnet://host", "ftp://host/f",    "mailto:me@host",  "irc://irc.host",
                         "fetch://host/f",     "dcc://host/f",  "www.example.org", "ftp.example.org", "#channel"};
  view.SetBounds(1000, 200);
  for (const char* w : words) {
    view.Clear();
    view.AddLine(std::string("\x14see ") + w + " now");
    EXPECT_EQ(Bodies()[0], std::string("see \x06") + w + "\x06 now") << w;
  }
}

TEST_F(ScrollerTest, LinkMarkingRules) {
  view.SetBounds(1000, 200);
  struct Case {
    std::string line, body;
  } cases[] = {
      {"\x13see http://a.b", "see http://a.b"},                        // Private Msg: never
      {"\x14http://a.b", "\x06http://a.b\x06"},                        // right after the category
      {"\x14xhttp://a.b http://c.d", "xhttp://a.b http://c.d"},        // first hit does not count
      {"\x14http://a http://b", "\x06http://a\x06 \x06http://b\x06"},  // every counted hit
      {"\x14see http://www.a.b", "see \x06http://www.a.b\x06"},        // www. inside is not a word start
      {"\x14see WWW.a.b", "see WWW.a.b"},                              // marking is case-sensitive
      {"\x14old \x06mark\x06 here", "old mark here"},                  // stray link codes removed
      {"hello http://a.b", "hello http://a.b"},                        // no category: a letter ends marking
  };
  for (const auto& c : cases) {
    view.Clear();
    view.AddLine(c.line);
    EXPECT_EQ(Bodies()[0], c.body) << c.line;
  }
}

TEST_F(ScrollerTest, SelectionAcrossWrappedRowsCopiesOneLinePerRow) {
  view.AddLine(
      "\x14"
      "first line");
  view.AddLine(
      "\x14\x02"
      "0123456789 abcdefghij klmnop");  // bold from the start
  ASSERT_EQ(view.TextCount(), 3);
  // Press on "line" (row 0, character 7), drag to row 2 character 3.
  view.MouseDown(4 + 6 * kCw + 2, RowY(0) + 3);
  view.MouseMove(4 + 2 * kCw + 3, RowY(2) + 3);
  EXPECT_EQ(view.Selection(), (TextSelection{0, 2, 7, 3}));
  EXPECT_EQ(view.Cursor(), CursorShape::kIBeam);
  Repaint();
  const auto inv = canvas.Of(Kind::kInvert);
  ASSERT_EQ(inv.size(), 3u);
  EXPECT_EQ(inv[0].rect, (Rect{4 + 6 * kCw, RowY(0), 4 + 10 * kCw, RowY(0) + kLh}));
  EXPECT_EQ(inv[2].rect, (Rect{4, RowY(2), 4 + 3 * testing::RecordingCanvas::kBoldCharWidth, RowY(2) + kLh}));
  view.MouseUp(4 + 2 * kCw + 3, RowY(2) + 3, 0);
  ASSERT_EQ(host.clipboard.size(), 1u);
  EXPECT_EQ(host.clipboard[0],
            "line\r\n\x02"
            "0123456789 abc\r\ndef");
  EXPECT_FALSE(view.Selection().Active());
}

// Copied text leaves highlight and link marks out, but keeps one where leaving it out
// would make a shown digit or comma part of the colour code before it.
TEST_F(ScrollerTest, CopiedTextShowsWhatTheRowShows) {
  struct Case {
    std::string body, copied, shown;
  } cases[] = {
      {"x\x03\x05,5y", "x\x03\x05,5y", "x,5y"},
      {"x\x03"
       "4\x05"
       "5y",
       "x\x03"
       "4\x05"
       "5y",
       "x5y"},
      {"x\x03"
       "1,\x05"
       "2y",
       "x\x03"
       "1,\x05"
       "2y",
       "x2y"},
      {"x\x03"
       "12\x05"
       "3y",
       "x\x03"
       "123y",
       "x3y"},  // two digits already: the mark goes
      {"x\x05y\x06z", "xyz", "xyz"},
  };
  for (const auto& c : cases) {
    view.Clear();
    view.AddLine("\x14" + c.body);
    view.MouseDown(1, RowY(0) + 2);
    view.MouseMove(view.Width(), RowY(0) + 2);
    const std::string copied = view.SelectionText();
    view.MouseUp(view.Width(), RowY(0) + 2, kModCtrl);
    EXPECT_EQ(copied, c.copied) << c.body;
    std::string shown;
    for (char ch : StripCodes(copied))
      if (!IsCodeByte(ch)) shown += ch;
    EXPECT_EQ(shown, c.shown) << c.body;
  }
}

TEST_F(ScrollerTest, PlainClickLeavesTheClipboardAloneAndCtrlNeverCopies) {
  view.AddLine(
      "\x14"
      "some words here");
  view.MouseDown(10, RowY(0) + 2);
  view.MouseUp(10, RowY(0) + 2, 0);
  EXPECT_TRUE(host.clipboard.empty());

  view.MouseDown(10, RowY(0) + 2);
  view.MouseMove(40, RowY(0) + 2);
  view.MouseUp(40, RowY(0) + 2, kModCtrl);
  EXPECT_TRUE(host.clipboard.empty());
}

TEST_F(ScrollerTest, HitTestingFindsCharactersAndWords) {
  view.AddLine(
      "\x14"
      "alpha \x02"
      "beta\x02 gamma");
  EXPECT_EQ(view.CharIndexAt(0, 0), 1);
  EXPECT_EQ(view.CharIndexAt(4 + 2 * kCw + 1, 0), 3);
  EXPECT_EQ(view.WordAt(4 + 1, RowY(0) + 1), "alpha");
  EXPECT_EQ(view.WordAt(4 + 7 * kCw + 1, RowY(0) + 1), "beta");  // codes stripped
  EXPECT_EQ(view.WordAt(4 + 5 * kCw + 1, RowY(0) + 1), "");      // on the space
  EXPECT_EQ(view.WordAt(4 + 40 * kCw, RowY(0) + 1), "");         // past the end
  EXPECT_EQ(view.WordAt(5, RowY(5)), "");                        // below the rows
  EXPECT_EQ(view.WordAt(5, -100), "");                           // above the first row

  // With tags off the category's prefix stands in front of the text and is hit-tested.
  view.Clear();
  view.AddLine(
      "\x14"
      "x");
  view.AddLine(
      "\x0f"
      "oops");
  EXPECT_EQ(view.WordAt(4 + 1, RowY(1) + 1), ">>>oops");
}

TEST_F(ScrollerTest, LinkClickRaisesTheEventWithTheCommands) {
  view.SetBounds(1000, 200);
  view.AddLine("\x14go www.example.org now");
  std::string got_url;
  std::vector<std::string> got_commands;
  int events = 0;
  view.OnURLClick = [&](TextScroller&, std::string& url, const std::vector<std::string>* cmds) {
    ++events;
    got_url = url;
    if (cmds) got_commands = *cmds;
  };
  const int x = 4 + 5 * kCw;  // inside the link
  view.MouseMove(x, RowY(0) + 2);
  EXPECT_EQ(view.Cursor(), CursorShape::kHand);
  view.MouseDown(x, RowY(0) + 2);
  view.MouseUp(x, RowY(0) + 2, kModCtrl);  // Ctrl: no link
  EXPECT_EQ(events, 0);
  view.MouseMove(x, RowY(0) + 2);
  view.MouseDown(x, RowY(0) + 2);
  view.MouseUp(x, RowY(0) + 2, 0);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(got_url, "www.example.org");
  EXPECT_EQ(got_commands, std::vector<std::string>{"/execute $urlclicked"});
  EXPECT_TRUE(host.clipboard.empty());

  // The hover test ignores case although marking did not.
  view.Clear();
  view.AddLine("\x14go WWW.EXAMPLE.ORG now");
  view.MouseMove(x, RowY(0) + 2);
  EXPECT_EQ(view.Cursor(), CursorShape::kHand);
  view.MouseMove(4 + 1, RowY(0) + 2);
  EXPECT_EQ(view.Cursor(), CursorShape::kArrow);
}

TEST_F(ScrollerTest, RewrapKeepsStampsAndFollowsTheWidth) {
  view.AddLine(
      "\x14"
      "aaaa bbbb cccc dddd eeee ffff");
  stamp =
      "\x16"
      "23:59";
  view.AddLine(
      "\x14"
      "short");
  ASSERT_EQ(view.TextCount(), 3);

  view.SetBounds(90, 100);  // too narrow: nothing changes
  view.Rewrap();
  EXPECT_EQ(view.TextCount(), 3);

  view.SetBounds(400, 100);
  view.Rewrap();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"\x16"
                                              "12:34\x14"
                                              "aaaa bbbb cccc dddd eeee ffff",
                                              "\x16"
                                              "23:59\x14short"}));
  view.SetBounds(128, 100);
  view.Rewrap();
  EXPECT_EQ(view.TextCount(), 3);
  EXPECT_EQ(Row(0).substr(0, 6),
            "\x16"
            "12:34");
}

TEST_F(ScrollerTest, LinesAddedWithoutRealWidthWrapToTheLastWidthAndRewrapWhenShown) {
  view.SetBounds(0, 0);  // minimized
  view.AddLine(
      "\x14"
      "0123456789abcdef0123");
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"0123456789abcdef", "0123"}));
  view.SetBounds(400, 100);  // shown again: re-wrapped to the real width
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"0123456789abcdef0123"}));

  view.SetVisible(false);
  view.SetBounds(90, 100);
  view.AddLine(
      "\x14"
      "0123456789abcdef0123456789");
  EXPECT_EQ(view.TextCount(), 2);  // wrapped to 400, not to 90
}

// A resize wraps the stored lines again only when asked (the window waits until the
// resize settles), and keeps the view where it was: at the end when it was at the end,
// else on the same text.
TEST_F(ScrollerTest, RewrapInPlaceKeepsTheViewOnItsText) {
  struct Case {
    const char* name;
    int width;
    bool scrolled_back;
  };
  const Case cases[] = {
      {"narrower, at the end", 104, false},
      {"wider, at the end", 400, false},
      {"narrower, scrolled back", 104, true},
      {"wider, scrolled back", 400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.Clear();
    view.SetBounds(128, 10 * kLh + 4);
    // Lines of three rows at width 128; line 7's second row is the anchor.
    for (int i = 0; i < 20; ++i)
      view.AddLine(std::string("\x14") + "L" + std::to_string(i / 10) + std::to_string(i % 10) +
                   " aaaa bbbb cccc dddd eeee ffff gggg");
    int anchor = -1;
    for (int r = 0; r < view.TextCount() && anchor < 0; ++r)
      if (view.Text(r).find("L07") != std::string_view::npos) anchor = r + 1;
    ASSERT_GE(anchor, 0);
    const std::string anchor_text(view.Text(anchor).substr(1, 4));  // the row's first word
    if (c.scrolled_back) view.SetScrollPosition(anchor * kLh + 3);
    EXPECT_FALSE(view.NeedsRewrap());
    view.SetBounds(c.width, 10 * kLh + 4);
    EXPECT_TRUE(view.NeedsRewrap());
    EXPECT_EQ(Row(0).find("aaaa bbbb cccc dddd eeee"), std::string::npos) << "not re-wrapped before it is asked";
    view.RewrapInPlace();
    EXPECT_FALSE(view.NeedsRewrap());
    const int pos = view.VertScrollBar().position;
    if (!c.scrolled_back) {
      EXPECT_EQ(pos, view.MaxPosition());
      continue;
    }
    // The top row now holds the anchor's text, at the same pixel offset into the row.
    EXPECT_EQ(pos % kLh, 3);
    const std::string top(view.Text(pos / kLh));
    EXPECT_NE(top.find(anchor_text), std::string::npos) << top;
  }
}

// A view at its end stays at its end when its height changes, and goes on following.
TEST_F(ScrollerTest, AViewAtItsEndFollowsThroughAResize) {
  for (int i = 0; i < 30; ++i) view.AddLine("\x14line " + std::to_string(i));
  ASSERT_EQ(view.VertScrollBar().position, view.MaxPosition());
  view.SetBounds(128, 5 * kLh + 4);
  EXPECT_EQ(view.VertScrollBar().position, view.MaxPosition());
  view.AddLine("\x14one more");
  EXPECT_EQ(view.VertScrollBar().position, view.MaxPosition());
  view.SetBounds(128, 12 * kLh + 4);
  view.AddLine(
      "\x14"
      "and another");
  EXPECT_EQ(view.VertScrollBar().position, view.MaxPosition());
}

TEST_F(ScrollerTest, ScrollPositionStaysInRange) {
  TextScroller empty(measure, &host);
  empty.SetTextFont(BaseFont{"Test", 9, 0});  // empty view: would be minus one line
  EXPECT_EQ(empty.VertScrollBar().position, 0);
  canvas.calls.clear();
  empty.PaintAll(canvas);
  EXPECT_TRUE(canvas.Of(Kind::kText).empty());

  for (int i = 0; i < 30; ++i) view.AddLine("\x14line " + std::to_string(i));
  view.SetScrollPosition(100000);
  EXPECT_EQ(view.VertScrollBar().position, 30 * kLh - view.ClientHeight());
  view.SetScrollPosition(-5);
  EXPECT_EQ(view.VertScrollBar().position, 0);
  // Scrolled back, new lines keep the visible text in place.
  view.AddLine("\x14more");
  EXPECT_EQ(view.VertScrollBar().position, 0);
  view.SetTextFont(BaseFont{"Test", 12, 0});
  EXPECT_EQ(view.VertScrollBar().position, view.MaxPosition());
  view.SetMaxLines(64);
  view.SetBounds(128, 10000);  // taller than the text
  EXPECT_EQ(view.VertScrollBar().position, 0);
}

TEST_F(ScrollerTest, TrimmingNeverLeavesAContinuationRowOnTop) {
  view.SetMaxLines(64);
  // Rows of 9, 16 and 9 characters (the first row leaves room for the tag).
  EXPECT_EQ(view.AddLine("\x05"
                         "0123456789abcdef0123456789abcdef01"),
            3);
  for (int i = 0; i < 61; ++i)
    view.AddLine(
        "\x14"
        "y");
  EXPECT_EQ(Row(0), "\x16     9abcdef012345678");  // the first row went: the next one leads
  view.AddLine(
      "\x14"
      "y");
  EXPECT_EQ(Row(0), "\x16     9abcdef01");
  EXPECT_EQ(view.TextCount(), 63);
  view.SetScrollPosition(0);
  Repaint();
  EXPECT_EQ(canvas.Of(Kind::kText).front().text, "9abcdef01");
  view.SetBounds(400, 200);
  view.Rewrap();
  EXPECT_EQ(Row(0), "\x16     9abcdef01");
}

TEST_F(ScrollerTest, SelectionIsClearedWhenItsRowsAreDropped) {
  view.SetMaxLines(64);
  for (int i = 0; i < 63; ++i) view.AddLine("\x14line " + std::to_string(i));
  view.MouseDown(5, 5 * kLh - view.VertScrollBar().position + 1);
  view.MouseMove(30, 6 * kLh - view.VertScrollBar().position + 1);
  const TextSelection before = view.Selection();
  ASSERT_EQ(before.start_row, 5);
  view.AddLine(
      "\x14"
      "next");  // drops one row: the selection moves with its rows
  EXPECT_EQ(view.Selection().start_row, 4);
  EXPECT_EQ(view.Selection().end_row, 5);
  for (int i = 0; i < 5; ++i)
    view.AddLine(
        "\x14"
        "more");
  EXPECT_FALSE(view.Selection().Active());
  view.MouseUp(30, 1, 0);
  EXPECT_TRUE(host.clipboard.empty());
}

TEST_F(ScrollerTest, AddingAtTheEndScrollsAndPaintsOnlyTheNewRows) {
  for (int i = 0; i < 20; ++i) view.AddLine("\x14line");
  host.scrolls.clear();
  host.invalidated.clear();
  view.AddLine(
      "\x14"
      "0123456789abcdef0123");  // two rows
  EXPECT_EQ(host.scrolls, std::vector<int>{-2 * kLh});
  ASSERT_EQ(host.invalidated.size(), 1u);
  EXPECT_EQ(host.invalidated[0], (Rect{0, view.ClientHeight() - 2 * kLh, view.ClientWidth(), view.ClientHeight()}));
}

TEST_F(ScrollerTest, PrintsEveryRowWithHeadersAndPages) {
  for (int i = 0; i < 40; ++i)
    view.AddLine(
        "\x02"
        "row " +
        std::to_string(i));
  testing::RecordingCanvas printer;
  view.SetShowTags(true);
  view.PrintLog(printer, "#chan", PrintRange::kAll, 1, 1, "01/02/2003");
  EXPECT_EQ(printer.title, "TORVA IRC LOG");
  std::vector<std::string> texts;
  for (const auto& c : printer.Of(Kind::kText)) texts.push_back(c.text);
  EXPECT_EQ(texts.front(), "TORVA IRC LOG - 01/02/2003");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "row 39"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "row 0"), 1);
  const auto pages = printer.Of(Kind::kNewPage).size() + 1;
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Page: " + std::to_string(pages)), 1);
  EXPECT_GT(pages, 1u);
  EXPECT_TRUE(printer.Of(Kind::kTag).empty());
}

}  // namespace
}  // namespace torva::display
