#pragma once
// The options dialog over OptionsDialogModel: one page per group of controls, every
// widget built from the control table and named as its control. Widgets write through
// the model (which keeps ranges and lengths); OK hands the record to the model's Accept.

#include <QDialog>
#include <QFont>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/options_apply.h"
#include "config/options_dialog_model.h"

class QListWidget;
class QStackedWidget;

namespace torva::irc {
class ServerWindow;
}

namespace torva::qt {

class OptionsDialog final : public QDialog {
 public:
  // Edits a copy of `live`; OK stores it back, writes `profile` and tells `target`.
  OptionsDialog(config::OptionsRecord& live, std::filesystem::path profile, config::LiveOptionsTarget* target,
                QWidget* parent = nullptr);

  const config::OptionsDialogModel& model() const { return model_; }
  // The list widget of a list page (its control's name), for the page buttons and tests.
  QListWidget* listWidget(config::OptionsListPage page) const;
  // Add and edit ask for one entry; tests replace the prompt.
  std::function<std::optional<std::string>(const std::string& initial)> prompt_entry;
  // A font button asks for the font; tests replace the chooser.
  std::function<std::optional<QFont>(const QFont& initial)> choose_font;
  // The page list beside the page shown.
  QListWidget* pageList() const { return pages_; }
  QStackedWidget* pageStack() const { return stack_; }
  // The last error of OK (a failed profile write), also shown in a message box.
  const std::string& lastError() const { return last_error_; }

  void accept() override;

 private:
  QWidget* BuildControl(const config::OptionsControl& c, QWidget* page);
  QWidget* BuildListPage(const config::OptionsControl& c, QWidget* page);
  void RefreshList(config::OptionsListPage page);

  config::OptionsRecord& live_;
  std::filesystem::path profile_;
  config::LiveOptionsTarget* target_;
  config::OptionsDialogModel model_;
  std::vector<std::pair<config::OptionsListPage, QListWidget*>> lists_;
  QListWidget* pages_;
  QStackedWidget* stack_;
  std::string last_error_;
};

// A font button's text: the face and the size ("Sans, 9 pt").
QString FontButtonText(const config::FontSpec& spec);

// Opens the dialog on a connection's record and its profile (modal); `fallback_profile`
// when the connection was not opened from one. `live` takes the changes to the running
// connection and its views.
void ShowOptionsDialog(irc::ServerWindow& server, config::LiveOptionsTarget& live,
                       const std::filesystem::path& fallback_profile, QWidget* parent);

}  // namespace torva::qt
