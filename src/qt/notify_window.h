#pragma once
// The notify window on the desktop: a small tool window over the frame with a tree of
// networks and the watched nicks on each (the core's windows::NotifyWindow), its popup
// menu of commands for the selected nick, and a button to the notify list editor. Closing
// it destroys it, with the core's window; its place is kept in "vizerazo.ini".

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/data_dir.h"
#include "windows/connection.h"
#include "windows/notify_editor.h"
#include "windows/notify_window.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace torva::qt {

class NotifyListDialog;

class NotifyTreeWindow final : public QWidget, windows::NotifyWindowView {
 public:
  // `current`: the connection the editor edits when no network is selected.
  NotifyTreeWindow(windows::ConnectionList& connections, platform::DataDir data_dir,
                   std::function<windows::Connection*()> current, QWidget* parent = nullptr);
  ~NotifyTreeWindow() override;

  QTreeWidget* tree() const { return tree_; }
  QPushButton* editButton() const { return edit_; }
  windows::NotifyWindow& model() { return model_; }
  // The selected node as the core counts it.
  windows::NotifyWindow::Selection selection() const;
  // The popup menu for the selection, its items enabled as the core says (tests look at it
  // without opening it).
  QMenu* BuildMenu();
  // The editor of the selected network's connection (else the current one); nullptr when
  // there is no connection.
  NotifyListDialog* OpenEditor();
  // Tests answer the editor through this instead of showing it modally.
  std::function<void(NotifyListDialog&)> editor_hook;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void NodesChanged() override;
  void SavePlace();

  windows::ConnectionList& connections_;
  windows::NotifyWindow& model_;
  platform::DataDir data_dir_;
  std::function<windows::Connection*()> current_;
  QTreeWidget* tree_;
  QPushButton* edit_;
};

// The notify list editor of one connection.
class NotifyListDialog final : public QDialog {
 public:
  NotifyListDialog(windows::ConnectionList& connections, windows::Connection& connection, QWidget* parent = nullptr);

  QTreeWidget* list() const { return list_; }
  QLineEdit* nickEdit() const { return nick_; }
  QCheckBox* whoisBox() const { return whois_; }
  QLineEdit* addressEdit() const { return address_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* changeButton() const { return change_; }
  QPushButton* removeButton() const { return remove_; }
  QCheckBox* enabledBox() const { return enabled_; }
  QCheckBox* activeWindowBox() const { return to_active_; }
  QLabel* errorLabel() const { return error_; }
  const windows::NotifyListEditor& editor() const { return editor_; }

  // OK: the edits go to the connection (saved, asked for at once).
  void accept() override;

 private:
  windows::NotifyEntry Entered() const;
  void Fill();
  void Show(const std::string& error);

  windows::ConnectionList& connections_;
  windows::Connection& connection_;
  windows::NotifyListEditor editor_;
  QTreeWidget* list_;
  QLineEdit* nick_;
  QCheckBox* whois_;
  QLineEdit* address_;
  QPushButton* add_;
  QPushButton* change_;
  QPushButton* remove_;
  QCheckBox* enabled_;
  QCheckBox* to_active_;
  QLabel* error_;
};

}  // namespace torva::qt
