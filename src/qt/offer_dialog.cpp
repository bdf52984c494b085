/*
 * Asks what to do with an offered file. Each button but Rename records its choice in answer_ and
 * accepts the dialog, while Rename only changes the target path and keeps the dialog open.
 * DialogOfferConfirmer runs the dialog modally and reads answer_ afterwards.
 */
#include "qt/offer_dialog.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "qt/qt_text.h"
#include "text/cp874.h"

namespace torva::qt {

using namespace text::literals;

OfferDialog::OfferDialog(const dcc::OfferQuestion& question, QWidget* parent) : QDialog(parent), question_(question) {
  setWindowTitle("DCC Send");
  auto* text = new QLabel(FromCp874(question.nick + std::string(" กำลังพยายามที่จะส่งไฟล์ดังต่อไปนี้ชื่อไฟล์....."_cp874)), this);
  auto* name = new QLabel(QString::fromStdString(question.name), this);
  existing_ = new QLabel(this);
  // When the target exists, its full path, its size in bytes and its last change time in ISO form
  // are shown under the file name.
  if (question.exists) {
    const QFileInfo info(QString::fromStdString(question.target.string()));
    existing_->setText(QString::fromStdString(question.target.string()) + "\n" + QString::number(info.size()) +
                       " bytes, " + info.lastModified().toString(Qt::ISODate));
  }
  existing_->setVisible(question.exists);
  accept_ = new QPushButton("Accept", this);
  resume_ = new QPushButton("Resume", this);
  rename_ = new QPushButton("Rename", this);
  cancel_ = new QPushButton("Cancel", this);
  resume_->setEnabled(question.exists);
  (question.exists ? resume_ : rename_)->setDefault(true);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {accept_, resume_, rename_, cancel_}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(name);
  layout->addWidget(existing_);
  layout->addLayout(buttons);
  connect(accept_, &QPushButton::clicked, this, [this] { Choose(dcc::OfferAnswer::Choice::kAccept); });
  connect(resume_, &QPushButton::clicked, this, [this] { Choose(dcc::OfferAnswer::Choice::kResume); });
  connect(rename_, &QPushButton::clicked, this, [this] { Rename(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Choose(dcc::OfferAnswer::Choice::kCancel); });
}

void OfferDialog::Choose(dcc::OfferAnswer::Choice choice) {
  answer_.choice = choice;
  accept();
}

void OfferDialog::Rename() {
  const QString path = QFileDialog::getSaveFileName(this, "Save as", QString::fromStdString(question_.target.string()));
  // A cancelled save dialog leaves the target as it was.
  if (path.isEmpty()) return;
  // The choice that follows applies to the new target; resume only when it exists.
  answer_.path = path.toStdString();
  existing_->setText(path);
  existing_->setVisible(true);
  resume_->setEnabled(QFileInfo::exists(path));
  accept_->setDefault(true);
}

dcc::OfferAnswer DialogOfferConfirmer::Confirm(const dcc::OfferQuestion& question) {
  // The dialog is parented on the anchor's top-level window, or on nothing when there is no
  // anchor.
  OfferDialog dialog(question, anchor_ ? anchor_->window() : nullptr);
  // A dialog closed without a button, by Escape or the window's close, counts as Cancel with no
  // path; the Cancel button gives the same choice through answer_.
  if (dialog.exec() != QDialog::Accepted) return {dcc::OfferAnswer::Choice::kCancel, {}};
  return dialog.answer();
}

}  // namespace torva::qt
