// The Qt canvas and the text view widget, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>

#include <functional>
#include <string>

#include "qt/qt_canvas.h"
#include "qt/qt_text.h"
#include "qt/text_view.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::text::literals;
using torva::qt::QtCanvas;
using torva::qt::TextView;

namespace {

constexpr display::FontSpec kPlain{};

TEST(QtCanvas, ThaiMarksTakeNoWidthAndThaiLettersComeFromAThaiFace) {
  QtCanvas canvas;
  canvas.SetBaseFont(display::BaseFont{"", 10, 0});
  const std::string_view ko = "ก"_cp874;
  const std::string_view ki = "กิ"_cp874;  // with a vowel mark above
  EXPECT_GT(canvas.TextWidth(kPlain, ko), 0);
  EXPECT_EQ(canvas.TextWidth(kPlain, ki), canvas.TextWidth(kPlain, ko));
  // Every glyph of a Thai word is taken from a face that has it: no missing-glyph boxes.
  const QString word = qt::FromCp874("สวัสดีครับ"_cp874);
  QTextLayout layout(word, canvas.Font(kPlain));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const auto runs = layout.glyphRuns();
  ASSERT_FALSE(runs.empty());
  for (const auto& run : runs)
    for (QChar ch : word)
      if (ch.unicode() >= 0x0E01 && ch.unicode() <= 0x0E2E) {
        EXPECT_TRUE(run.rawFont().supportsCharacter(ch)) << run.rawFont().familyName().toStdString();
      }
}

// Widths come from the per-face table of byte advances, never from the shaper: they
// must agree with what the shaper lays out (and so with what is painted) for every byte
// and for running Thai and Latin text, in every face and style the views use.
TEST(QtCanvas, TableWidthsAgreeWithTheShaper) {
  const std::string_view corpus[] = {
      "The quick brown fox jumps over the lazy dog. 0123456789 !@#$%^&*()_+-=[]{}",
      "office affine fluffy waffle AVATAR To Ty Wa Yo LT",  // ligature and kerning pairs
      "สวัสดีครับ ยินดีต้อนรับสู่ห้องสนทนา"_cp874,
      "ภาษาไทยมีวรรณยุกต์ ่ ้ ๊ ๋ และสระ ิ ี ึ ื ุ ู ั ็ ์ ํ"_cp874,
      "mixed ข้อความ with English คำ and 12:34 เวลา"_cp874,
      "น้ำ ผู้ใหญ่ กี่ ปั่น ฟ้า ญี่ปุ่น ฎีกา ฐาน"_cp874,
  };
  QtCanvas canvas;
  for (int size : {9, 12}) {
    canvas.SetBaseFont(display::BaseFont{"", size, 0});
    for (auto role : {display::FontRole::kNormal, display::FontRole::kFixedPitch, display::FontRole::kSymbol})
      for (std::uint8_t style : {0, 1, 2, 3, 4}) {
        const display::FontSpec spec{role, style};
        SCOPED_TRACE("size " + std::to_string(size) + " role " + std::to_string(static_cast<int>(role)) + " style " +
                     std::to_string(style));
        const QFontMetrics shaper(canvas.Font(spec));
        int mismatches = 0;
        for (int b = 0x20; b < 0x100; ++b) {
          const auto byte = static_cast<unsigned char>(b);
          // A mark is measured on its letter: the pair is as wide as the letter alone.
          std::string text = text::IsThaiCombiningByte(byte) ? std::string("ก"_cp874) : std::string();
          text.push_back(static_cast<char>(byte));
          const int want = shaper.horizontalAdvance(qt::FromCp874(text));
          if (canvas.TextWidth(spec, text) != want && ++mismatches <= 5)
            ADD_FAILURE() << "byte " << b << ": " << canvas.TextWidth(spec, text) << " vs " << want;
        }
        for (std::string_view line : corpus)
          EXPECT_EQ(canvas.TextWidth(spec, line), shaper.horizontalAdvance(qt::FromCp874(line)))
              << qt::FromCp874(line).toStdString();
      }
  }
}

TEST(QtCanvas, OpaqueTextFillsItsCellAndDrawsTheForeground) {
  QtCanvas canvas;
  canvas.SetBaseFont(display::BaseFont{"", 12, 0});
  QImage image(200, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    canvas.SetPainter(&p);
    canvas.DrawText(2, 2, kPlain, display::Rgb{255, 0, 0}, display::Rgb{0, 0, 255}, "Hello ก"_cp874);
    canvas.SetPainter(nullptr);
  }
  const auto m = canvas.Metrics(kPlain);
  const int w = canvas.TextWidth(kPlain, "Hello ก"_cp874);
  int red = 0;
  for (int y = 2; y < 2 + m.char_height + m.internal_leading; ++y)
    for (int x = 2; x < 2 + w; ++x) red += qRed(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) < 60;
  EXPECT_GT(red, 10) << "foreground pixels";
  EXPECT_EQ(image.pixel(2, 2 + m.char_height + m.internal_leading - 1) & 0xFFFFFF, 0x0000FFu)
      << "the cell's background";
  EXPECT_EQ(image.pixel(2 + w + 2, 2) & 0xFFFFFF, 0xFFFFFFu) << "nothing past the text";
}

class TextViewTest : public ::testing::Test {
 protected:
  TextViewTest() {
    view.resize(400, 200);
    view.show();
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), view.surface()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.surface(), &e);
  }
  // The client x of the first character of `word` on the row at y (a row's first word
  // comes with the category's prefix).
  int FindWord(int y, const std::string& word) {
    for (int x = 0; x < view.surface()->width(); ++x)
      if (view.scroller().WordAt(x, y).ends_with(word)) return x;
    return -1;
  }
  // Runs the event loop until `done` holds; false when the deadline passed first.
  static bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  // The frame that was asked for has been painted.
  void Settle() {
    ASSERT_TRUE(WaitUntil([&] { return !view.framePending(); }));
    QCoreApplication::processEvents();
  }
  // What the client area shows now (the window's backing store, not a fresh rendering).
  QImage OnScreen() {
    const QPoint at = view.surface()->mapTo(view.window(), QPoint(0, 0));
    return view.screen()
        ->grabWindow(view.window()->winId(), at.x(), at.y(), view.surface()->width(), view.surface()->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // The client area rendered afresh from the view's state.
  QImage Rendered() { return view.surface()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  TextView view;
};

TEST_F(TextViewTest, FollowsTheEndAndTheScrollBarMovesTheView) {
  for (int i = 0; i < 60; ++i) view.AddLine("\x01line " + std::to_string(i));
  Settle();
  auto& s = view.scroller();
  QScrollBar* bar = view.scrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(s.VertScrollBar().position, s.MaxPosition());
  bar->setValue(0);
  EXPECT_EQ(s.VertScrollBar().position, 0);
  // Scrolled back: new lines do not pull the view down.
  view.AddLine("\x01one more");
  Settle();
  EXPECT_EQ(s.VertScrollBar().position, 0);
  EXPECT_EQ(bar->value(), 0);
}

// What the screen shows is what the view holds: lines arriving one by one (painted
// between arrivals), in a burst, after scrolling back and after a resize. A view at its
// end shows its last rows; rows that moved are never left where they were painted.
TEST_F(TextViewTest, TheScreenFollowsNewLines) {
  auto& s = view.scroller();
  int n = 0;
  std::string top;  // the top row's text when scrolled back
  auto add = [&](int count, bool paint_each) {
    for (int i = 0; i < count; ++i) {
      view.AddLine("\x14seq line " + std::to_string(++n));
      if (paint_each) Settle();
    }
    Settle();
  };
  struct Step {
    const char* name;
    std::function<void()> act;
    bool at_end;
  };
  const Step steps[] = {
      {"one by one past a full view", [&] { add(30, true); }, true},
      {"a burst", [&] { add(200, false); }, true},
      {"scrolled back",
       [&] {
         s.SetScrollPosition(s.LineHeight() * 50);
         top = std::string(s.Text(50));
         add(5, true);
       },
       false},
      {"back at the end after a resize",
       [&] {
         s.ScrollToEnd();
         view.resize(400, 120);
         add(6, true);
       },
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    if (step.at_end) {
      EXPECT_EQ(s.VertScrollBar().position, s.MaxPosition());
      EXPECT_NE(std::string(s.Text(s.TextCount() - 1)).find("seq line " + std::to_string(n)), std::string::npos);
    } else {
      // The same text stays on top although older rows were dropped meanwhile.
      EXPECT_EQ(s.VertScrollBar().position % s.LineHeight(), 0);
      EXPECT_EQ(std::string(s.Text(s.VertScrollBar().position / s.LineHeight())), top);
    }
    EXPECT_EQ(view.scrollBar()->value(), s.VertScrollBar().position);
    EXPECT_TRUE(OnScreen() == Rendered()) << "the screen differs from the view's rows";
  }
}

// However many lines arrive, the view repaints at most once a frame; a hidden view
// paints nothing and catches up when it is shown.
TEST_F(TextViewTest, RepaintsAreCoalescedAndHiddenViewsDoNotPaint) {
  Settle();
  QElapsedTimer clock;
  clock.start();
  const int before = view.paintCount();
  for (int i = 0; i < 2000; ++i) {
    view.AddLine(
        "\x14"
        "burst " +
        std::to_string(i));
    QCoreApplication::processEvents();
  }
  Settle();
  const int frames = view.paintCount() - before;
  EXPECT_GE(frames, 1);
  EXPECT_LE(frames, clock.elapsed() / TextView::kFrameMs + 2) << "more than one paint a frame";

  view.hide();
  const int hidden_before = view.paintCount();
  const int bar_before = view.scrollBar()->maximum();
  for (int i = 0; i < 50; ++i) {
    view.AddLine("\x14unseen " + std::to_string(i));
    QCoreApplication::processEvents();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(view.paintCount(), hidden_before);
  EXPECT_EQ(view.scrollBar()->maximum(), bar_before);
  view.show();
  Settle();
  EXPECT_GT(view.paintCount(), hidden_before);
  EXPECT_EQ(view.scrollBar()->value(), view.scroller().MaxPosition());
  EXPECT_TRUE(OnScreen() == Rendered());
}

// A resize wraps the stored lines to the new width once it has settled.
TEST_F(TextViewTest, AResizeRewrapsTheStoredLines) {
  const std::string long_line = "\x14" + std::string(15, 'w') + " " + std::string(15, 'v');
  view.AddLine(long_line);
  Settle();
  ASSERT_EQ(view.scroller().TextCount(), 1);
  view.resize(200, 200);
  ASSERT_TRUE(WaitUntil([&] { return view.width() == 200 && !view.scroller().NeedsRewrap(); }));
  EXPECT_GT(view.scroller().TextCount(), 1);
  view.resize(800, 200);
  ASSERT_TRUE(WaitUntil([&] { return view.width() == 800 && !view.scroller().NeedsRewrap(); }));
  EXPECT_EQ(view.scroller().TextCount(), 1);
}

TEST_F(TextViewTest, PageKeysScrollByAPage) {
  for (int i = 0; i < 60; ++i) view.AddLine("\x01line " + std::to_string(i));
  Settle();
  auto& s = view.scroller();
  auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, k, m);
    QApplication::sendEvent(&view, &e);
  };
  const int end = s.VertScrollBar().position;
  key(Qt::Key_PageUp);
  EXPECT_EQ(s.VertScrollBar().position, end - (s.ClientHeight() - s.LineHeight()));
  key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(s.VertScrollBar().position, 0);
  key(Qt::Key_Down);
  EXPECT_EQ(s.VertScrollBar().position, s.LineHeight());
  key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(s.VertScrollBar().position, end);
}

TEST_F(TextViewTest, PaintsTheTextOfItsRows) {
  view.AddLine(
      "\x01"
      "XXXXXXXXXXXXXXXXXXXX");
  const QImage before = view.surface()->grab().toImage();
  view.scroller().Clear();
  const QImage cleared = view.surface()->grab().toImage();
  EXPECT_NE(before, cleared);
  // The cleared view is one background colour.
  const QRgb bg = cleared.pixel(0, 0);
  bool uniform = true;
  for (int y = 0; y < cleared.height() && uniform; ++y)
    for (int x = 0; x < cleared.width(); ++x)
      if (cleared.pixel(x, y) != bg) {
        uniform = false;
        break;
      }
  EXPECT_TRUE(uniform);
}

TEST_F(TextViewTest, DraggingCopiesTheSelectionAsUnicode) {
  view.AddLine("\x01" + std::string("hello ") + std::string("สวัสดี"_cp874) + " world");
  QApplication::clipboard()->clear();
  const int y = view.scroller().LineHeight() / 2;
  const int x0 = FindWord(y, "hello");
  ASSERT_GE(x0, 0);
  Mouse(QEvent::MouseButtonPress, {x0, y}, Qt::LeftButton);
  Mouse(QEvent::MouseMove, {view.surface()->width() - 5, y}, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, {view.surface()->width() - 5, y}, Qt::NoButton);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.endsWith(QString::fromUtf8("hello สวัสดี world"))) << copied.toStdString();
}

TEST_F(TextViewTest, AClickOnALinkReportsItAndAPlainClickCopiesNothing) {
  view.AddLine("\x01see http://example.test/page now");
  std::string clicked;
  view.scroller().OnURLClick = [&](display::TextScroller&, std::string& url, const std::vector<std::string>*) {
    clicked = url;
  };
  QApplication::clipboard()->setText("untouched");
  const int y = view.scroller().LineHeight() / 2;
  const int x = FindWord(y, "http://example.test/page");
  ASSERT_GE(x, 0);
  Mouse(QEvent::MouseMove, {x + 3, y}, Qt::NoButton);
  Mouse(QEvent::MouseButtonPress, {x + 3, y}, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, {x + 3, y}, Qt::NoButton);
  EXPECT_EQ(clicked, "http://example.test/page");
  EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
}

}  // namespace
