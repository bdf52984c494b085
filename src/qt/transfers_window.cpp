/*
 * Shows the DCC job manager's jobs as rows of a non-modal dialog and keeps them current as its
 * observer. JobAdded makes a row with a progress bar, JobChanged finds the row by job id and
 * refills it, and the destructor deregisters. Rebuild repopulates from the manager's job list, and
 * the buttons call back into the manager to cancel the selected job or clear ended ones.
 */
#include "qt/transfers_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "dcc/transfer_link.h"

namespace torva::qt {

namespace {

QString BytesText(std::uint64_t bytes) { return QString::fromStdString(dcc::SizeText(bytes)); }

}  // namespace

TransfersWindow::TransfersWindow(dcc::JobManager& jobs, QWidget* parent) : QDialog(parent), jobs_(jobs) {
  setWindowTitle("DCC Transfers");
  setModal(false);
  tree_ = new QTreeWidget(this);
  tree_->setColumnCount(kColumnCount);
  tree_->setHeaderLabels({"Job", "Mode", "File", "Size", "Nick", "Percent", "Rate", "Time left"});
  tree_->setRootIsDecorated(false);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  clear_ = new QPushButton("Clear ended", this);
  cancel_ = new QPushButton("Cancel", this);
  on_top_ = new QCheckBox("Stay on top", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(on_top_);
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(clear_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_);
  layout->addLayout(buttons);
  resize(720, 260);

  connect(clear_, &QPushButton::clicked, this, [this] { jobs_.ClearEnded(); });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // The job id column identifies the job to cancel; with no selection nothing happens.
    if (QTreeWidgetItem* item = tree_->currentItem()) jobs_.Cancel(item->text(kId).toStdString());
  });
  connect(on_top_, &QCheckBox::toggled, this, [this](bool on) {
    // Changing window flags hides a shown window in Qt, so show() puts it back.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    show();
  });
  jobs_.AddObserver(this);
  Rebuild();
}

TransfersWindow::~TransfersWindow() { jobs_.RemoveObserver(this); }

void TransfersWindow::Rebuild() {
  tree_->clear();
  // Existing jobs are replayed through JobAdded with show_on_new_job off, so rebuilding never pops
  // the window up; the setting is restored afterwards.
  const bool show = show_on_new_job;
  show_on_new_job = false;
  for (const dcc::Job& job : jobs_.jobs()) JobAdded(job);
  show_on_new_job = show;
}

QTreeWidgetItem* TransfersWindow::ItemOf(const std::string& id) const {
  const QString key = QString::fromStdString(id);
  // A linear scan of the id column; an unknown id gives null, so JobChanged ignores jobs that have
  // no row.
  for (int i = 0; i < tree_->topLevelItemCount(); ++i)
    if (tree_->topLevelItem(i)->text(kId) == key) return tree_->topLevelItem(i);
  return nullptr;
}

void TransfersWindow::JobAdded(const dcc::Job& job) {
  auto* item = new QTreeWidgetItem(tree_);
  item->setText(kId, QString::fromStdString(job.id));
  item->setText(kMode, QString::fromLatin1(dcc::DirectionText(job.direction).data()));
  item->setText(kFile, QString::fromStdString(std::filesystem::path(job.file).filename().string()));
  item->setToolTip(kFile, QString::fromStdString(job.file));
  // A size of 0 is shown as "?".
  item->setText(kSize, job.size ? BytesText(job.size) : QString("?"));
  item->setText(kNick, QString::fromStdString(job.nick));
  auto* bar = new QProgressBar(tree_);
  bar->setRange(0, 100);
  tree_->setItemWidget(item, kPercent, bar);
  Fill(*item, job);
  // Only a new job that is still running shows a hidden window, and only when show_on_new_job is
  // set.
  if (show_on_new_job && !job.ended && !isVisible()) show();
}

void TransfersWindow::JobChanged(const dcc::Job& job) {
  if (QTreeWidgetItem* item = ItemOf(job.id)) Fill(*item, job);
}

void TransfersWindow::Fill(QTreeWidgetItem& item, const dcc::Job& job) {
  if (auto* bar = qobject_cast<QProgressBar*>(tree_->itemWidget(&item, kPercent))) {
    // A negative progress keeps the bar where it was; once the job has ended the bar shows the
    // status text instead of a percentage.
    bar->setValue(job.progress < 0 ? bar->value() : job.progress);
    bar->setFormat(job.ended ? QString::fromStdString(dcc::JobManager::StatusText(job)) : QString("%p%"));
  }
  item.setText(kPercent, QString::fromStdString(dcc::JobManager::StatusText(job)));
  item.setText(kRate, job.ended ? QString() : BytesText(job.rate) + "/s");
  // A positive rate and a size above done rule out dividing by zero and a wrapped remainder:
  // 1,000,000 bytes with 400,000 done at 50,000 per second leaves 12.
  const bool known = !job.ended && job.rate > 0 && job.size > job.done;
  item.setText(kTimeLeft,
               known ? QString::fromStdString(dcc::TimeLeftText((job.size - job.done) / job.rate)) : QString());
}

}  // namespace torva::qt
