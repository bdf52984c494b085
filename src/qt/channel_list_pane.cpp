/*
 * Mirrors an irc::ChannelList as it is listed: Changed with kStarted clears the tree and sets
 * three or four columns, kItemAdded appends the list's newest item, and kEnded rebuilds every row
 * in the finished order. Each row keeps the channel name's raw bytes, which ChannelAt returns and
 * a double-click hands to on_join.
 */
#include "qt/channel_list_pane.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace torva::qt {

ChannelListPane::ChannelListPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tree_ = new QTreeWidget(this);
  tree_->setRootIsDecorated(false);
  tree_->setUniformRowHeights(true);
  tree_->setHeaderLabels({"Channel", "Users", "Topic"});
  layout->addWidget(tree_);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    // -1 for an item that is not a top-level row.
    const int row = tree_->indexOfTopLevelItem(item);
    if (row >= 0 && on_join) on_join(ChannelAt(row));
  });
}

void ChannelListPane::AddRow(const irc::ChannelListItem& item) {
  auto* row = new QTreeWidgetItem(tree_);
  row->setText(0, FromCp874(item.channel));
  // The name's own bytes: the shown text passes through Unicode.
  row->setData(0, Qt::UserRole, QByteArray(item.channel.data(), static_cast<qsizetype>(item.channel.size())));
  row->setText(1, FromCp874(item.count));
  row->setText(2, FromCp874(item.topic));
  // The mode column exists only when the listing started as extended.
  if (tree_->columnCount() > 3) row->setText(3, FromCp874(item.mode));
}

void ChannelListPane::Changed(const irc::ChannelList& list, irc::ChannelListChange change) {
  switch (change) {
    case irc::ChannelListChange::kStarted:
      // Sorting is off so rows stay in the order they are added.
      tree_->setSortingEnabled(false);
      tree_->clear();
      tree_->setColumnCount(list.extended() ? 4 : 3);
      if (list.extended()) tree_->headerItem()->setText(3, "Mode");
      break;
    case irc::ChannelListChange::kItemAdded:
      // The new item is taken to be the last one; an empty list adds nothing.
      if (!list.items().empty()) AddRow(list.items().back());
      break;
    case irc::ChannelListChange::kEnded:
      // The finished list is in its sorted order; rows follow it.
      tree_->clear();
      for (const auto& item : list.items()) AddRow(item);
      break;
  }
}

std::string ChannelListPane::ChannelAt(int row) const {
  const QTreeWidgetItem* item = tree_->topLevelItem(row);
  // A row out of range gives an empty name.
  if (!item) return {};
  const QByteArray bytes = item->data(0, Qt::UserRole).toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace torva::qt
