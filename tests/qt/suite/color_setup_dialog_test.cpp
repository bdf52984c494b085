// The colour set-up dialog, offscreen: the grid mark, picks reaching the scheme and the
// preview at once, the colour mode, OK and Cancel.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "qt/color_setup_dialog.h"
#include "qt/qt_text.h"
#include "qt/text_view.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::text::literals;
using display::ColorScheme;
using display::MakeColor;
using torva::qt::ColorSetupDialog;

namespace {

// Row index of the Kick entry in the entry list; the first test checks that row 6 reads "Kick".
// kNormalEntry is the Normal Text row. kFuchsia and kNavy are grid button indices, and the tests
// expect them to give MakeColor(255, 0, 255) and MakeColor(0, 0, 128).
constexpr int kKickEntry = 6;
constexpr int kNormalEntry = 20;
constexpr int kFuchsia = 13;
constexpr int kNavy = 4;

// A scheme with a plain white background, so that the preview's pixels are predictable.
ColorScheme WhiteScheme() {
  // Starting from the default scheme keeps every other field at its default value, so only the
  // background differs from what the dialog would show anyway.
  ColorScheme s = ColorScheme::Default();
  s.background = MakeColor(255, 255, 255);
  return s;
}

// Visits every pixel of the image and adds one for each that the predicate accepts. The predicate
// is a plain function pointer, so only functions or non-capturing lambdas fit.
int CountPixels(const QImage& image, bool (*match)(QRgb)) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += match(image.pixel(x, y));
  return n;
}

// Accepts shades near (255, 0, 255) as well as the exact colour. It rejects the white background,
// whose green is 255.
bool Fuchsia(QRgb p) { return qRed(p) > 200 && qBlue(p) > 200 && qGreen(p) < 80; }

// Renders the preview's drawing surface into an image, so each call shows what the preview draws
// after the latest change.
QImage GrabPreview(ColorSetupDialog& d) { return d.preview()->surface()->grab().toImage(); }

TEST(ColorSetupDialog, FuchsiaForKickSetsColourAndTagStyleAndThePreviewRepaintsAtOnce) {
  ColorSetupDialog d(WhiteScheme());
  // Showing the dialog and handling pending events lays the preview out before any grab.
  d.show();
  QApplication::processEvents();
  // This is an ASSERT, so a short list stops the test before the later rows (up to 26) are
  // indexed.
  ASSERT_EQ(d.entryList()->count(), 27);
  EXPECT_EQ(d.entryList()->item(kKickEntry)->text(), "Kick");
  auto& preview = d.preview()->scroller();
  EXPECT_TRUE(preview.ShowTags());
  EXPECT_EQ(preview.TextCount(), static_cast<int>(display::ColorSetupModel::PreviewLines().size()));
  EXPECT_FALSE(preview.OnURLClick) << "a link in the preview is not followed";
  // A zero baseline means the later count above 10 can come only from the pick.
  EXPECT_EQ(CountPixels(GrabPreview(d), Fuchsia), 0);

  // Selecting a row moves the grid mark to that entry's current colour, here grid index 9.
  d.entryList()->setCurrentRow(kKickEntry);
  EXPECT_EQ(d.gridMark(), 9) << "Kick starts red";
  d.gridButton(kFuchsia)->click();

  const ColorScheme& edited = d.model().Scheme();
  EXPECT_EQ(edited.category[kKickEntry], MakeColor(255, 0, 255));
  // The pick also sets the entry's tag style, to 5 for fuchsia on Kick.
  EXPECT_EQ(edited.tag_style[kKickEntry], 5);
  EXPECT_EQ(d.gridMark(), kFuchsia) << "the mark moves to the picked colour";
  // The preview already holds the edited scheme right after the click, with no separate apply
  // step.
  EXPECT_EQ(preview.GetColorScheme(), edited);
  EXPECT_GT(CountPixels(GrabPreview(d), Fuchsia), 10) << "the Kick line is drawn in fuchsia";

  // Normal Text has no tag: its pick changes no tag style.
  d.entryList()->setCurrentRow(kNormalEntry);
  d.gridButton(kNavy)->click();
  EXPECT_EQ(d.model().Scheme().category[kNormalEntry], MakeColor(0, 0, 128));
  EXPECT_EQ(d.model().Scheme().tag_style, edited.tag_style);
}

TEST(ColorSetupDialog, TheMarkFollowsTheSelectedEntrysColour) {
  ColorScheme scheme = WhiteScheme();
  // A colour that matches none of the 16 grid colours, so entry 7 must show no mark.
  scheme.category[7] = MakeColor(1, 2, 3);  // none of the 16
  ColorSetupDialog d(scheme);
  const struct {
    int entry;
    int mark;
  } kCases[] = {
      {0, 15},  // the white background
      {1, 1},   // Notice: maroon
      {4, 12},  // Nick: blue
      {7, -1},  // Note: an odd colour carries no mark
      {9, 3},   // Server Notices: olive
      {21, 1},  // Bold: maroon
      {26, 2},  // HTML Link: green
  };
  for (const auto& c : kCases) {
    // Labels any failure with the entry being checked.
    SCOPED_TRACE(c.entry);
    d.entryList()->setCurrentRow(c.entry);
    EXPECT_EQ(d.gridMark(), c.mark);
    int checked = 0;
    // At most one grid button is checked at a time, and none at all when the mark is -1.
    for (int i = 0; i < display::ColorSetupModel::kGridSize; ++i) checked += d.gridButton(i)->isChecked();
    EXPECT_EQ(checked, c.mark < 0 ? 0 : 1);
  }
}

TEST(ColorSetupDialog, BackgroundAndColourModeChangeThePreviewAtOnce) {
  ColorScheme scheme = WhiteScheme();
  // A scheme with color_mode 3 must open with mode button 3 already checked.
  scheme.color_mode = 3;
  ColorSetupDialog d(scheme);
  d.show();
  QApplication::processEvents();
  EXPECT_TRUE(d.modeButton(3)->isChecked());
  const auto* group = d.findChild<QGroupBox*>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), qt::FromCp874("ไม่แสดง"_cp874));
  EXPECT_EQ(d.modeButton(1)->text(), qt::FromCp874("รหัสสีข้อความ"_cp874));

  d.entryList()->setCurrentRow(0);
  // Entry 0 is the background, so the navy pick repaints the preview's background.
  d.gridButton(kNavy)->click();
  const QImage image = GrabPreview(d);
  // The pixel sits 2 pixels in from the bottom-right corner, where only background is drawn. The
  // mask drops the alpha byte before comparing.
  EXPECT_EQ(image.pixel(image.width() - 2, image.height() - 2) & 0xFFFFFF, 0x000080u) << "navy background";

  // A mode click reaches both the model's scheme and the preview's scheme at once.
  d.modeButton(2)->click();
  EXPECT_EQ(d.model().Scheme().color_mode, 2);
  EXPECT_EQ(d.preview()->scroller().GetColorScheme().color_mode, 2);
}

TEST(ColorSetupDialog, EditColorSchemeWritesBackOnOkOnly) {
  // Runs once closing with OK and once with Cancel.
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    ColorScheme scheme = WhiteScheme();
    // EditColorScheme hands the dialog to the callback to drive and returns whether it was
    // accepted. The caller's scheme changes only on OK.
    const bool accepted = qt::EditColorScheme(scheme, nullptr, [ok](ColorSetupDialog& d) {
      EXPECT_TRUE(d.isModal());
      d.entryList()->setCurrentRow(kKickEntry);
      d.gridButton(kFuchsia)->click();
      d.buttons()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(accepted, ok);
    // For Cancel the expected scheme is the untouched white scheme.
    ColorScheme expected = WhiteScheme();
    if (ok) {
      expected.category[kKickEntry] = MakeColor(255, 0, 255);
      expected.tag_style[kKickEntry] = 5;
    }
    EXPECT_EQ(scheme, expected);
  }
}

}  // namespace
