// The desktop's transfer windows offscreen: the transfers list follows the jobs (rows,
// progress bars, status, clear and cancel), and the offer question's buttons.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "dcc/jobs.h"
#include "qt/offer_dialog.h"
#include "qt/transfers_window.h"

namespace torva::qt {
namespace {

// The progress bar lives as the item widget in the kPercent column. The cast gives null if that
// cell holds no QProgressBar.
QProgressBar* BarOf(TransfersWindow& w, int row) {
  return qobject_cast<QProgressBar*>(w.tree()->itemWidget(w.tree()->topLevelItem(row), TransfersWindow::kPercent));
}

TEST(TransfersWindow, RowsFollowTheJobs) {
  dcc::JobManager jobs;
  // Started before the window exists, so the window must build this row from the job list when it
  // is made.
  const std::string early = jobs.Start(dcc::Direction::kSend, 1000, "ann", "/files/early.bin");
  TransfersWindow window(jobs);
  // With this set, the next Start shows the hidden window.
  window.show_on_new_job = true;
  ASSERT_EQ(window.tree()->topLevelItemCount(), 1);  // rebuilt from the list when opened
  EXPECT_FALSE(window.isVisible());

  bool cancelled = false;
  const std::string id =
      jobs.Start(dcc::Direction::kReceive, 4 * 1024 * 1024, "bob", "/dl/photo.png", [&] { cancelled = true; });
  EXPECT_TRUE(window.isVisible());  // a new transfer shows the window
  ASSERT_EQ(window.tree()->topLevelItemCount(), 2);
  QTreeWidgetItem* row = window.tree()->topLevelItem(1);
  EXPECT_EQ(row->text(TransfersWindow::kId), "0002");
  EXPECT_EQ(row->text(TransfersWindow::kMode), "Recv");
  EXPECT_EQ(row->text(TransfersWindow::kFile), "photo.png");
  EXPECT_EQ(row->text(TransfersWindow::kSize), "4.0 MB");
  EXPECT_EQ(row->text(TransfersWindow::kNick), "bob");

  // Done is 1 MiB of 4 MiB, giving 25%. The 512 KiB/s rate leaves 3 MiB, so 3 MiB / 512 KiB/s = 6
  // s, shown as "0:00:06".
  jobs.Progress(id, 1024 * 1024, 512 * 1024);
  EXPECT_EQ(BarOf(window, 1)->value(), 25);
  EXPECT_EQ(row->text(TransfersWindow::kRate), "512.0 KB/s");
  EXPECT_EQ(row->text(TransfersWindow::kTimeLeft), "0:00:06");

  // Cancel acts on the current row and runs the job's cancel callback. The row turns "Failed" only
  // once End reports the failure.
  window.tree()->setCurrentItem(row);
  window.cancelButton()->click();
  EXPECT_TRUE(cancelled);
  jobs.End(id, false);
  EXPECT_EQ(row->text(TransfersWindow::kPercent), "Failed");
  jobs.End(early, true);
  EXPECT_EQ(window.tree()->topLevelItem(0)->text(TransfersWindow::kPercent), "Finished");
  EXPECT_EQ(BarOf(window, 0)->value(), 100);

  // A zero-size job that is still running survives Clear. The ended rows 0001 and 0002 go, so ids
  // keep their start order and are not renumbered.
  jobs.Start(dcc::Direction::kSend, 0, "cy", "/files/c.bin");
  window.clearButton()->click();
  ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
  EXPECT_EQ(window.tree()->topLevelItem(0)->text(TransfersWindow::kId), "0003");

  window.stayOnTop()->setChecked(true);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(OfferDialog, ResumeIsTheDefaultOnlyForAnExistingTarget) {
  // Apart from the file name and path, the two questions differ in the sixth and last fields. With
  // false there, Resume is disabled and Rename is the default.
  dcc::OfferQuestion fresh{"ann", "new.bin", 10, true, "/nowhere/new.bin", false, 0};
  OfferDialog a(fresh);
  EXPECT_FALSE(a.resumeButton()->isEnabled());
  EXPECT_TRUE(a.renameButton()->isDefault());
  a.acceptButton()->click();
  EXPECT_EQ(a.answer().choice, dcc::OfferAnswer::Choice::kAccept);

  dcc::OfferQuestion existing{"ann", "old.bin", 10, true, "/nowhere/old.bin", true, 4};
  OfferDialog b(existing);
  EXPECT_TRUE(b.resumeButton()->isEnabled());
  EXPECT_TRUE(b.resumeButton()->isDefault());
  EXPECT_TRUE(b.existingLabel()->text().startsWith("/nowhere/old.bin"));
  b.resumeButton()->click();
  EXPECT_EQ(b.answer().choice, dcc::OfferAnswer::Choice::kResume);

  OfferDialog c(existing);
  c.cancelButton()->click();
  EXPECT_EQ(c.answer().choice, dcc::OfferAnswer::Choice::kCancel);
}

}  // namespace
}  // namespace torva::qt
