#pragma once
// The connection dialog, as far as opening a connection needs it: who the user is and
// which server ("network:host:ports"), and a channel to join once connected.

#include <QDialog>

#include <string>

#include "config/profile.h"

class QLineEdit;
class QDialogButtonBox;

namespace torva::qt {

class ConnectDialog final : public QDialog {
 public:
  explicit ConnectDialog(const config::ProfileUser& initial, QWidget* parent = nullptr);

  // The entries, as code page 874 text.
  config::ProfileUser User() const;
  std::string Channel() const;

  QLineEdit* nickEdit() const { return nick_; }
  QLineEdit* serverEdit() const { return server_; }
  QLineEdit* channelEdit() const { return channel_; }

 private:
  void Validate();

  config::ProfileUser initial_;
  QLineEdit* nick_;
  QLineEdit* alt_nick_;
  QLineEdit* name_;
  QLineEdit* email_;
  QLineEdit* server_;
  QLineEdit* channel_;
  QDialogButtonBox* buttons_;
};

}  // namespace torva::qt
