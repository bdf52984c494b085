#include "qt/connect_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "qt/qt_text.h"

namespace torva::qt {

ConnectDialog::ConnectDialog(const config::ProfileUser& initial, QWidget* parent)
    : QDialog(parent), initial_(initial) {
  setWindowTitle("Connect");
  auto* form = new QFormLayout(this);
  auto edit = [this](const std::string& value, int max) {
    auto* e = new QLineEdit(FromCp874(value), this);
    e->setMaxLength(max);
    connect(e, &QLineEdit::textChanged, this, [this] { Validate(); });
    return e;
  };
  nick_ = edit(initial.Nick1, 45);
  alt_nick_ = edit(initial.Nick2, 45);
  name_ = edit(initial.Name, 79);
  email_ = edit(initial.EMail, 79);
  const std::string entry =
      initial.ServerPref.empty() ? std::string() : initial.NetworkPref + ":" + initial.ServerPref;
  server_ = edit(entry, 200);
  server_->setPlaceholderText("network:host:ports");
  channel_ = edit("", 200);
  channel_->setPlaceholderText("#channel");
  form->addRow("Nick", nick_);
  form->addRow("Alternate nick", alt_nick_);
  form->addRow("Full name", name_);
  form->addRow("E-mail (user@host)", email_);
  form->addRow("Server", server_);
  form->addRow("Join", channel_);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Validate();
}

void ConnectDialog::Validate() {
  const bool ok = !nick_->text().trimmed().isEmpty() && !server_->text().trimmed().isEmpty() &&
                  !email_->text().contains(' ');
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(ok);
}

config::ProfileUser ConnectDialog::User() const {
  config::ProfileUser u = initial_;
  u.Nick1 = ToCp874(nick_->text().trimmed());
  u.Nick2 = ToCp874(alt_nick_->text().trimmed());
  u.Name = ToCp874(name_->text());
  u.EMail = ToCp874(email_->text().trimmed());
  // "network:host:ports": the network is the part before the first ':'.
  const std::string entry = ToCp874(server_->text().trimmed());
  const auto colon = entry.find(':');
  u.NetworkPref = colon == std::string::npos ? std::string() : entry.substr(0, colon);
  u.ServerPref = colon == std::string::npos ? entry : entry.substr(colon + 1);
  return u;
}

std::string ConnectDialog::Channel() const { return ToCp874(channel_->text().trimmed()); }

}  // namespace torva::qt
