#pragma once
// The after-connect editor over AutoExecModel: the profile's command lines, one per line
// of the editor, kept whole however long; OK saves them.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

#include "config/autoexec_model.h"

class QPlainTextEdit;

namespace torva::qt {

class AutoExecDialog final : public QDialog {
 public:
  explicit AutoExecDialog(std::filesystem::path profile, QWidget* parent = nullptr);

  QPlainTextEdit* editor() const { return editor_; }
  const config::AutoExecModel& model() const { return model_; }
  // A failed save, shown to the user; tests replace it.
  std::function<void(const std::string& error)> inform;

  void accept() override;  // saves; stays open when the profile cannot be written

 private:
  config::AutoExecModel model_;
  QPlainTextEdit* editor_;
};

}  // namespace torva::qt
