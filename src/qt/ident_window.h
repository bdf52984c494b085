#pragma once
// The ident server's tool window: the user id, system word and port in one row with the
// on/off box after them, and the server's activity log below. It stays on top; closing
// it only hides it, the server goes on. The edits are locked while the server is on; a
// changed port takes effect at the next program start.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "services/ident_server.h"

class QCheckBox;
class QLineEdit;

namespace torva::qt {

class TextView;

class IdentWindow final : public QWidget {
 public:
  // `settings_file` ("vizerazo.ini") keeps the window's place, section "IdentServerForm".
  IdentWindow(services::IdentServer& server, std::filesystem::path settings_file, QWidget* parent = nullptr);
  ~IdentWindow() override;

  QLineEdit* userIdEdit() const { return user_id_; }
  QLineEdit* systemEdit() const { return system_; }
  QLineEdit* portEdit() const { return port_; }
  QCheckBox* activeBox() const { return active_; }
  TextView* log() const { return log_; }

  // Shows the window where it was last, in front.
  void ShowAtPlace();
  // Keeps the window's place in the settings file.
  void SavePlace();

  // Tells the user why the server could not start: a message box, shown without waiting.
  void ReportStartFailure(const std::string& error);
  // Where that message goes instead (tests).
  std::function<void(const QString&)> show_failure;

 private:
  void Switch(bool on);
  void FollowServer();

  services::IdentServer& server_;
  std::filesystem::path settings_file_;
  QLineEdit* user_id_;
  QLineEdit* system_;
  QLineEdit* port_;
  QCheckBox* active_;
  TextView* log_;
  bool placed_ = false;
};

}  // namespace torva::qt
