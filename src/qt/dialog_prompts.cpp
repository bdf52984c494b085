/*
 * Implements the program's prompt and script-host hooks with modal Qt dialogs, passing each byte
 * string through FromCp874 on the way in and each answer through ToCp874 on the way out. Each
 * dialog is parented on the anchor widget's top-level window, looked up at the moment of asking.
 */
#include "qt/dialog_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>

#include "qt/qt_text.h"

namespace torva::qt {

QWidget* DialogPrompts::Parent() const { return anchor_->window(); }

std::optional<std::string> DialogPrompts::AskLine(std::string_view caption, std::string_view help,
                                                  std::string_view initial) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(Parent(), FromCp874(caption), FromCp874(help), QLineEdit::Normal, FromCp874(initial), &ok);
  // Cancel gives nullopt, so an accepted empty line still comes back as an empty string.
  if (!ok) return std::nullopt;
  return ToCp874(text);
}

bool DialogPrompts::AskYesNo(std::string_view question) {
  return QMessageBox::question(Parent(), QApplication::applicationName(), FromCp874(question)) == QMessageBox::Yes;
}

void DialogPrompts::MessageBox(std::string_view text, std::string_view title) {
  QMessageBox::information(Parent(), FromCp874(title), FromCp874(text));
}

std::optional<std::string> DialogScriptHost::PickFile(std::string_view title, std::string_view initial_dir,
                                                      std::string_view initial_name, std::string_view filter) {
  // The filter comes as "Description|pattern|...": Qt wants "Description (pattern);;...".
  QStringList parts = FromCp874(filter).split('|');
  QStringList filters;
  // Parts are paired as description then pattern, and an odd trailing part is dropped:
  // "Text|*.txt;*.log|All|*" becomes "Text (*.txt *.log);;All (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  QString start = FromCp874(initial_dir);
  if (!initial_name.empty()) start += (start.isEmpty() ? "" : "/") + FromCp874(initial_name);
  const QString chosen = QFileDialog::getOpenFileName(anchor_->window(), FromCp874(title), start, filters.join(";;"));
  // Cancelling the dialog gives an empty name, which is reported as nullopt.
  if (chosen.isEmpty()) return std::nullopt;
  return ToCp874(chosen);
}

void DialogScriptHost::Beep() { QApplication::beep(); }

}  // namespace torva::qt
