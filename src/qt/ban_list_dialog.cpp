/*
 * Lists a channel's bans with each mask's original bytes stored in the row, so SelectedMasks
 * returns exactly what the server sent rather than text passed through Unicode. The Unban button
 * hands the selected masks to on_unban and then removes those rows.
 */
#include "qt/ban_list_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace torva::qt {

BanListDialog::BanListDialog(std::string_view channel, const std::vector<windows::BanListRow>& rows, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Ban List - " + FromCp874(channel));
  auto* layout = new QVBoxLayout(this);
  tree_ = new QTreeWidget(this);
  tree_->setRootIsDecorated(false);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_->setHeaderLabels({"Mask", "Set by", "Time"});
  for (const auto& r : rows) {
    auto* item = new QTreeWidgetItem(tree_);
    item->setText(0, FromCp874(r.mask));
    // The shown text is converted to Unicode; these raw bytes are what SelectedMasks returns.
    item->setData(0, Qt::UserRole, QByteArray(r.mask.data(), static_cast<qsizetype>(r.mask.size())));
    item->setText(1, FromCp874(r.setter));
    item->setText(2, FromCp874(r.time));
  }
  layout->addWidget(tree_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  unban_ = buttons->addButton("Unban", QDialogButtonBox::ActionRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(unban_, &QPushButton::clicked, this, [this] {
    auto masks = SelectedMasks();
    // With no selection or no handler nothing happens and the rows stay.
    if (masks.empty() || !on_unban) return;
    on_unban(masks);
    // The lifted bans leave the list; the server's replies show in the channel.
    for (QTreeWidgetItem* item : tree_->selectedItems()) delete item;
  });
  resize(560, 320);
}

std::vector<std::string> BanListDialog::SelectedMasks() const {
  std::vector<std::string> masks;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = tree_->topLevelItem(i);
    // Walks rows top to bottom, so masks come in list order, not the order they were selected.
    if (!item->isSelected()) continue;
    const QByteArray b = item->data(0, Qt::UserRole).toByteArray();
    masks.emplace_back(b.constData(), static_cast<std::size_t>(b.size()));
  }
  return masks;
}

}  // namespace torva::qt
