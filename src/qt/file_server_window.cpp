/*
 * Shows a file server's log and logged-in users in a dialog, and lets the operator view status for
 * users, disconnect them, shut the server down and edit its options. The window copies in the log
 * lines already kept and then registers itself as the server's view. It unregisters in its
 * destructor, so AddLine and UsersChanged reach it only while it exists. The options dialog starts
 * from the current options, and once accepted, its Result goes to SetOptions.
 */
#include "qt/file_server_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "fserve/home_paths.h"
#include "qt/qt_text.h"
#include "qt/text_view.h"

namespace torva::qt {

FileServerWindow::FileServerWindow(fserve::FileServer& server, QWidget* parent) : QDialog(parent), server_(server) {
  setObjectName("fileServerWindow");
  setWindowTitle("File Server");
  log_ = new TextView(this);
  users_ = new QListWidget(this);
  users_->setObjectName("fileServerUsers");
  // Several users can be selected, and both status and disconnect act on every selected row.
  users_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  users_->setMaximumWidth(160);
  status_ = new QPushButton("User status", this);
  disconnect_ = new QPushButton("Disconnect", this);
  shutdown_ = new QPushButton("Shutdown", this);
  options_ = new QPushButton("Options", this);
  auto* top = new QHBoxLayout;
  top->addWidget(log_, 1);
  top->addWidget(users_);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {status_, disconnect_, shutdown_, options_}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  resize(640, 360);

  connect(status_, &QPushButton::clicked, this, [this] { ShowStatus(); });
  connect(disconnect_, &QPushButton::clicked, this, [this] { DisconnectSelected(); });
  connect(shutdown_, &QPushButton::clicked, this, [this] { server_.Shutdown(); });
  connect(options_, &QPushButton::clicked, this, [this] { EditOptions(); });

  // The kept log is copied in before the window becomes the server's view, and then the user list
  // is filled once by hand.
  for (const std::string& line : server_.log()) log_->AddLine(line);
  server_.SetView(this);
  UsersChanged();
}

// Detaching here keeps later log lines and user changes from being sent to a destroyed window.
FileServerWindow::~FileServerWindow() { server_.SetView(nullptr); }

void FileServerWindow::closeEvent(QCloseEvent* e) {
  // Closing the window shuts the server down.
  server_.Shutdown();
  QDialog::closeEvent(e);
}

void FileServerWindow::AddLine(std::string_view line) { log_->AddLine(line); }

void FileServerWindow::UsersChanged() {
  // The list is rebuilt from scratch on each change, so any selection is lost.
  users_->clear();
  for (const fserve::Grant* u : server_.users()) users_->addItem(FromCp874(u->nick));
}

QString FileServerWindow::StatusText(const fserve::Grant& u) {
  // The fields go one per line in a fixed order, and the current directory is the text ShownPath
  // makes from home_text and current.
  return FromCp874("Nickname: " + u.nick + "\nIP address: " + u.peer_address + "\nIRC address: " + u.irc_address +
                   "\nCurrent directory: " + fserve::ShownPath(u.home_text, u.current) +
                   "\nHome directory: " + u.home_text + "\nMaximum gets: " + std::to_string(u.max_gets) +
                   "\nGet count: " + std::to_string(u.get_count) + "\nNetwork: " + u.network);
}

void FileServerWindow::ShowStatus() {
  // Rows are matched back to users by their displayed nick. Every user whose converted nick equals
  // the row text gets its own non-modal box, which is deleted when closed.
  for (const QListWidgetItem* item : users_->selectedItems()) {
    for (const fserve::Grant* u : server_.users()) {
      if (FromCp874(u->nick) != item->text()) continue;
      auto* box = new QMessageBox(QMessageBox::Information, "User status", StatusText(*u), QMessageBox::Ok, this);
      box->setObjectName("fileServerUserStatus");
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->show();
    }
  }
}

void FileServerWindow::DisconnectSelected() {
  // The nicks are copied out before any disconnect, so a list refresh during DisconnectUser cannot
  // pull the selected items away while they are being read.
  std::vector<std::string> nicks;
  for (const QListWidgetItem* item : users_->selectedItems()) nicks.push_back(ToCp874(item->text()));
  for (const std::string& nick : nicks) server_.DisconnectUser(nick);
}

void FileServerWindow::EditOptions() {
  FileServerOptionsDialog dialog(server_.options(), this);
  // The dialog is modal. Cancelling changes nothing, and a failed SetOptions only brings up a
  // warning.
  if (dialog.exec() != QDialog::Accepted) return;
  if (!server_.SetOptions(dialog.Result()))
    QMessageBox::warning(this, "File Server", "The options could not be saved.");
}

FileServerOptionsDialog::FileServerOptionsDialog(const fserve::Options& o, QWidget* parent) : QDialog(parent) {
  setObjectName("fileServerOptions");
  setWindowTitle("File Server Options");
  force_dns_ = new QCheckBox("Force DNS", this);
  force_dns_->setChecked(o.force_dns);
  one_connection_ = new QCheckBox("One connection per address", this);
  one_connection_->setChecked(o.one_connection);
  // Numbers are shown as plain decimal text, and Result reads them back through NumberOrTwo.
  idle_ = new QLineEdit(QString::number(o.idle_timeout_minutes), this);
  max_gets_ = new QLineEdit(QString::number(o.default_max_gets), this);
  homedir_ = new QLineEdit(FromCp874(o.default_homedir), this);
  signon_ = new QLineEdit(FromCp874(o.signon_file), this);
  auto* form = new QFormLayout;
  form->addRow(force_dns_);
  form->addRow(one_connection_);
  form->addRow("Idle timeout (minutes)", idle_);
  form->addRow("Default max. gets", max_gets_);
  form->addRow("Default home directory", homedir_);
  form->addRow("Sign-on file", signon_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// Builds a fresh Options from the widgets alone rather than editing a copy of the one given to the
// constructor.
fserve::Options FileServerOptionsDialog::Result() const {
  fserve::Options o;
  o.force_dns = force_dns_->isChecked();
  o.one_connection = one_connection_->isChecked();
  o.idle_timeout_minutes = fserve::Options::NumberOrTwo(ToCp874(idle_->text()));
  o.default_max_gets = fserve::Options::NumberOrTwo(ToCp874(max_gets_->text()));
  o.default_homedir = ToCp874(homedir_->text());
  o.signon_file = ToCp874(signon_->text());
  return o;
}

}  // namespace torva::qt
