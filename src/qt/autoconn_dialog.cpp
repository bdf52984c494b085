/*
 * Edits the start-up list through AutoConnModel: each add or delete goes to the model and the list
 * widget is then rebuilt from model_.profiles(). The constructor sets choose_profile, ask and
 * inform to Qt dialogs; tests may replace them afterwards. done() routes every way of closing
 * through the model's close question.
 */
#include "qt/autoconn_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "qt/connect_dialog.h"
#include "qt/qt_text.h"

namespace torva::qt {

AutoConnectDialog::AutoConnectDialog(platform::DataDir data_dir, QWidget* parent) : QDialog(parent), model_(data_dir) {
  setWindowTitle("Startup connections");
  auto* layout = new QHBoxLayout(this);
  list_ = new QListWidget(this);
  layout->addWidget(list_);
  auto* column = new QVBoxLayout;
  layout->addLayout(column);
  auto* add = new QPushButton("Add...", this);
  auto* remove = new QPushButton("Delete", this);
  auto* close = new QPushButton("Close", this);
  column->addWidget(add);
  column->addWidget(remove);
  column->addStretch();
  column->addWidget(close);
  connect(add, &QPushButton::clicked, this, &AutoConnectDialog::AddProfile);
  connect(remove, &QPushButton::clicked, this, &AutoConnectDialog::DeleteProfile);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  // Captured by value as the file dialog's starting directory.
  const QString dir = FromCp874(data_dir.path().string());
  choose_profile = [this, dir]() -> std::optional<std::filesystem::path> {
    const QString file = QFileDialog::getOpenFileName(this, FromCp874(config::kAddStartupProfileTitle), dir,
                                                      FileDialogFilter(config::kAddStartupProfileFilter));
    if (file.isEmpty()) return std::nullopt;
    // toStdString gives UTF-8, the file system's form, not code page 874.
    return std::filesystem::path(file.toStdString());
  };
  ask = [this](std::string_view question) {
    switch (QMessageBox::question(this, windowTitle(), FromCp874(question),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
      case QMessageBox::Yes: return config::CloseAnswer::kYes;
      case QMessageBox::No: return config::CloseAnswer::kNo;
      // Escape or closing the message box also counts as Cancel.
      default: return config::CloseAnswer::kCancel;
    }
  };
  inform = [this](const std::string& message) { QMessageBox::warning(this, windowTitle(), FromCp874(message)); };
  Refresh();
}

void AutoConnectDialog::Refresh() {
  list_->clear();
  // Rows follow the model's order, so a row number is the index Delete expects.
  for (const std::string& p : model_.profiles()) list_->addItem(FromCp874(p));
}

void AutoConnectDialog::AddProfile() {
  const auto file = choose_profile();
  if (!file) return;
  std::string error;
  if (!model_.Add(file->string(), &error)) return inform(error);
  Refresh();
  list_->setCurrentRow(list_->count() - 1);
}

void AutoConnectDialog::DeleteProfile() {
  const int row = list_->currentRow();
  // A row the model refuses leaves the list as it was.
  if (row < 0 || !model_.Delete(static_cast<std::size_t>(row))) return;
  Refresh();
  // Example: deleting row 2 of 3 leaves 2 rows and selects row 1; an emptied list gives -1, no
  // selection.
  list_->setCurrentRow(std::min(row, list_->count() - 1));
}

void AutoConnectDialog::done(int result) {
  // With no question the dialog closes at once.
  if (const auto question = model_.CloseQuestion()) {
    std::string error;
    // Close returning false keeps the dialog open; a failure without text shows no message.
    if (!model_.Close(ask(*question), &error)) {
      if (!error.empty()) inform(error);
      return;
    }
  }
  QDialog::done(result);
}

}  // namespace torva::qt
