/*
 * Shows AutoExecModel's lines joined by newlines in a plain editor; accept converts the text back
 * to code page 874, hands it to the model and saves, keeping the dialog open and calling inform
 * when saving fails.
 */
#include "qt/autoexec_dialog.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace torva::qt {

AutoExecDialog::AutoExecDialog(std::filesystem::path profile, QWidget* parent)
    : QDialog(parent), model_(std::move(profile)) {
  setWindowTitle("After-connect commands");
  auto* layout = new QVBoxLayout(this);
  editor_ = new QPlainTextEdit(this);
  // No wrapping, so each editor line is one command line however long.
  editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QStringList lines;
  for (const std::string& line : model_.lines()) lines << FromCp874(line);
  editor_->setPlainText(lines.join('\n'));
  layout->addWidget(editor_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  inform = [this](const std::string& error) { QMessageBox::warning(this, "After-connect commands", FromCp874(error)); };
}

void AutoExecDialog::accept() {
  // The model changes only on OK; Cancel leaves it untouched.
  model_.SetText(ToCp874(editor_->toPlainText()));
  std::string error;
  if (!model_.Save(&error)) return inform(error);
  QDialog::accept();
}

}  // namespace torva::qt
