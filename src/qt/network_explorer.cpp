/*
 * Shows the networks and servers of a ServerListModel in two lists and turns each button, list
 * edit and close into a model call, then redraws the lists from the model. The model decides and
 * reports errors as text; the dialog shows them through inform and asks through confirm and
 * edit_server, which tests may replace. Both lists are rebuilt whole after each change. The
 * network list is rebuilt with its signals blocked, so the rebuild cannot feed back into the
 * selection or rename handlers.
 */
#include "qt/network_explorer.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "qt/qt_text.h"

namespace torva::qt {

NetworkExplorer::NetworkExplorer(platform::DataDir data_dir, QWidget* parent)
    : QDialog(parent), model_(std::move(data_dir)) {
  setWindowTitle("Servers");
  auto* outer = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  outer->addLayout(lists);
  networks_ = new QListWidget(this);
  networks_->setObjectName("networks");
  lists->addWidget(networks_, 1);
  servers_ = new QTreeWidget(this);
  servers_->setObjectName("servers");
  servers_->setHeaderLabels({"Description", "Host", "Port"});
  servers_->setRootIsDecorated(false);
  lists->addWidget(servers_, 2);

  auto* buttons = new QHBoxLayout;
  outer->addLayout(buttons);
  // Buttons made here are not auto-default, so Enter in the dialog does not press whichever of
  // them last had focus.
  auto add = [&](const char* caption, void (NetworkExplorer::*action)()) {
    auto* b = new QPushButton(caption, this);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, action);
  };
  add("New network", &NetworkExplorer::NewNetwork);
  add("Delete network", &NetworkExplorer::DeleteNetwork);
  add("New server", &NetworkExplorer::NewServer);
  add("Delete server", &NetworkExplorer::DeleteServer);
  add("Properties", &NetworkExplorer::EditServer);
  auto* up = new QPushButton("Up", this);
  auto* down = new QPushButton("Down", this);
  buttons->addWidget(up);
  buttons->addWidget(down);
  connect(up, &QPushButton::clicked, this, [this] { MoveServer(-1); });
  connect(down, &QPushButton::clicked, this, [this] { MoveServer(1); });
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  outer->addWidget(close);
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // The default user side: message boxes and the server properties dialog, each with this dialog
  // as parent.
  confirm = [this](std::string_view question) {
    return QMessageBox::question(this, "Servers", FromCp874(question)) == QMessageBox::Yes;
  };
  inform = [this](std::string_view message) { QMessageBox::information(this, "Servers", FromCp874(message)); };
  edit_server = [this](const config::ServerEntry& entry) { return AskServerProperties(entry, this); };

  connect(networks_, &QListWidget::currentRowChanged, this, [this](int row) {
    // A negative row, or the network the model already has selected, needs no call to the model.
    if (row < 0 || row == model_.selected()) return;
    std::string error;
    // When the model refuses the switch, the list is put back on the model's network with signals
    // blocked so this handler does not run again; the server list is redrawn either way.
    if (!model_.SelectNetwork(row, &error)) {
      Report(error);
      const QSignalBlocker block(networks_);
      networks_->setCurrentRow(model_.selected());
    }
    RefreshServers(0);
  });
  // Networks are renamed by editing a list item in place, and a text equal to the model's name is
  // no rename. After the attempt the list is rebuilt from the model, so a refused name reverts to
  // the stored one.
  connect(networks_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = networks_->row(item);
    if (row < 0 || static_cast<std::size_t>(row) >= model_.networks().size()) return;
    const std::string name = ToCp874(item->text());
    if (name == model_.networks()[static_cast<std::size_t>(row)]) return;
    std::string error;
    if (!model_.RenameNetwork(row, name, &error)) Report(error);
    RefreshNetworks();
  });
  RefreshNetworks();
  if (!model_.networks().empty()) networks_->setCurrentRow(0);
}

void NetworkExplorer::RefreshNetworks() {
  // Blocking keeps clear() and setCurrentRow() from reaching the row handler, which would call
  // SelectNetwork, and keeps the new items from reaching the rename handler.
  const QSignalBlocker block(networks_);
  networks_->clear();
  for (const std::string& name : model_.networks()) {
    auto* item = new QListWidgetItem(FromCp874(name), networks_);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  networks_->setCurrentRow(model_.selected());
}

void NetworkExplorer::RefreshServers(int current) {
  servers_->clear();
  for (const config::ServerEntry& e : model_.servers())
    new QTreeWidgetItem(servers_, {FromCp874(e.description), FromCp874(e.host), FromCp874(e.port)});
  // The requested row is clamped into the list: after deleting the third of three servers, row 2
  // becomes 1; an empty list selects nothing.
  if (servers_->topLevelItemCount() > 0)
    servers_->setCurrentItem(servers_->topLevelItem(std::clamp(current, 0, servers_->topLevelItemCount() - 1)));
}

void NetworkExplorer::Report(const std::string& error) {
  // Failures that come without text show nothing.
  if (!error.empty()) inform(error);
}

void NetworkExplorer::NewNetwork() {
  std::string error;
  const int index = model_.NewNetwork(&error);
  if (index < 0) return Report(error);
  RefreshNetworks();
  RefreshServers(0);
  // The new item opens for editing at once; the typed name arrives through the rename handler.
  networks_->editItem(networks_->item(index));
}

void NetworkExplorer::DeleteNetwork() {
  const int row = networks_->currentRow();
  if (row < 0) return;
  std::string error;
  if (!model_.DeleteNetwork(row, &error)) Report(error);
  // Both lists are rebuilt from whatever the model now holds, whether or not the delete succeeded.
  RefreshNetworks();
  RefreshServers(0);
}

void NetworkExplorer::NewServer() {
  // Servers belong to the selected network, so without one there is nowhere to add. The properties
  // dialog starts from an empty entry, and the appended server, last in the model, is selected.
  if (model_.selected() < 0) return;
  if (auto entry = edit_server(config::ServerEntry{})) {
    model_.AddServer(*entry);
    RefreshServers(static_cast<int>(model_.servers().size()) - 1);
  }
}

void NetworkExplorer::DeleteServer() {
  const int row = servers_->indexOfTopLevelItem(servers_->currentItem());
  if (row < 0) return;
  const auto index = static_cast<std::size_t>(row);
  // The model says whether the server may go and with what text. If refused, the text is only
  // shown; if allowed, it becomes the yes/no question.
  const auto step = model_.AskDeleteServer(index);
  if (!step.allowed) return inform(step.message);
  if (!confirm(step.message)) return;
  model_.DeleteServer(index);
  RefreshServers(row);
}

void NetworkExplorer::EditServer() {
  const int row = servers_->indexOfTopLevelItem(servers_->currentItem());
  if (row < 0) return;
  const auto index = static_cast<std::size_t>(row);
  if (auto entry = edit_server(model_.servers()[index])) {
    model_.SetServer(index, *entry);
    RefreshServers(row);
  }
}

void NetworkExplorer::MoveServer(int by) {
  const int row = servers_->indexOfTopLevelItem(servers_->currentItem());
  const int to = row + by;
  // Moves past either end are ignored: row 0 with by -1 gives to -1. The moved server stays
  // selected at its new row.
  if (row < 0 || to < 0 || to >= static_cast<int>(model_.servers().size())) return;
  if (model_.MoveServer(static_cast<std::size_t>(row), static_cast<std::size_t>(to))) RefreshServers(to);
}

void NetworkExplorer::done(int result) {
  // Every way of closing, whether the Close button, Escape or reject, passes through done, so the
  // model's pending changes are written here. A write error is shown, but the dialog still closes.
  std::string error;
  if (!model_.Close(&error)) Report(error);
  QDialog::done(result);
}

std::optional<config::ServerEntry> AskServerProperties(const config::ServerEntry& entry, QWidget* parent) {
  config::ServerProperties props = config::ServerProperties::From(entry);
  QDialog dialog(parent);
  dialog.setWindowTitle("Server properties");
  auto* form = new QFormLayout(&dialog);
  auto* description = new QLineEdit(FromCp874(props.description), &dialog);
  auto* host = new QLineEdit(FromCp874(props.host), &dialog);
  auto* port = new QLineEdit(FromCp874(props.port), &dialog);
  port->setObjectName("port");
  form->addRow("Description", description);
  form->addRow("Host", host);
  form->addRow("Port", port);
  auto* tls = new QCheckBox("Secure connection (TLS)", &dialog);
  tls->setObjectName("tls");
  tls->setChecked(props.tls);
  form->addRow(tls);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Cancel ends the loop with nothing. On OK the fields are read into props and Accept checks
  // them; a refusal shows a warning and runs the dialog again with the user's text still in its
  // fields.
  while (dialog.exec() == QDialog::Accepted) {
    props = {ToCp874(description->text()), ToCp874(host->text()), ToCp874(port->text()), tls->isChecked()};
    std::string error;
    if (auto accepted = props.Accept(&error)) return accepted;
    QMessageBox::warning(&dialog, "Server properties", FromCp874(error));
  }
  return std::nullopt;
}

}  // namespace torva::qt
