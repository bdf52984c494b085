/*
 * Shows the core notify window's networks and watched nicks as a tree in a small always-on-top
 * tool window, and holds the notify list editor of one connection. The tree window registers as
 * the core window's view, so the core calls NodesChanged to have the tree rebuilt; menu items and
 * double clicks hand a command and the current selection back to the core. The editor collects
 * changes in a NotifyListEditor and applies them to its connection only when OK succeeds. The
 * window's place is kept in an ini file of the data directory.
 */
#include "qt/notify_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/ini_file.h"
#include "qt/qt_text.h"

namespace torva::qt {

namespace {

// The window's place in "vizerazo.ini": section "NotifyWindow" and its keys.
constexpr std::string_view kPlaceFile = "vizerazo.ini";
constexpr std::string_view kPlaceSection = "NotifyWindow";
constexpr std::string_view kLeftKey = "Left", kTopKey = "Top", kWidthKey = "Width", kHeightKey = "Height";

using Item = windows::NotifyWindow::Item;

}  // namespace

NotifyTreeWindow::NotifyTreeWindow(windows::ConnectionList& connections, platform::DataDir data_dir,
                                   std::function<windows::Connection*()> current, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      connections_(connections),
      model_(connections.OpenNotifyWindow()),
      data_dir_(std::move(data_dir)),
      current_(std::move(current)),
      tree_(new QTreeWidget(this)),
      edit_(new QPushButton("&Edit list...", this)) {
  // Closing deletes the widget, and the destructor then releases the core window opened in the
  // member list.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("notifyWindow");
  setWindowTitle(FromCp874(windows::NotifyWindow::Caption()));
  tree_->setHeaderHidden(true);
  tree_->setIndentation(23);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(tree_);
  layout->addWidget(edit_);
  // These are the built-in size and place. They are replaced only when a saved width and height
  // are both positive, and a missing left or top falls back to the same built-in point. Without a
  // data directory path nothing is read.
  resize(148, 250);
  move(467, 236);
  if (!data_dir_.path().empty()) {
    auto ini = config::IniFile::Open(data_dir_.File(std::string(kPlaceFile)));
    const int w = ini->ReadInteger(kPlaceSection, kWidthKey, 0), h = ini->ReadInteger(kPlaceSection, kHeightKey, 0);
    if (w > 0 && h > 0) {
      resize(w, h);
      move(ini->ReadInteger(kPlaceSection, kLeftKey, 467), ini->ReadInteger(kPlaceSection, kTopKey, 236));
    }
  }
  // The menu is built fresh for each request, so its enabled items match the current selection.
  // The core is told the menu is open for the whole blocking exec and closed afterwards.
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = BuildMenu();
    model_.MenuOpened();
    menu->exec(tree_->viewport()->mapToGlobal(at));
    model_.MenuClosed();
    menu->deleteLater();
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem*, int) { model_.Run(Item::kQuery, selection()); });
  connect(edit_, &QPushButton::clicked, this, [this] { OpenEditor(); });
  model_.SetView(this);
  NodesChanged();
}

NotifyTreeWindow::~NotifyTreeWindow() {
  // Detaching first leaves the core window without a view while it is being closed.
  model_.SetView(nullptr);
  connections_.CloseNotifyWindow();
}

windows::NotifyWindow::Selection NotifyTreeWindow::selection() const {
  QTreeWidgetItem* item = tree_->currentItem();
  // No current item gives the default selection. A nick gives its network's row and its own row
  // under it; a network gives its row and -1 for the nick.
  if (!item) return {};
  if (QTreeWidgetItem* parent = item->parent()) return {tree_->indexOfTopLevelItem(parent), parent->indexOfChild(item)};
  return {tree_->indexOfTopLevelItem(item), -1};
}

QMenu* NotifyTreeWindow::BuildMenu() {
  auto* menu = new QMenu(this);
  const auto selected = selection();
  QMenu* dcc = nullptr;
  QMenu* ctcp = nullptr;
  for (const windows::NotifyWindow::MenuEntry& e : windows::NotifyWindow::Menu()) {
    QMenu* under = menu;
    // The DCC and CTCP submenus are made the first time an entry names them and are reused for
    // later entries; other entries go straight on the top menu.
    if (e.submenu == "DCC") under = dcc ? dcc : (dcc = menu->addMenu("DCC"));
    if (e.submenu == "CTCP") under = ctcp ? ctcp : (ctcp = menu->addMenu("CTCP"));
    if (e.separator_before) under->addSeparator();
    // The action reads the selection when it is triggered, not when it is built, and tells the
    // core the menu is closed once its command has run.
    QAction* a = under->addAction(FromCp874(e.caption), this, [this, item = e.item] {
      model_.Run(item, selection());
      model_.MenuClosed();
    });
    a->setEnabled(windows::NotifyWindow::ItemEnabled(e.item, selected));
  }
  // Both submenus need a nick; with only a network or nothing selected they stay greyed.
  const bool nick = selected.nick >= 0;
  if (dcc) dcc->setEnabled(nick);
  if (ctcp) ctcp->setEnabled(nick);
  return menu;
}

NotifyListDialog* NotifyTreeWindow::OpenEditor() {
  windows::Connection* connection = nullptr;
  // The editor prefers the connection of the selected network, found by the node's network name.
  // With no match or no selection it falls back to the caller's current connection.
  if (const auto s = selection(); s.network >= 0)
    connection = connections_.FindNetwork(model_.nodes()[static_cast<std::size_t>(s.network)].network);
  if (!connection && current_) connection = current_();
  if (!connection) return nullptr;
  auto* dialog = new NotifyListDialog(connections_, *connection, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog deletes itself when closed. A hook, when set, receives it instead of it being
  // shown; otherwise open() shows it window-modal and returns at once.
  if (editor_hook) {
    editor_hook(*dialog);
  } else {
    dialog->open();
  }
  return dialog;
}

void NotifyTreeWindow::NodesChanged() {
  // The selection is kept by its texts.
  QString network, nick;
  // The tree is rebuilt from nothing, so only the texts of the current network and nick survive. A
  // nick that moved to another row is found again by its name.
  if (QTreeWidgetItem* item = tree_->currentItem()) {
    if (item->parent()) {
      network = item->parent()->text(0);
      nick = item->text(0);
    } else {
      network = item->text(0);
    }
  }
  tree_->setUpdatesEnabled(false);
  tree_->clear();
  for (const auto& node : model_.nodes()) {
    auto* top = new QTreeWidgetItem(tree_, QStringList{FromCp874(node.network)});
    for (const auto& n : node.nicks) new QTreeWidgetItem(top, QStringList{FromCp874(n)});
    // The network is selected first, so if its nick is gone the network stays the selection.
    if (top->text(0) == network) {
      tree_->setCurrentItem(top);
      for (int i = 0; i < top->childCount(); ++i)
        if (!nick.isEmpty() && top->child(i)->text(0) == nick) tree_->setCurrentItem(top->child(i));
    }
  }
  tree_->expandAll();
  tree_->setUpdatesEnabled(true);
}

void NotifyTreeWindow::changeEvent(QEvent* event) {
  // Activation changes, showing, hiding and closing all tell the core the menu is closed, so the
  // core never keeps it marked open after the window stops being used.
  if (event->type() == QEvent::ActivationChange) model_.MenuClosed();
  QWidget::changeEvent(event);
}

void NotifyTreeWindow::showEvent(QShowEvent* event) {
  model_.MenuClosed();
  QWidget::showEvent(event);
}

void NotifyTreeWindow::hideEvent(QHideEvent* event) {
  model_.MenuClosed();
  QWidget::hideEvent(event);
}

void NotifyTreeWindow::closeEvent(QCloseEvent* event) {
  model_.MenuClosed();
  SavePlace();
  QWidget::closeEvent(event);
}

void NotifyTreeWindow::SavePlace() {
  if (data_dir_.path().empty()) return;
  // Left, top, width and height are written in that order, and && stops at the first failed write.
  auto ini = config::IniFile::Open(data_dir_.File(std::string(kPlaceFile)));
  // A place that cannot be written is only not remembered.
  (void)(ini->WriteInteger(kPlaceSection, kLeftKey, x()) && ini->WriteInteger(kPlaceSection, kTopKey, y()) &&
         ini->WriteInteger(kPlaceSection, kWidthKey, width()) &&
         ini->WriteInteger(kPlaceSection, kHeightKey, height()));
}

// ---- the editor -------------------------------------------------------------------------

NotifyListDialog::NotifyListDialog(windows::ConnectionList& connections, windows::Connection& connection,
                                   QWidget* parent)
    : QDialog(parent),
      connections_(connections),
      connection_(connection),
      editor_(connection.server().settings().options),
      list_(new QTreeWidget(this)),
      nick_(new QLineEdit(this)),
      whois_(new QCheckBox("Ask &WHOIS when the nick comes on", this)),
      address_(new QLineEdit(this)),
      add_(new QPushButton("&Add", this)),
      change_(new QPushButton("&Change", this)),
      remove_(new QPushButton("&Remove", this)),
      enabled_(new QCheckBox("&Notify on", this)),
      to_active_(new QCheckBox("Show in the active &window", this)),
      error_(new QLabel(this)) {
  // The buttons and the list selection all work on editor_, which starts from the connection's
  // options; the connection itself is touched only in accept.
  setWindowTitle("Notify");
  list_->setColumnCount(3);
  list_->setHeaderLabels({"Nick", "WHOIS", "Address"});
  list_->setRootIsDecorated(false);
  address_->setPlaceholderText("user@host: the address is looked up first");
  auto* form = new QFormLayout;
  form->addRow("Nick:", nick_);
  form->addRow("", whois_);
  form->addRow("Address:", address_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(change_);
  buttons->addWidget(remove_);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(error_);
  layout->addWidget(enabled_);
  layout->addWidget(to_active_);
  layout->addWidget(box);
  enabled_->setChecked(editor_.enabled);
  to_active_->setChecked(editor_.to_active_window);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(add_, &QPushButton::clicked, this, [this] {
    // Add and Change put the editor's error text, or an empty one, in the error label, then redraw
    // the list from the editor whatever the outcome.
    Show(editor_.Add(Entered()));
    Fill();
  });
  connect(change_, &QPushButton::clicked, this, [this] {
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    if (row < 0) return;
    Show(editor_.Change(static_cast<std::size_t>(row), Entered()));
    Fill();
  });
  connect(remove_, &QPushButton::clicked, this, [this] {
    const int row = list_->indexOfTopLevelItem(list_->currentItem());
    if (row >= 0 && editor_.Remove(static_cast<std::size_t>(row))) Fill();
  });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    const int row = list_->indexOfTopLevelItem(item);
    // Fill clears the list, which leaves no current item; the negative row then keeps whatever the
    // fields hold.
    if (row < 0) return;
    const windows::NotifyEntry& e = editor_.entries()[static_cast<std::size_t>(row)];
    nick_->setText(FromCp874(e.nick));
    whois_->setChecked(e.whois);
    address_->setText(FromCp874(e.address));
  });
  Fill();
}

windows::NotifyEntry NotifyListDialog::Entered() const {
  return {ToCp874(nick_->text().trimmed()), whois_->isChecked(), ToCp874(address_->text().trimmed())};
}

void NotifyListDialog::Fill() {
  list_->clear();
  for (const windows::NotifyEntry& e : editor_.entries())
    new QTreeWidgetItem(list_, QStringList{FromCp874(e.nick), e.whois ? "yes" : "", FromCp874(e.address)});
}

void NotifyListDialog::Show(const std::string& error) { error_->setText(FromCp874(error)); }

void NotifyListDialog::accept() {
  // The connection may have ended while the dialog was open.
  if (connections_.Contains(&connection_)) {
    editor_.enabled = enabled_->isChecked();
    editor_.to_active_window = to_active_->isChecked();
    std::string error;
    // A failed apply keeps the dialog open with the error shown, and a blank error is replaced by
    // a fixed text. A connection that has ended lets the dialog close with nothing applied.
    if (!windows::ApplyNotifyEdits(connection_, editor_, &error)) {
      Show(error.empty() ? "The notify list could not be saved." : error);
      return;
    }
  }
  QDialog::accept();
}

}  // namespace torva::qt
