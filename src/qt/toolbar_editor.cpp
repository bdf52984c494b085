/*
 * Edits the toolbar's button list in a dialog. The menu bar's actions become a tree, the icon list
 * holds the built-in icons and any ttb*.bmp files in the data directory, and the right-hand list
 * mirrors bar_. AddButton builds a button from the selected tree item and icon, RemoveButton drops
 * the selected row, and each calls ShowBar afterwards, so list rows stay at the same indices as
 * bar_. The constructor ends with Revert, which loads bar_ from the toolbar file, and Save writes
 * bar_ back before accepting.
 */
#include "qt/toolbar_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qt/qt_text.h"
#include "qt/user_menus.h"

namespace torva::qt {

namespace {

// Item data roles above Qt::UserRole carry each action's object name, hint and numeric tag into
// the tree.
enum Role { kNameRole = Qt::UserRole, kHintRole, kTagRole };

void AddMenuItems(const QList<QAction*>& actions, QTreeWidget* tree, QTreeWidgetItem* parent) {
  for (QAction* a : actions) {
    // Separators and hidden actions get no entry; submenus recurse, so their items nest under the
    // submenu's own entry.
    if (a->isSeparator() || !a->isVisible()) continue;
    QString caption = a->text();
    // Mnemonic ampersands are stripped, so "&File" is shown and stored as "File".
    caption.remove('&');
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, caption);
    item->setData(0, kNameRole, a->objectName());
    // QAction's toolTip falls back to its text, so a tooltip equal to the text is stored as no
    // hint.
    item->setData(0, kHintRole, a->toolTip() == a->text() ? QString() : a->toolTip());
    // An action with no data gives tag 0.
    item->setData(0, kTagRole, a->data().toInt());
    if (a->menu()) AddMenuItems(a->menu()->actions(), tree, item);
  }
}

}  // namespace

ToolbarEditor::ToolbarEditor(const QMenuBar& menus, std::filesystem::path data_dir, QWidget* parent)
    : QDialog(parent), data_dir_(std::move(data_dir)) {
  setWindowTitle("Toolbar");
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  AddMenuItems(menus.actions(), tree_, nullptr);
  icons_ = new QListWidget(this);
  const auto& builtin = windows::BuiltinToolbarIcons();
  for (std::size_t i = 0; i < builtin.size(); ++i) {
    auto* item = new QListWidgetItem(ToolbarIcon(std::string(builtin[i]), data_dir_), "Icon " + QString::number(i));
    // The stored name, not the "Icon N" caption, is what a new button's icon field takes.
    item->setData(Qt::UserRole, QString::fromLatin1(builtin[i].data(), static_cast<qsizetype>(builtin[i].size())));
    icons_->addItem(item);
  }
  for (const QString& file : QDir(QString::fromStdString(data_dir_.string())).entryList({"ttb*.bmp"}, QDir::Files)) {
    auto* item = new QListWidgetItem(ToolbarIcon(file.toStdString(), data_dir_), file);
    item->setData(Qt::UserRole, file);
    icons_->addItem(item);
  }
  buttons_ = new QListWidget(this);
  details_ = new QLabel(this);
  flat_ = new QCheckBox("Flat buttons", this);
  auto* add = new QPushButton("&Add", this);
  auto* remove = new QPushButton("&Remove", this);
  auto* revert = new QPushButton("Re&vert", this);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* lists = new QHBoxLayout;
  lists->addWidget(tree_);
  lists->addWidget(icons_);
  lists->addWidget(buttons_);
  auto* row = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(add), static_cast<QWidget*>(remove), static_cast<QWidget*>(revert),
                     static_cast<QWidget*>(flat_)})
    row->addWidget(w);
  row->addStretch();
  row->addWidget(box);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists);
  layout->addWidget(details_);
  layout->addLayout(row);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { ShowSelectedItem(); });
  connect(add, &QPushButton::clicked, this, [this] { AddButton(); });
  connect(remove, &QPushButton::clicked, this, [this] { RemoveButton(); });
  connect(revert, &QPushButton::clicked, this, [this] { Revert(); });
  connect(box, &QDialogButtonBox::accepted, this, [this] { Save(); });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Set before toggled is connected, so on_flat is not called during construction.
  flat_->setChecked(true);
  connect(flat_, &QCheckBox::toggled, this, [this](bool on) {
    if (on_flat) on_flat(on);
  });
  // The default message sink; tests may replace it after construction.
  show_message = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  Revert();
  resize(640, 400);
}

void ToolbarEditor::ShowSelectedItem() {
  const QTreeWidgetItem* item = tree_->currentItem();
  if (!item) {
    details_->clear();
    return;
  }
  details_->setText(item->data(0, kNameRole).toString() + "   " + item->text(0) + "   " +
                    item->data(0, kHintRole).toString() + "   " + QString::number(item->data(0, kTagRole).toInt()));
}

void ToolbarEditor::ShowBar() {
  buttons_->clear();
  for (const windows::ToolbarButton& b : bar_) buttons_->addItem(FromCp874(b.caption));
}

bool ToolbarEditor::AddButton() {
  const QTreeWidgetItem* item = tree_->currentItem();
  const QListWidgetItem* icon = icons_->currentItem();
  const std::string caption = item ? ToCp874(item->text(0)) : std::string();
  // The presence flags let the check report a missing menu item or icon before either is
  // dereferenced below; a caption already in the bar is rejected here too.
  if (const auto problem = windows::CheckNewToolbarButton(bar_, caption, icon != nullptr, item != nullptr)) {
    show_message(FromCp874(*problem));
    return false;
  }
  windows::ToolbarButton b;
  b.caption = caption;
  b.icon = icon->data(Qt::UserRole).toString().toStdString();
  b.internal = item->data(0, kTagRole).toInt();
  b.command = item->data(0, kNameRole).toString().toStdString();
  b.hint = ToCp874(item->data(0, kHintRole).toString());
  bar_.push_back(std::move(b));
  ShowBar();
  return true;
}

void ToolbarEditor::RemoveButton() {
  const int row = buttons_->currentRow();
  // currentRow is -1 with no selection; because ShowBar lists bar_ in order, a row is also an
  // index into bar_.
  if (row < 0 || static_cast<std::size_t>(row) >= bar_.size()) return;
  bar_.erase(bar_.begin() + row);
  ShowBar();
}

void ToolbarEditor::Revert() {
  bar_ = windows::ReadToolbar(data_dir_ / windows::kToolbarFileName);
  ShowBar();
}

bool ToolbarEditor::Save() {
  std::string error;
  if (!windows::WriteToolbar(data_dir_ / windows::kToolbarFileName, bar_, &error)) {
    // On failure the dialog stays open with bar_ unchanged, so the user can retry or cancel.
    show_message(FromCp874("Unable to save " + std::string(windows::kToolbarFileName) + ": " + error));
    return false;
  }
  accept();
  return true;
}

}  // namespace torva::qt
