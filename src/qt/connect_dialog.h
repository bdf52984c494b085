#pragma once
// The connection dialog: who the user is on a connection and which server, from the
// connection profile and "servers.ini".

#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/connection_dialog_model.h"
#include "config/profile.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QDialogButtonBox;

namespace torva::qt {

// A file chooser's filter, "caption|pattern|caption|pattern", as the file dialog takes it.
QString FileDialogFilter(std::string_view filter);

// The full connection dialog over ConnectionDialogModel: the profile's "User" fields, the
// network and server boxes from "servers.ini", Load profile, Save profile as and the
// server list window. Connect validates and writes through the model.
class ConnectionDialog final : public QDialog {
 public:
  ConnectionDialog(platform::DataDir data_dir, std::filesystem::path profile, QWidget* parent = nullptr);

  config::ConnectionDialogModel& model() { return model_; }
  QLineEdit* nickEdit() const { return nick_; }
  QLineEdit* userNameEdit() const { return user_name_; }
  QLabel* userNameLabel() const { return user_name_label_; }
  QComboBox* networkBox() const { return network_; }
  QComboBox* serverBox() const { return server_; }
  QCheckBox* tlsBox() const { return tls_; }

  // The user's side, replaceable by tests: a message box and the file chooser (title,
  // filter as "caption|pattern|...", saving or opening; nothing when cancelled).
  std::function<void(const config::DialogMessage&)> inform;
  std::function<std::optional<std::filesystem::path>(std::string_view title, std::string_view filter, bool save)>
      choose_file;

  void LoadProfile();
  void SaveProfileAs();
  void EditServers();
  void accept() override;  // Connect

 private:
  void Render();
  void RenderServers();
  // The TLS tick box follows the server text.
  void RenderTls();

  platform::DataDir data_dir_;
  config::ConnectionDialogModel model_;
  QLineEdit* nick_;
  QLineEdit* alt_nick_;
  QLineEdit* name_;
  QLabel* user_name_label_;
  QLineEdit* user_name_;
  QLineEdit* password_;
  QComboBox* network_;
  QComboBox* server_;
  QCheckBox* tls_;
  QCheckBox* invisible_;
  QCheckBox* wallops_;
  QCheckBox* server_notices_;
  QCheckBox* auto_connect_;
  bool rendering_ = false;
};

}  // namespace torva::qt
