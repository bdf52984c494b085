#pragma once
// The toolbar editor: the main menu as a tree, the icons, and the bar's buttons. A button
// is made from a chosen menu item and icon; OK writes "toolbar.irc", Revert reads it
// again, Cancel leaves it as it was.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <vector>

#include "windows/toolbar_file.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QMenuBar;
class QTreeWidget;

namespace torva::qt {

class ToolbarEditor final : public QDialog {
 public:
  ToolbarEditor(const QMenuBar& menus, std::filesystem::path data_dir, QWidget* parent = nullptr);

  QTreeWidget* menuTree() const { return tree_; }
  QListWidget* icons() const { return icons_; }
  QListWidget* buttons() const { return buttons_; }
  QCheckBox* flat() const { return flat_; }
  const std::vector<windows::ToolbarButton>& bar() const { return bar_; }
  // Appends a button made from the selected item and icon; false (with the message
  // shown) when something is missing or the caption is in the bar already.
  bool AddButton();
  void RemoveButton();
  void Revert();
  // Writes the file and closes; false when it could not be written.
  bool Save();
  // Where messages go (a message box unless a test listens).
  std::function<void(const QString&)> show_message;
  // The check box switched the bar between flat and raised buttons.
  std::function<void(bool flat)> on_flat;

 private:
  void ShowBar();
  void ShowSelectedItem();

  std::filesystem::path data_dir_;
  std::vector<windows::ToolbarButton> bar_;
  QTreeWidget* tree_;
  QListWidget* icons_;
  QListWidget* buttons_;
  QLabel* details_;
  QCheckBox* flat_;
};

}  // namespace torva::qt
