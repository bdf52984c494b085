/*
 * Binds the connection dialog's widgets to a ConnectionDialogModel in both directions. Each line
 * edit and tick box writes straight into its ProfileUser member through a member pointer. Render
 * copies the whole model back into the widgets under rendering_, and every handler checks that
 * flag so that those writes are not taken as user edits. Choosing a network re-renders everything,
 * while choosing or typing a server only re-syncs the TLS box. Toggling TLS rebuilds the server
 * box. Connect validates through the model, and the dialog stays open when it fails.
 */
#include "qt/connect_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/login_identity.h"
#include "qt/network_explorer.h"
#include "qt/qt_text.h"
#include "text/cp874.h"

namespace torva::qt {

// The captions carry their patterns already; they are what the file dialog takes.
QString FileDialogFilter(std::string_view filter) {
  QStringList captions;
  const QStringList parts = FromCp874(filter).split('|');
  // Keeps only the even-indexed parts, the captions: "Profiles (*.ini)|*.ini|All (*.*)|*.*"
  // becomes "Profiles (*.ini);;All (*.*)". A trailing caption with no pattern after it is still
  // kept.
  for (qsizetype i = 0; i < parts.size(); i += 2) captions << parts[i];
  return captions.join(";;");
}

ConnectionDialog::ConnectionDialog(platform::DataDir data_dir, std::filesystem::path profile, QWidget* parent)
    : QDialog(parent), data_dir_(data_dir), model_(std::move(data_dir), std::move(profile)) {
  setWindowTitle("Connect");
  const platform::LoginIdentity login = platform::CurrentLoginIdentity();
  // The login identity arrives as UTF-8, while the model holds CP874 bytes; only blank fields are
  // filled.
  model_.FillBlanksFromLogin(text::Utf8ToCp874(login.login), text::Utf8ToCp874(login.full_name),
                             text::Utf8ToCp874(login.host));
  auto* form = new QFormLayout(this);
  // The helper makes a line edit capped at `max` characters. Each change is converted to CP874 and
  // written to the member the pointer names, unless Render is filling the box.
  auto edit = [this](std::string config::ProfileUser::*field, int max) {
    auto* e = new QLineEdit(this);
    e->setMaxLength(max);
    connect(e, &QLineEdit::textChanged, this, [this, field](const QString& text) {
      if (!rendering_) model_.user().*field = ToCp874(text);
    });
    return e;
  };
  auto check = [this](const char* caption, bool config::ProfileUser::*field) {
    auto* c = new QCheckBox(caption, this);
    connect(c, &QCheckBox::toggled, this, [this, field](bool on) {
      if (!rendering_) model_.user().*field = on;
    });
    return c;
  };
  nick_ = edit(&config::ProfileUser::nick1, 45);
  alt_nick_ = edit(&config::ProfileUser::nick2, 45);
  name_ = edit(&config::ProfileUser::name, 79);
  user_name_ = edit(&config::ProfileUser::email, 79);
  // The check accepts only this form, and its message does not say so.
  user_name_->setPlaceholderText(FromCp874(config::kUserNameForm));
  user_name_->setToolTip("Expected form: " + FromCp874(config::kUserNameForm));
  password_ = edit(&config::ProfileUser::password, 45);
  password_->setEchoMode(QLineEdit::Password);
  user_name_label_ = new QLabel(this);
  network_ = new QComboBox(this);
  server_ = new QComboBox(this);
  // The box is editable so that a server missing from the list can be typed; the typed text
  // becomes server_pref.
  server_->setEditable(true);
  tls_ = new QCheckBox("Secure connection (TLS)", this);
  tls_->setToolTip("Connects with TLS: the port is written with a \"+\" before it");
  invisible_ = check("Invisible", &config::ProfileUser::mode_invisible);
  wallops_ = check("Wallops", &config::ProfileUser::mode_wallops);
  server_notices_ = check("Server notices", &config::ProfileUser::mode_server_notices);
  auto_connect_ = check("Connect at start-up", &config::ProfileUser::auto_connect);
  form->addRow("Network", network_);
  form->addRow("Server", server_);
  form->addRow(tls_);
  form->addRow("Nick", nick_);
  form->addRow("Alternate nick", alt_nick_);
  form->addRow("Full name", name_);
  form->addRow(user_name_label_, user_name_);
  form->addRow("Password", password_);
  form->addRow(invisible_);
  form->addRow(wallops_);
  form->addRow(server_notices_);
  form->addRow(auto_connect_);

  // A new network can bring a different server list and selection, so the whole dialog is rendered
  // again.
  connect(network_, &QComboBox::currentTextChanged, this, [this](const QString& network) {
    if (rendering_) return;
    model_.ChooseNetwork(ToCp874(network));
    Render();
  });
  connect(server_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index of -1 arrives while the box is being cleared, and it is skipped.
    if (rendering_ || index < 0) return;
    model_.ChooseServer(index);
    RenderTls();
  });
  connect(server_, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (rendering_) return;
    model_.user().server_pref = ToCp874(text);
    RenderTls();
  });
  // The model changes the server for TLS. RenderServers refills the server box, which emits its
  // index and text signals, so rendering_ is raised around it to keep those signals from writing
  // back.
  connect(tls_, &QCheckBox::toggled, this, [this](bool on) {
    if (rendering_) return;
    model_.SetTls(on);
    rendering_ = true;
    RenderServers();
    rendering_ = false;
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  buttons->addButton("Connect", QDialogButtonBox::AcceptRole);
  // Captures `buttons` by reference, so it is used only while the constructor runs.
  auto add = [&](const char* caption, void (ConnectionDialog::*action)()) {
    auto* b = buttons->addButton(caption, QDialogButtonBox::ActionRole);
    connect(b, &QPushButton::clicked, this, action);
  };
  add("Load profile...", &ConnectionDialog::LoadProfile);
  add("Save profile as...", &ConnectionDialog::SaveProfileAs);
  add("Servers...", &ConnectionDialog::EditServers);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  inform = [this](const config::DialogMessage& m) {
    QMessageBox::warning(this, FromCp874(m.title), FromCp874(m.text));
  };
  // Opens in the folder of the current profile. A cancelled chooser gives an empty name, which
  // becomes nullopt.
  choose_file = [this](std::string_view title, std::string_view filter,
                       bool save) -> std::optional<std::filesystem::path> {
    const QString dir = FromCp874(model_.profile().parent_path().string());
    const QString file = save ? QFileDialog::getSaveFileName(this, FromCp874(title), dir, FileDialogFilter(filter))
                              : QFileDialog::getOpenFileName(this, FromCp874(title), dir, FileDialogFilter(filter));
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  };
  Render();
}

void ConnectionDialog::Render() {
  // Clearing and refilling the network box emits currentTextChanged, and rendering_ keeps that
  // from calling ChooseNetwork. The preferred network is selected only after the items exist.
  rendering_ = true;
  const config::ProfileUser& u = model_.user();
  nick_->setText(FromCp874(u.nick1));
  alt_nick_->setText(FromCp874(u.nick2));
  name_->setText(FromCp874(u.name));
  user_name_->setText(FromCp874(u.email));
  password_->setText(FromCp874(u.password));
  user_name_label_->setText(FromCp874(model_.user_name_label()));
  invisible_->setChecked(u.mode_invisible);
  wallops_->setChecked(u.mode_wallops);
  server_notices_->setChecked(u.mode_server_notices);
  auto_connect_->setChecked(u.auto_connect);
  network_->clear();
  for (const std::string& n : model_.networks()) network_->addItem(FromCp874(n));
  network_->setCurrentText(FromCp874(u.network_pref));
  RenderServers();
  rendering_ = false;
}

// Sets no rendering_ of its own, so each caller raises it. The edit text is set after the index,
// so server_pref shows even when it is not in the list.
void ConnectionDialog::RenderServers() {
  server_->clear();
  for (const std::string& s : model_.servers()) server_->addItem(FromCp874(s));
  server_->setCurrentIndex(model_.selected_server());
  server_->setEditText(FromCp874(model_.user().server_pref));
  tls_->setChecked(model_.uses_tls());
}

void ConnectionDialog::RenderTls() {
  // Blocking toggled keeps SetTls from running, so the typed or chosen server text is left as it
  // is.
  const QSignalBlocker quiet(tls_);
  tls_->setChecked(model_.uses_tls());
}

void ConnectionDialog::LoadProfile() {
  // A cancelled chooser leaves the model and the widgets untouched.
  if (auto file = choose_file(config::kLoadProfileTitle, config::kLoadProfileFilter, false)) {
    model_.LoadProfile(*file);
    Render();
  }
}

void ConnectionDialog::SaveProfileAs() {
  if (auto file = choose_file(config::kSaveProfileTitle, config::kSaveProfileFilter, true)) {
    std::string error;
    // The model's error text is shown under the title "Error".
    if (!model_.SaveProfileAs(*file, &error)) inform({"Error", error});
  }
}

void ConnectionDialog::EditServers() {
  // The server list window runs modally on the same data directory. Afterwards the model reloads
  // the list whatever the outcome, and every widget is rendered again.
  NetworkExplorer explorer(data_dir_, this);
  explorer.exec();
  model_.ReloadServerList();
  Render();
}

void ConnectionDialog::accept() {
  config::DialogMessage message;
  // When the model refuses, the message is shown and the dialog stays open; QDialog::accept is not
  // reached.
  if (!model_.Connect(&message)) return inform(message);
  QDialog::accept();
}

}  // namespace torva::qt
