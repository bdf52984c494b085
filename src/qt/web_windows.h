#pragma once
// The desktop's web windows: the link catcher's list with its tool bar and the browser
// setup, one small progress window per running fetch, and the web side's message boxes
// and save dialog.

#include <QDialog>
#include <QWidget>
#include <map>

#include "services/link_catcher.h"
#include "windows/web_links.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace torva::qt {

// Browser program, choice of browser, the request format and service, purging and
// catching; a preset fills the service and hides the hand-edited fields.
class WebSetupDialog final : public QDialog {
 public:
  explicit WebSetupDialog(const services::LinkCatcherSettings& settings, QWidget* parent = nullptr);
  services::LinkCatcherSettings settings() const;

  QLineEdit* browser() const { return browser_; }
  QComboBox* choice() const { return choice_; }
  QLineEdit* format() const { return format_; }
  QLineEdit* service() const { return service_; }

 private:
  void ChoiceChanged();
  QLineEdit* browser_;
  QComboBox* choice_;
  QLineEdit* format_;
  QLineEdit* service_;
  QCheckBox* purge_;
  QCheckBox* catching_;
};

// The fetch options: the silence time-out, the banner's delay, step and priority, smooth
// scrolling (shown, not offered), pausing in inactive windows, minimized fetch windows.
class FetchOptionsDialog final : public QDialog {
 public:
  explicit FetchOptionsDialog(const windows::FetchSettings& settings, QWidget* parent = nullptr);
  windows::FetchSettings settings() const;

 private:
  windows::FetchSettings settings_;
  QSpinBox* time_out_;
  QSpinBox* delay_;
  QSpinBox* step_;
  QComboBox* priority_;
  QCheckBox* smooth_;
  QCheckBox* auto_pause_;
  QCheckBox* minimized_;
};

class LinkCatcherWindow final : public QWidget {
 public:
  // `settings_file` keeps the window's place (none: not kept).
  LinkCatcherWindow(windows::WebLinks& web, std::filesystem::path settings_file, QWidget* parent = nullptr);
  ~LinkCatcherWindow() override;

  QListWidget* list() const { return list_; }
  QAction* action(const char* name) const;
  // The list as the catcher holds it now.
  void Refresh();
  // The entry dialog (Add, Edit); replaced in tests. Nothing: cancelled.
  std::function<std::optional<std::string>(std::string_view prompt, std::string_view text)> ask_entry;
  std::function<void(WebSetupDialog&)> run_setup;  // shows the dialog (tests answer it)

 private:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void SavePlace();
  void SelectionChanged();
  void Setup();
  windows::WebLinks& web_;
  std::filesystem::path settings_file_;
  QListWidget* list_;
  bool refreshing_ = false;
};

// One fetch's window: the address, the bytes read, the rate and Cancel.
class FetchWindow final : public QWidget {
 public:
  FetchWindow(windows::WebLinks& web, const windows::FetchJob& job, QWidget* parent = nullptr);
  void Update();
  QLabel* urlLabel() const { return url_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* cpsLabel() const { return cps_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  const windows::FetchJob& job_;
  QLabel* url_;
  QLabel* status_;
  QLabel* cps_;
  QPushButton* cancel_;
};

class DesktopWebView final : public windows::WebView {
 public:
  DesktopWebView(windows::WebLinks& web, const std::filesystem::path& settings_file, QWidget* frame);
  ~DesktopWebView() override;
  LinkCatcherWindow& catcher() { return *catcher_; }
  FetchWindow* WindowOf(const windows::FetchJob& job) const;

  void FetchOpened(const windows::FetchJob& job) override;
  void FetchChanged(const windows::FetchJob& job) override;
  void FetchClosed(const windows::FetchJob& job) override;
  void MessageBox(std::string_view text, std::string_view title) override;
  std::optional<std::filesystem::path> AskSaveFile(std::string_view title,
                                                   const std::filesystem::path& preset) override;
  void Beep() override;
  void LinksChanged() override;

 private:
  windows::WebLinks& web_;
  QWidget* frame_;
  LinkCatcherWindow* catcher_;
  std::map<const windows::FetchJob*, FetchWindow*> windows_;
};

}  // namespace torva::qt
