#pragma once
// The file transfers of the program: one row per job (job id, mode, file, size, nick,
// percent with a progress bar, rate, time left), rebuilt from the jobs list when opened
// and kept current while open. Ended jobs can be cleared, the selected job cancelled, and
// the window kept on top.

#include <QDialog>

#include "dcc/jobs.h"

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace torva::qt {

class TransfersWindow final : public QDialog, dcc::JobManager::Observer {
 public:
  explicit TransfersWindow(dcc::JobManager& jobs, QWidget* parent = nullptr);
  ~TransfersWindow() override;

  QTreeWidget* tree() const { return tree_; }
  QPushButton* clearButton() const { return clear_; }
  QPushButton* cancelButton() const { return cancel_; }
  QCheckBox* stayOnTop() const { return on_top_; }

  // A new job shows the window.
  bool show_on_new_job = true;

  enum Column { kId, kMode, kFile, kSize, kNick, kPercent, kRate, kTimeLeft, kColumnCount };

 private:
  void JobAdded(const dcc::Job& job) override;
  void JobChanged(const dcc::Job& job) override;
  void JobsCleared() override { Rebuild(); }
  void Rebuild();
  void Fill(QTreeWidgetItem& item, const dcc::Job& job);
  QTreeWidgetItem* ItemOf(const std::string& id) const;

  dcc::JobManager& jobs_;
  QTreeWidget* tree_;
  QPushButton* clear_;
  QPushButton* cancel_;
  QCheckBox* on_top_;
};

}  // namespace torva::qt
