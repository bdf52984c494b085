/*
 * Lets the user edit a channel's mode flags, key, limit and topic. The constructor makes one check
 * box per letter of kLetters, checked from the given modes, and fills the text fields through
 * FromCp874. modes() and topic() read the widgets back through ToCp874, and box() finds a letter's
 * check box. Editing the key or limit field keeps that letter's box in step.
 */
#include "qt/mode_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace torva::qt {

namespace {
constexpr const char* kCaptions[] = {"Secret (s)",
                                     "Topic by ops only (t)",
                                     "Invite only (i)",
                                     "Moderated (m)",
                                     "No outside messages (n)",
                                     "Private (p)",
                                     "Key (k)",
                                     "Limit (l)"};
}  // namespace

ModeDialog::ModeDialog(std::string_view channel, const windows::ChannelModes& modes, std::string_view topic,
                       QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Channel Modes - " + FromCp874(channel));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  windows::ChannelModes m = modes;
  for (std::size_t i = 0; i < kLetters.size(); ++i) {
    boxes_[i] = new QCheckBox(kCaptions[i], this);
    // A letter for which Flag gives no flag leaves its box unchecked.
    if (bool* flag = m.Flag(kLetters[i])) boxes_[i]->setChecked(*flag);
    // Boxes fill columns of four: index 5 goes to row 1, column 1.
    grid->addWidget(boxes_[i], static_cast<int>(i % 4), static_cast<int>(i / 4));
  }
  layout->addLayout(grid);
  auto* form = new QFormLayout;
  key_ = new QLineEdit(FromCp874(modes.key), this);
  limit_ = new QLineEdit(FromCp874(modes.limit), this);
  // The validator still lets the field be empty, so the limit can come back as an empty string.
  limit_->setValidator(new QIntValidator(0, 99999, limit_));
  topic_ = new QLineEdit(FromCp874(topic), this);
  form->addRow("Key:", key_);
  form->addRow("Limit:", limit_);
  form->addRow("Topic:", topic_);
  layout->addLayout(form);
  // Typing a key or a limit sets its box.
  connect(key_, &QLineEdit::textEdited, this, [this](const QString& t) { box('k')->setChecked(!t.isEmpty()); });
  // textEdited fires only on the user's edits, not on the texts set above; clearing a field
  // unchecks its box.
  connect(limit_, &QLineEdit::textEdited, this, [this](const QString& t) { box('l')->setChecked(!t.isEmpty()); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

QCheckBox* ModeDialog::box(char letter) const {
  const auto at = kLetters.find(letter);
  // A letter outside kLetters gives nullptr, so the handlers above need 'k' and 'l' to be in
  // kLetters.
  return at == std::string_view::npos ? nullptr : boxes_[at];
}

windows::ChannelModes ModeDialog::modes() const {
  windows::ChannelModes m;
  // Starts from a default ChannelModes and overwrites each listed letter's flag from its box.
  for (std::size_t i = 0; i < kLetters.size(); ++i) *m.Flag(kLetters[i]) = boxes_[i]->isChecked();
  // The key goes with "-k" as well: servers want it to take the key away.
  m.key = ToCp874(key_->text().trimmed());
  if (m.l) m.limit = ToCp874(limit_->text().trimmed());
  return m;
}

// The topic is returned untrimmed, unlike the key and the limit.
std::string ModeDialog::topic() const { return ToCp874(topic_->text()); }

}  // namespace torva::qt
