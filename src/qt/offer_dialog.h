#pragma once
// The question put to the user when a file is offered: the sender and the file; when the
// target exists also its full name, size and time, and Resume becomes the default
// choice. Rename picks another target with a save dialog.

#include <QDialog>

#include "dcc/service.h"

class QLabel;
class QPushButton;

namespace torva::qt {

class OfferDialog final : public QDialog {
 public:
  OfferDialog(const dcc::OfferQuestion& question, QWidget* parent = nullptr);

  dcc::OfferAnswer answer() const { return answer_; }
  QPushButton* acceptButton() const { return accept_; }
  QPushButton* resumeButton() const { return resume_; }
  QPushButton* renameButton() const { return rename_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* existingLabel() const { return existing_; }

 private:
  void Choose(dcc::OfferAnswer::Choice choice);
  void Rename();

  dcc::OfferQuestion question_;
  dcc::OfferAnswer answer_{dcc::OfferAnswer::Choice::kCancel, {}};
  QLabel* existing_;
  QPushButton *accept_, *resume_, *rename_, *cancel_;
};

// Asks with an OfferDialog over the anchor's window.
class DialogOfferConfirmer final : public dcc::OfferConfirmer {
 public:
  explicit DialogOfferConfirmer(QWidget* anchor) : anchor_(anchor) {}
  dcc::OfferAnswer Confirm(const dcc::OfferQuestion& question) override;

 private:
  QWidget* anchor_;
};

}  // namespace torva::qt
