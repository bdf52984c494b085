#pragma once
// The start-up list editor over AutoConnModel: the profiles connected at start-up, add
// and delete, and the model's question when it closes with changes.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/autoconn_model.h"

class QListWidget;

namespace torva::qt {

class AutoConnectDialog final : public QDialog {
 public:
  explicit AutoConnectDialog(platform::DataDir data_dir, QWidget* parent = nullptr);

  QListWidget* profileList() const { return list_; }
  const config::AutoConnModel& model() const { return model_; }

  // The user's side, replaceable by tests: the profile chooser, the Yes/No/Cancel
  // question and a message.
  std::function<std::optional<std::filesystem::path>()> choose_profile;
  std::function<config::CloseAnswer(std::string_view question)> ask;
  std::function<void(const std::string& message)> inform;

  void AddProfile();
  void DeleteProfile();
  void done(int result) override;  // asks first; may stay open

 private:
  void Refresh();

  config::AutoConnModel model_;
  QListWidget* list_;
};

}  // namespace torva::qt
