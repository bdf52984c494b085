#pragma once
// The channel-list pane of a server window: the channels of the last LIST reply as they
// arrive, sorted once the list is complete; a double click joins.

#include <QWidget>

#include <functional>
#include <string_view>

#include "irc/channel_list.h"

class QTreeWidget;

namespace torva::qt {

class ChannelListPane final : public QWidget {
 public:
  explicit ChannelListPane(QWidget* parent = nullptr);

  void Changed(const irc::ChannelList& list, irc::ChannelListChange change);
  // The channel name bytes of a row.
  std::string ChannelAt(int row) const;

  QTreeWidget* tree() const { return tree_; }
  // A double click on a row.
  std::function<void(std::string_view channel)> on_join;

 private:
  void AddRow(const irc::ChannelListItem& item);
  QTreeWidget* tree_;
};

}  // namespace torva::qt
