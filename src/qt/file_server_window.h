#pragma once
// The file server window: its log, the logged-in users, and buttons for a user's status,
// disconnecting the selected users, shutting the server down and its options.

#include <QDialog>

#include "fserve/file_server.h"

class QLineEdit;
class QCheckBox;
class QListWidget;
class QPushButton;

namespace torva::qt {

class TextView;

class FileServerWindow final : public QDialog, fserve::View {
 public:
  explicit FileServerWindow(fserve::FileServer& server, QWidget* parent = nullptr);
  ~FileServerWindow() override;

  TextView* log() const { return log_; }
  QListWidget* users() const { return users_; }
  QPushButton* statusButton() const { return status_; }
  QPushButton* disconnectButton() const { return disconnect_; }
  QPushButton* shutdownButton() const { return shutdown_; }
  QPushButton* optionsButton() const { return options_; }

  // The status text of a user (what the status button shows for each selected user).
  static QString StatusText(const fserve::Grant& user);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  // fserve::View
  void AddLine(std::string_view line) override;
  void UsersChanged() override;

  void ShowStatus();
  void DisconnectSelected();
  void EditOptions();

  fserve::FileServer& server_;
  TextView* log_;
  QListWidget* users_;
  QPushButton* status_;
  QPushButton* disconnect_;
  QPushButton* shutdown_;
  QPushButton* options_;
};

// The options: two stored switches, the idle time, the default limit and home folder,
// and the sign-on file.
class FileServerOptionsDialog final : public QDialog {
 public:
  FileServerOptionsDialog(const fserve::Options& options, QWidget* parent = nullptr);
  // What the dialog holds now (a time or limit that is not a number reads as 2).
  fserve::Options Result() const;

  QCheckBox* forceDns() const { return force_dns_; }
  QCheckBox* oneConnection() const { return one_connection_; }
  QLineEdit* idleTimeout() const { return idle_; }
  QLineEdit* maxGets() const { return max_gets_; }
  QLineEdit* homedir() const { return homedir_; }
  QLineEdit* signonFile() const { return signon_; }

 private:
  QCheckBox* force_dns_;
  QCheckBox* one_connection_;
  QLineEdit* idle_;
  QLineEdit* max_gets_;
  QLineEdit* homedir_;
  QLineEdit* signon_;
};

}  // namespace torva::qt
