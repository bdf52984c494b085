/*
 * Edits a PopupSet's definitions in a tabbed dialog, with one plain-text page per place from
 * PopupPlaces, held in pages_ and file_names_ at the place's numeric value. Edits stay in the
 * widgets and in file_names_ until Save, which hands the changed file names and the lines of
 * modified pages to the set in a single PopupSet::Save call. Load, Test and the code buttons all
 * act on the page at the current tab index. That index is used as the array index, so the tab
 * order must match the place values. Cancel rejects without touching the set.
 */
#include "qt/popup_editor.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "qt/qt_text.h"
#include "qt/user_menus.h"
#include "script/text_file.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::qt {

namespace {

// The place names and keys are read as Latin-1, while page text goes through code page 874.
QString Latin(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

QString JoinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  // The trailing newline is dropped, so {"a", "b"} becomes "a\nb" and no lines give an empty page.
  if (!joined.empty()) joined.pop_back();
  return FromCp874(joined);
}

std::vector<std::string> SplitPage(const QPlainTextEdit* page) {
  return text::SplitLines(ToCp874(page->toPlainText()));
}

}  // namespace

PopupEditor::PopupEditor(windows::PopupSet& popups, QWidget* parent) : QDialog(parent), popups_(popups) {
  tabs_ = new QTabWidget(this);
  for (const windows::PopupPlaceInfo& p : windows::PopupPlaces()) {
    auto* page = new QPlainTextEdit(tabs_);
    page->setObjectName(Latin(p.editor_page));
    page->setPlainText(JoinLines(popups_.lines(p.place)));
    // The text that was loaded does not count as an edit, so Save leaves untouched pages alone.
    page->document()->setModified(false);
    pages_[static_cast<std::size_t>(p.place)] = page;
    file_names_[static_cast<std::size_t>(p.place)] = popups_.file_name(p.place);
    tabs_->addTab(page, Latin(p.key));
  }
  auto* load = new QPushButton("&Load...", this);
  auto* test = new QPushButton("&Test", this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  auto* row = new QHBoxLayout;
  row->addWidget(load);
  row->addWidget(test);
  row->addStretch();
  row->addWidget(buttons);
  // The formatting codes: bold, underline, italics, colour, colour off, fixed and symbol font.
  auto* codes = new QHBoxLayout;
  for (const auto& [caption, code] :
       {std::pair{"B", '\x02'}, std::pair{"U", '\x1f'}, std::pair{"I", '\x16'}, std::pair{"K", '\x03'},
        std::pair{"K off", '\x04'}, std::pair{"Fixed", '\x11'}, std::pair{"Symbol", '\x12'}}) {
    auto* b = new QPushButton(caption, this);
    // The object name is "code" plus the byte's decimal value, so '\x02' gives "code2".
    b->setObjectName(QString("code") + QString::number(static_cast<int>(code)));
    // The init-capture copies the structured binding's value into the lambda.
    connect(b, &QPushButton::clicked, this, [this, code = code] { InsertCode(code); });
    codes->addWidget(b);
  }
  codes->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(codes);
  layout->addWidget(tabs_);
  layout->addLayout(row);
  // Each page has its own file name, so the caption follows the tab.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { UpdateCaption(); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Save(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(load, &QPushButton::clicked, this, [this] {
    const QString file =
        QFileDialog::getOpenFileName(this, "Load popup definition: " + tabs_->tabText(tabs_->currentIndex()), {},
                                     "Popup Files (*.irc);;All files (*)");
    // An empty name means the file dialog was cancelled.
    if (!file.isEmpty()) LoadFile(file);
  });
  connect(test, &QPushButton::clicked, this, [this] {
    QMenu* menu = TestMenu();
    // TestMenu leaves the menu to the caller, so it is freed when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(width() / 4, height() / 4)));
  });
  UpdateCaption();
  resize(520, 380);
}

void PopupEditor::UpdateCaption() {
  // currentIndex() is -1 when there are no tabs; the clamp maps that to page 0.
  const auto i = static_cast<std::size_t>(std::max(0, tabs_->currentIndex()));
  setWindowTitle("Popups (" + FromCp874(text::LowerAZ(file_names_[i])) + ")");
}

void PopupEditor::LoadFile(const QString& file) {
  const auto i = static_cast<std::size_t>(std::max(0, tabs_->currentIndex()));
  std::vector<std::string> lines;
  // When the read fails the page is emptied, but the new file name is still taken.
  if (!script::LoadTextLines(file.toStdString(), lines)) lines.clear();
  file_names_[i] = ToCp874(file);
  pages_[i]->setPlainText(JoinLines(lines));
  // The page is marked modified so Save writes the loaded lines to the new file even if they are
  // not edited.
  pages_[i]->document()->setModified(true);
  UpdateCaption();
}

QMenu* PopupEditor::TestMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("TestPopupMenu");
  int number = 1;
  const windows::PopupMenu tree =
      windows::BuildPopupMenu(SplitPage(pages_[static_cast<std::size_t>(std::max(0, tabs_->currentIndex()))]), &number);
  // Every entry ignores its command lines and only shows the test message.
  BuildUserMenu(menu, tree, [this](const std::vector<std::string>&) {
    QMessageBox::information(this, windowTitle(), "Popup Test");
  });
  return menu;
}

void PopupEditor::InsertCode(char code) {
  QPlainTextEdit* page = pages_[static_cast<std::size_t>(std::max(0, tabs_->currentIndex()))];
  QTextCursor cursor = page->textCursor();
  // The code byte becomes a QChar of the same value.
  const QString mark(QChar(static_cast<char16_t>(code)));
  // A selection "hi" with code 2 becomes "\x02hi\x02"; with no selection a single code goes in at
  // the caret.
  cursor.insertText(cursor.hasSelection() ? mark + cursor.selectedText() + mark : mark);
  page->setTextCursor(cursor);
}

bool PopupEditor::Save() {
  // Only modified pages get lines here; entries left empty keep the set's current lines for that
  // place.
  std::array<std::optional<std::vector<std::string>>, windows::kPopupPlaceCount> changed;
  for (const windows::PopupPlaceInfo& p : windows::PopupPlaces()) {
    const auto i = static_cast<std::size_t>(p.place);
    if (file_names_[i] != popups_.file_name(p.place)) popups_.SetFileName(p.place, file_names_[i]);
    if (pages_[i]->document()->isModified()) changed[i] = SplitPage(pages_[i]);
  }
  std::string error;
  // On failure the dialog stays open with the error shown, and the file names set above remain in
  // the set.
  if (!popups_.Save(changed, &error)) {
    QMessageBox::warning(this, windowTitle(), FromCp874(error));
    return false;
  }
  accept();
  return true;
}

bool EditPopupDefinitions(windows::PopupSet& popups, QWidget* parent) {
  PopupEditor editor(popups, parent);
  // Only Save calls accept(), so Accepted means the save succeeded.
  return editor.exec() == QDialog::Accepted;
}

}  // namespace torva::qt
