#pragma once
// The ban list of a channel: mask, set by, time; the selected bans can be lifted.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "windows/member_actions.h"

class QTreeWidget;
class QPushButton;

namespace torva::qt {

class BanListDialog final : public QDialog {
 public:
  BanListDialog(std::string_view channel, const std::vector<windows::BanListRow>& rows, QWidget* parent = nullptr);

  QTreeWidget* tree() const { return tree_; }
  QPushButton* unbanButton() const { return unban_; }
  // The masks of the selected rows, in list order.
  std::vector<std::string> SelectedMasks() const;
  // Unban with the selected masks.
  std::function<void(const std::vector<std::string>& masks)> on_unban;

 private:
  QTreeWidget* tree_;
  QPushButton* unban_;
};

}  // namespace torva::qt
