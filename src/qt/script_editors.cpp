/*
 * Builds the events and alias dialogs over the core editor models. Each dialog fills a list from
 * the model, shows the selected entry in side panes, and writes pane edits back with Keep before
 * any step that rebuilds the panes, switches entries or saves. While a list is refilled, filling_
 * is set so that its selection and item signals neither call Keep nor show a stale row. Every
 * question goes through an EditorQuestions set whose defaults are Qt dialogs, converting cp874
 * text at the edge. Save writes through the model, shows every message it returns, and accepts the
 * dialog only when the file was written.
 */
#include "qt/script_editors.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSyntaxHighlighter>
#include <QVBoxLayout>

#include "config/ini_file.h"
#include "qt/qt_text.h"

namespace torva::qt {

namespace {

// "Name (*.x)|*.x|Other (*.y)|*.y" as a file dialog's filter: "Name (*.x);;Other (*.y)".
QString DialogFilter(std::string_view filter) {
  QStringList names;
  bool name = true;
  // Pieces between bars alternate name and pattern, and only the names are kept: "Name
  // (*.x)|*.x|Other (*.y)|*.y" gives pieces 0 and 2, so "Name (*.x);;Other (*.y)". A filter with
  // no bar is taken whole as one name, because substr with npos keeps the rest.
  while (true) {
    const std::size_t bar = filter.find('|');
    if (name) names << FromCp874(filter.substr(0, bar));
    name = !name;
    if (bar == std::string_view::npos) break;
    filter.remove_prefix(bar + 1);
  }
  return names.join(";;");
}

EditorQuestions DefaultQuestions(QWidget* owner) {
  EditorQuestions q;
  // A cancelled dialog leaves ok false and yields nothing; an accepted one, even if empty, is
  // converted back to cp874.
  q.ask_line = [owner](std::string_view caption, std::string_view prompt,
                       std::string_view initial) -> std::optional<std::string> {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(owner, FromCp874(caption), FromCp874(prompt), QLineEdit::Normal, FromCp874(initial), &ok);
    if (!ok) return std::nullopt;
    return ToCp874(answer);
  };
  q.ask_yes_no = [owner](std::string_view question) {
    // The owner's title serves as the caption, and only an explicit Yes counts as true.
    return QMessageBox::question(owner, owner->windowTitle(), FromCp874(question)) == QMessageBox::Yes;
  };
  q.ask_file = [owner](std::string_view title, std::string_view filter, const std::filesystem::path& start,
                       bool save) -> std::optional<std::filesystem::path> {
    const QString dir = QString::fromStdString(start.string());
    // Both dialogs return an empty string on Cancel, which becomes nothing below.
    const QString chosen = save ? QFileDialog::getSaveFileName(owner, FromCp874(title), dir, DialogFilter(filter))
                                : QFileDialog::getOpenFileName(owner, FromCp874(title), dir, DialogFilter(filter));
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
  };
  q.inform = [owner](std::string_view message) {
    // Shown as a warning box; every error and save message of both editors comes through here.
    QMessageBox::warning(owner, owner->windowTitle(), FromCp874(message));
  };
  return q;
}

// Event lines that name an event: known names in one colour, unknown ones in another.
class EventLineHighlighter final : public QSyntaxHighlighter {
 public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

 protected:
  // Each block is one editor line: it is classified in cp874 and, unless it is not an event line,
  // coloured over its whole length.
  void highlightBlock(const QString& line) override {
    QTextCharFormat format;
    switch (script::LookOfEventLine(ToCp874(line))) {
      case script::EventLineLook::kOther: return;
      case script::EventLineLook::kKnownEvent: format.setForeground(Qt::darkBlue); break;
      case script::EventLineLook::kUnknownEvent: format.setForeground(Qt::red); break;
    }
    setFormat(0, static_cast<int>(line.size()), format);
  }
};

std::vector<std::string> LinesOf(const QPlainTextEdit* editor) {
  std::vector<std::string> lines;
  // Splitting "a\n\n" gives "a", "", "", and the loop below trims it to just "a". An empty editor
  // gives no lines at all.
  for (const QString& l : editor->toPlainText().split('\n')) lines.push_back(ToCp874(l));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Reverses LinesOf, except that trailing empty lines trimmed there do not come back.
QString TextOf(const std::vector<std::string>& lines) {
  QStringList out;
  for (const auto& l : lines) out << FromCp874(l);
  return out.join('\n');
}

QPushButton* Button(QLayout* layout, const char* caption, const char* name, QWidget* owner) {
  auto* b = new QPushButton(caption, owner);
  // The object name lets the button be found with findChild.
  b->setObjectName(name);
  layout->addWidget(b);
  return b;
}

}  // namespace

// ---- the events editor ----------------------------------------------------------------------

EventsEditor::EventsEditor(script::ScriptFiles& registry, std::filesystem::path profile, const script::EventsFile& file,
                           QWidget* parent)
    : QDialog(parent), model_(registry, std::move(profile), file) {
  setWindowTitle("Events");
  // Installed after the base dialog exists so that it can parent the boxes; callers may replace
  // any member afterwards.
  questions = DefaultQuestions(this);
  auto* layout = new QVBoxLayout(this);
  auto* panes = new QHBoxLayout;
  layout->addLayout(panes);

  auto* left = new QVBoxLayout;
  levels_ = new QListWidget(this);
  levels_->setObjectName("levels");
  left->addWidget(levels_);
  auto* level_buttons = new QHBoxLayout;
  connect(Button(level_buttons, "&Add", "addLevel", this), &QPushButton::clicked, this, [this] { AddLevel(); });
  connect(Button(level_buttons, "Re&name", "renameLevel", this), &QPushButton::clicked, this,
          [this] { RenameLevel(); });
  connect(Button(level_buttons, "&Delete", "deleteLevel", this), &QPushButton::clicked, this,
          [this] { DeleteLevel(); });
  left->addLayout(level_buttons);
  panes->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  users_ = new QListWidget(this);
  users_->setObjectName("users");
  right->addWidget(users_, 1);
  auto* user_buttons = new QHBoxLayout;
  connect(Button(user_buttons, "Add &user", "addUser", this), &QPushButton::clicked, this, [this] { AddUser(); });
  connect(Button(user_buttons, "&Remove user", "removeUser", this), &QPushButton::clicked, this,
          [this] { RemoveUser(); });
  right->addLayout(user_buttons);
  lines_ = new QPlainTextEdit(this);
  lines_->setObjectName("lines");
  lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The highlighter is parented to the document, which owns and deletes it.
  new EventLineHighlighter(lines_->document());
  right->addWidget(lines_, 2);
  panes->addLayout(right, 3);

  auto* bottom = new QHBoxLayout;
  enabled_ = new QCheckBox("&Events enabled", this);
  // Set before the toggled connection is made, so the initial state does not call back into the
  // model.
  enabled_->setChecked(model_.events_enabled());
  connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { model_.SetEventsEnabled(on); });
  bottom->addWidget(enabled_);
  bottom->addStretch();
  connect(Button(bottom, "&Load...", "load", this), &QPushButton::clicked, this, [this] { Load(); });
  connect(Button(bottom, "&Save", "save", this), &QPushButton::clicked, this, [this] { Save(); });
  // Rejecting leaves the file untouched: all edits live only in the model's copy.
  connect(Button(bottom, "Cancel", "cancel", this), &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(bottom);

  // Keep stores the level still recorded in shown_ before ShowLevel replaces the panes with the
  // new row's data.
  connect(levels_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_) return;
    Keep();
    ShowLevel(row);
  });
  // setCheckState while filling also emits this signal, hence the guard; afterwards a checkbox
  // click goes straight to the model.
  connect(levels_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (filling_) return;
    model_.SetLevelEnabled(static_cast<std::size_t>(levels_->row(item)), item->checkState() == Qt::Checked);
  });
  ShowLevels(0);
}

void EventsEditor::ShowLevels(int select) {
  filling_ = true;
  levels_->clear();
  for (std::size_t i = 0; i < model_.level_count(); ++i) {
    auto* item = new QListWidgetItem(FromCp874(model_.level_name(i)), levels_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(model_.level_enabled(i) ? Qt::Checked : Qt::Unchecked);
  }
  // The row is clamped to the last level: with three levels, 5 becomes 2, and with none it becomes
  // -1, which leaves the panes empty and disabled.
  select = std::min(select, static_cast<int>(model_.level_count()) - 1);
  levels_->setCurrentRow(select);
  filling_ = false;
  // Nothing here keeps the old panes, so callers must call Keep first or accept losing them.
  ShowLevel(select);
}

void EventsEditor::ShowLevel(int index) {
  // Recorded first, so that the next Keep writes the panes back to this level.
  shown_ = index;
  users_->clear();
  lines_->clear();
  const bool any = index >= 0;
  users_->setEnabled(any);
  lines_->setEnabled(any);
  if (!any) return;
  const auto i = static_cast<std::size_t>(index);
  for (const auto& u : model_.users(i)) {
    auto* item = new QListWidgetItem(FromCp874(u), users_);
    // User names are edited in place in the list; Keep reads them back as text.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  lines_->setPlainText(TextOf(model_.lines(i)));
}

void EventsEditor::Keep() {
  // shown_ may be -1 after a delete or load, and the bound check keeps an index past the end from
  // reaching the model.
  if (shown_ < 0 || static_cast<std::size_t>(shown_) >= model_.level_count()) return;
  std::vector<std::string> users;
  for (int r = 0; r < users_->count(); ++r) users.push_back(ToCp874(users_->item(r)->text()));
  model_.SetUsers(static_cast<std::size_t>(shown_), users);
  model_.SetLines(static_cast<std::size_t>(shown_), LinesOf(lines_));
}

void EventsEditor::AddLevel() {
  // Keep runs only after the answer, just before the model changes, because ShowLevels rebuilds
  // the panes from the model.
  const auto name = questions.ask_line(script::kAddLevelCaption, script::kAddLevelPrompt, {});
  if (!name) return;
  Keep();
  std::string error;
  // On a refused name the message is shown and the view stays as it was.
  if (!model_.AddLevel(*name, &error)) return questions.inform(error);
  ShowLevels(static_cast<int>(model_.level_count()) - 1);
}

void EventsEditor::RenameLevel() {
  if (shown_ < 0) return;
  const auto i = static_cast<std::size_t>(shown_);
  // The current name is offered as the starting text.
  const auto name = questions.ask_line(script::kRenameLevelCaption, script::kRenameLevelPrompt, model_.level_name(i));
  if (!name) return;
  Keep();
  std::string error;
  if (!model_.RenameLevel(i, *name, &error)) return questions.inform(error);
  ShowLevels(shown_);
}

void EventsEditor::DeleteLevel() {
  if (shown_ < 0) return;
  // No Keep: the shown level's edits go with it, and shown_ is reset so they are never written
  // into the level that takes its index.
  model_.DeleteLevel(static_cast<std::size_t>(shown_));
  shown_ = -1;
  // currentRow still holds the deleted row because the list is not yet cleared: deleting row 2 of
  // 3 selects the new last row, 1.
  ShowLevels(levels_->currentRow());
}

void EventsEditor::AddUser() {
  if (shown_ < 0) return;
  // The placeholder exists only in the list until Keep copies the users into the model.
  auto* item = new QListWidgetItem(FromCp874(script::kNewUserEntry), users_);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  users_->setCurrentItem(item);
  users_->editItem(item);
}

// With no current item this deletes a null pointer, which does nothing; the model learns of the
// removal at the next Keep.
void EventsEditor::RemoveUser() { delete users_->currentItem(); }

void EventsEditor::Load() {
  // The dialog starts in the current file's folder; a cancelled choice changes nothing.
  const auto file =
      questions.ask_file(script::kLoadEventsTitle, script::kEventsFilter, model_.file().parent_path(), false);
  if (!file) return;
  std::string error;
  // The shown panes are not kept, since the loaded file replaces the whole model.
  if (!model_.Load(*file, &error)) return questions.inform(error);
  shown_ = -1;
  // Any toggle this causes feeds the model the value it just read.
  enabled_->setChecked(model_.events_enabled());
  ShowLevels(0);
}

void EventsEditor::Save() {
  // Keep first, or edits in the panes of the shown level would be missing from the file.
  Keep();
  const script::SaveResult saved = model_.Save();
  for (const auto& m : saved.messages) questions.inform(m);
  if (saved.written) accept();
}

// ---- the alias editor -----------------------------------------------------------------------

AliasEditor::AliasEditor(script::ScriptFiles& registry, std::filesystem::path profile, const script::AliasFile& file,
                         const std::filesystem::path& settings_file, QWidget* parent)
    : QDialog(parent), model_(registry, std::move(profile), file), settings_file_(settings_file) {
  setWindowTitle("Aliases");
  questions = DefaultQuestions(this);
  auto* layout = new QVBoxLayout(this);
  auto* splitter = new QSplitter(this);
  names_ = new QListWidget(splitter);
  names_->setObjectName("names");
  body_ = new QPlainTextEdit(splitter);
  body_->setObjectName("body");
  body_->setLineWrapMode(QPlainTextEdit::NoWrap);
  splitter->addWidget(names_);
  splitter->addWidget(body_);
  // The list's saved width, or the default; the body pane gets four times as much, so 120 gives
  // sizes 120 and 480.
  const int width =
      config::IniFile::Open(settings_file_)
          ->ReadInteger(script::kAliasEditorSection, script::kAliasEditorListWidthKey, script::kAliasEditorListWidth);
  splitter->setSizes({width, 4 * width});
  layout->addWidget(splitter, 1);

  auto* buttons = new QHBoxLayout;
  connect(Button(buttons, "&Add", "add", this), &QPushButton::clicked, this, [this] { Add(); });
  connect(Button(buttons, "Re&name", "rename", this), &QPushButton::clicked, this, [this] { Rename(); });
  connect(Button(buttons, "&Delete", "delete", this), &QPushButton::clicked, this, [this] { Delete(); });
  buttons->addStretch();
  backup_ = new QCheckBox("&Backup alias file on save", this);
  backup_->setObjectName("backup");
  // Only read back into the model when saving.
  backup_->setChecked(model_.backup);
  buttons->addWidget(backup_);
  connect(Button(buttons, "&Load...", "load", this), &QPushButton::clicked, this, [this] { Load(); });
  connect(Button(buttons, "&Save", "save", this), &QPushButton::clicked, this, [this] { Save(); });
  connect(Button(buttons, "Save &as...", "saveAs", this), &QPushButton::clicked, this, [this] { SaveAs(); });
  connect(Button(buttons, "Cancel", "cancel", this), &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(buttons);

  connect(names_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_) return;
    Keep();
    ShowBody(row);
  });
  ShowNames(0);
}

// names_ was created inside the splitter, so its parent is the splitter, and its first size is the
// list's width; a failed write is ignored.
AliasEditor::~AliasEditor() {
  // The list's width is kept for the next time.
  if (auto* splitter = qobject_cast<QSplitter*>(names_->parentWidget()); splitter && !splitter->sizes().isEmpty())
    (void)config::IniFile::Open(settings_file_)
        ->WriteInteger(script::kAliasEditorSection, script::kAliasEditorListWidthKey, splitter->sizes().front());
}

void AliasEditor::ShowNames(int select) {
  filling_ = true;
  names_->clear();
  for (const auto& n : model_.names()) names_->addItem(FromCp874(n));
  // Clamped like the events list: no names gives -1 and an empty, disabled body.
  select = std::min(select, names_->count() - 1);
  names_->setCurrentRow(select);
  filling_ = false;
  ShowBody(select);
}

void AliasEditor::ShowBody(int index) {
  // The model decides what is selected, and shown_ copies its answer, which may not equal the
  // requested row.
  model_.Select(index);
  shown_ = model_.selected();
  body_->setEnabled(shown_ >= 0);
  body_->setPlainText(TextOf(model_.body()));
}

void AliasEditor::Keep() {
  if (shown_ < 0) return;
  // The model is re-pointed at the shown alias, since its selection may have moved since ShowBody.
  model_.Select(shown_);
  std::vector<std::string> lines = LinesOf(body_);
  // An alias always keeps at least one line: a blank pane is stored as one empty line.
  if (lines.empty()) lines.emplace_back();
  model_.SetBody(lines);
}

void AliasEditor::Add() {
  const auto answer = questions.ask_line(script::kAddAliasCaption, script::kAddAliasPrompt, {});
  if (!answer) return;
  Keep();
  // A refused name changes nothing; otherwise the list is rebuilt on the row the model selected
  // after adding.
  if (!model_.Add(*answer)) return;
  ShowNames(model_.selected());
}

void AliasEditor::Rename() {
  if (shown_ < 0) return;
  // Renaming reuses the add caption and prompt, offering the current name.
  const auto name = questions.ask_line(script::kAddAliasCaption, script::kAddAliasPrompt,
                                       model_.names()[static_cast<std::size_t>(shown_)]);
  if (!name) return;
  Keep();
  model_.Select(shown_);
  // On a refused name the list is left as it was.
  if (model_.RenameSelected(*name)) ShowNames(shown_);
}

void AliasEditor::Delete() {
  if (shown_ < 0) return;
  model_.Select(shown_);
  // As in the events editor, the deleted alias's pane edits are dropped and shown_ is reset before
  // rebuilding on the same row.
  model_.DeleteSelected();
  shown_ = -1;
  ShowNames(names_->currentRow());
}

void AliasEditor::Load() {
  const auto file =
      questions.ask_file(script::kLoadAliasTitle, script::kAliasFilter, model_.file().parent_path(), false);
  if (!file) return;
  std::string error;
  // A failed load keeps the model and the shown alias as they were.
  if (!model_.Load(*file, &error)) return questions.inform(error);
  shown_ = -1;
  ShowNames(0);
}

void AliasEditor::Save() { SaveTo(model_.file()); }

void AliasEditor::SaveAs() {
  // A save dialog, started in the current file's folder.
  const auto file = questions.ask_file("Save alias file as", script::kAliasFilter, model_.file().parent_path(), true);
  if (file) SaveTo(*file);
}

void AliasEditor::SaveTo(std::filesystem::path file) {
  Keep();
  bool renamed = false;
  // The path is turned into its ".taf" form; renamed reports that the name changed, and only then
  // is the user asked.
  file = script::AliasEditorModel::TafName(file, &renamed);
  // Answering No stops before the backup choice is stored or anything is written.
  if (renamed && !questions.ask_yes_no(script::kSaveAsTafQuestion)) return;
  model_.backup = backup_->isChecked();
  const script::SaveResult saved = model_.Save(file);
  for (const auto& m : saved.messages) questions.inform(m);
  if (saved.written) accept();
}

}  // namespace torva::qt
