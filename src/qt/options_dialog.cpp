/*
 * Builds the options dialog from the table config::OptionsControls(). Controls are split into
 * pages at the names in kPages, each control gets a widget by its kind, and list controls get a
 * list with Add, Edit and Delete buttons. Every widget change goes straight to the options model,
 * and where the model refuses, the widget is set back to the model's value. OK calls the model's
 * Accept with the live record, the profile path and the target. The font chooser and the entry
 * prompt are held in replaceable functions.
 */
#include "qt/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "irc/server_window.h"
#include "qt/qt_text.h"

namespace torva::qt {

namespace {

using config::OptionsControl;
using config::OptionsControlKind;
using config::OptionsListPage;

// A page starts at the control named here and runs to the next page's first control.
struct PageStart {
  std::string_view first_control;
  const char* title;
};
// The titles appear in the page list in the order their first controls come in the control table.
constexpr PageStart kPages[] = {
    {"PrivateNoticeDest", "General"}, {"DefaultKickMsg", "Channels"}, {"AutoAcceptDCCFiles", "DCC"},
    {"CTCPFinger", "CTCP and flood"}, {"ServerFont", "Fonts"},        {"SoundPath", "Sounds"},
    {"HighlightList", "Highlight"},   {"NotifyList", "Notify"},       {"IgnoreList", "Ignore"},
    {"AutoopList", "Auto-op"},        {"ProtectList", "Protect"},     {"LogChannels", "Logging"},
    {"EnhancedEvents", "Display"},
};

// Ties each list control's name to the model's list it edits; ListPageOf falls back to kHighlight
// for a name that is not here.
constexpr std::pair<std::string_view, OptionsListPage> kListPages[] = {
    {"HighlightList", OptionsListPage::kHighlight}, {"NotifyList", OptionsListPage::kNotify},
    {"IgnoreList", OptionsListPage::kIgnore},       {"AutoopList", OptionsListPage::kAutoOp},
    {"ProtectList", OptionsListPage::kProtect},
};

OptionsListPage ListPageOf(const OptionsControl& c) {
  for (const auto& [name, page] : kListPages)
    if (name == c.name) return page;
  return OptionsListPage::kHighlight;
}

QString Caption(std::string_view name) { return FromCp874(config::OptionsControlLabel(name)); }

// A label shown as it is written: an "&" is no shortcut mark.
QString Literal(std::string_view text) { return FromCp874(text).replace('&', "&&"); }

QFont FontOf(const config::FontSpec& spec) {
  QFont f(FromCp874(spec.name));
  // A size of zero or less leaves the font's default point size.
  if (spec.size > 0) f.setPointSize(spec.size);
  f.setBold(spec.bold);
  f.setItalic(spec.italic);
  f.setUnderline(spec.underline);
  f.setStrikeOut(spec.strike_out);
  return f;
}

}  // namespace

OptionsDialog::OptionsDialog(config::OptionsRecord& live, std::filesystem::path profile,
                             config::LiveOptionsTarget* target, QWidget* parent)
    : QDialog(parent), live_(live), profile_(std::move(profile)), target_(target), model_(live) {
  setWindowTitle("Options");
  auto* outer = new QVBoxLayout(this);
  // The pages as a list beside the page shown: every page is in reach at once.
  auto* body = new QHBoxLayout;
  outer->addLayout(body, 1);
  pages_ = new QListWidget(this);
  pages_->setObjectName("pages");
  stack_ = new QStackedWidget(this);
  stack_->setObjectName("pageStack");
  body->addWidget(pages_);
  body->addWidget(stack_, 1);
  // Page rows and stack entries are added in pairs, so a row index is also the stack index.
  connect(pages_, &QListWidget::currentRowChanged, stack_, &QStackedWidget::setCurrentIndex);
  choose_font = [this](const QFont& initial) -> std::optional<QFont> {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, this);
    if (!ok) return std::nullopt;
    return f;
  };
  QFormLayout* form = nullptr;
  QWidget* page = nullptr;
  for (const OptionsControl& c : config::OptionsControls()) {
    // A new page starts when the control opens one of kPages, or when there is no page yet, in
    // which case it is titled "General". Each page sits in a frameless scroll area, so a long page
    // scrolls on its own.
    for (const PageStart& start : kPages)
      if (start.first_control == c.name || !page) {
        auto* scroll = new QScrollArea(stack_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        page = new QWidget(scroll);
        form = new QFormLayout(page);
        scroll->setWidget(page);
        stack_->addWidget(scroll);
        pages_->addItem(start.first_control == c.name ? start.title : "General");
        break;
      }
    // Check boxes, choice groups and lists carry their own caption or none, so they span the whole
    // row; the other kinds get the control's label beside them.
    QWidget* w = c.kind == OptionsControlKind::kList ? BuildListPage(c, page) : BuildControl(c, page);
    if (c.kind == OptionsControlKind::kCheck || c.kind == OptionsControlKind::kChoice ||
        c.kind == OptionsControlKind::kList)
      form->addRow(w);
    else
      form->addRow(Caption(c.name), w);
  }
  // The list is fixed at its widest title plus both frame edges and a small margin.
  pages_->setFixedWidth(pages_->sizeHintForColumn(0) + 2 * pages_->frameWidth() + 12);
  pages_->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // prompt_entry is called only from list buttons on click, so setting it after the pages are
  // built is in time.
  prompt_entry = [this](const std::string& initial) -> std::optional<std::string> {
    bool ok = false;
    const QString text = QInputDialog::getText(this, "Entry", "Entry:", QLineEdit::Normal, FromCp874(initial), &ok);
    if (!ok) return std::nullopt;
    return ToCp874(text);
  };
}

QWidget* OptionsDialog::BuildControl(const OptionsControl& c, QWidget* page) {
  const QString name = QString::fromLatin1(c.name.data(), static_cast<qsizetype>(c.name.size()));
  switch (c.kind) {
    case OptionsControlKind::kCheck: {
      auto* box = new QCheckBox(Caption(c.name), page);
      box->setObjectName(name);
      box->setChecked(model_.GetCheck(c));
      connect(box, &QCheckBox::toggled, this, [this, &c, box](bool on) {
        // A value the model refuses is replaced by the model's own, with signals blocked so the
        // reset does not come back through this handler.
        if (!model_.SetCheck(c, on)) {
          const QSignalBlocker block(box);
          box->setChecked(model_.GetCheck(c));
        }
      });
      return box;
    }
    case OptionsControlKind::kNumber: {
      auto* spin = new QSpinBox(page);
      spin->setObjectName(name);
      spin->setRange(c.min, c.max);
      spin->setValue(model_.GetNumber(c));
      connect(spin, &QSpinBox::valueChanged, this, [this, &c, spin](int value) {
        if (!model_.SetNumber(c, value)) {
          const QSignalBlocker block(spin);
          spin->setValue(model_.GetNumber(c));
        }
      });
      return spin;
    }
    case OptionsControlKind::kChoice: {
      auto* group_box = new QGroupBox(Caption(c.name), page);
      group_box->setObjectName(name);
      auto* layout = new QVBoxLayout(group_box);
      auto* group = new QButtonGroup(group_box);
      for (std::size_t i = 0; i < c.choices.size(); ++i) {
        auto* radio = new QRadioButton(Literal(c.choices[i]), group_box);
        // Each radio button's id is its index in c.choices, and the model's number selects the
        // checked one; a number with no button leaves none checked.
        group->addButton(radio, static_cast<int>(i));
        layout->addWidget(radio);
      }
      if (QAbstractButton* b = group->button(model_.GetNumber(c))) b->setChecked(true);
      connect(group, &QButtonGroup::idClicked, this, [this, &c](int id) { model_.SetNumber(c, id); });
      return group_box;
    }
    case OptionsControlKind::kFont: {
      // The face and size on a button that opens the font chooser.
      auto* button = new QPushButton(page);
      button->setObjectName(name);
      const auto show = [this, &c, button] {
        const config::FontSpec spec = model_.GetFont(c);
        button->setText(FontButtonText(spec));
        QFont shown = FontOf(spec);
        // The button shows the face and style at the dialog's own point size, while its text gives
        // the real size.
        shown.setPointSize(button->font().pointSize());  // the face, at the dialog's size
        button->setFont(shown);
      };
      show();
      connect(button, &QPushButton::clicked, this, [this, &c, show] {
        // The chooser opens on the current font. A cancelled chooser changes nothing; otherwise
        // the chosen family, size and styles go to the model and the button is redrawn.
        const auto f = choose_font(FontOf(model_.GetFont(c)));
        if (!f) return;
        model_.SetFont(c,
                       {ToCp874(f->family()), f->pointSize(), f->bold(), f->italic(), f->underline(), f->strikeOut()});
        show();
      });
      return button;
    }
    case OptionsControlKind::kText:
    case OptionsControlKind::kDirectory:
    // Text and directory controls fall through to the line edit below; the constructor sends list
    // controls to BuildListPage instead.
    case OptionsControlKind::kList: break;
  }
  auto* holder = new QWidget(page);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto* edit = new QLineEdit(FromCp874(model_.GetText(c)), holder);
  edit->setObjectName(name);
  // 32767 is QLineEdit's own default maximum, so only tighter limits are set.
  if (c.max_len < 32767) edit->setMaxLength(static_cast<int>(c.max_len));
  connect(edit, &QLineEdit::textChanged, this, [this, &c](const QString& text) { model_.SetText(c, ToCp874(text)); });
  row->addWidget(edit);
  if (c.kind == OptionsControlKind::kDirectory) {
    auto* browse = new QPushButton("...", holder);
    row->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this, &c, edit] {
      const QString dir = QFileDialog::getExistingDirectory(this, Caption(c.name), edit->text());
      if (dir.isEmpty()) return;
      // After the directory goes to the model, the edit shows what the model holds.
      model_.SetText(c, ToCp874(dir));
      edit->setText(FromCp874(model_.GetText(c)));
    });
  }
  return holder;
}

QWidget* OptionsDialog::BuildListPage(const OptionsControl& c, QWidget* page) {
  const OptionsListPage list_page = ListPageOf(c);
  auto* holder = new QWidget(page);
  auto* row = new QHBoxLayout(holder);
  auto* list = new QListWidget(holder);
  list->setObjectName(QString::fromLatin1(c.name.data(), static_cast<qsizetype>(c.name.size())));
  row->addWidget(list);
  // Registering the list lets RefreshList find it by its page.
  lists_.emplace_back(list_page, list);
  auto* column = new QVBoxLayout;
  row->addLayout(column);
  // Each button is named after the list and its caption, as "IgnoreListAdd". A click passes the
  // list's current row, -1 when none, to the button's action and then redraws the list.
  auto button = [&](const char* caption, auto action) {
    auto* b = new QPushButton(caption, holder);
    b->setObjectName(list->objectName() + caption);
    column->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, list_page, list, action] {
      action(list->currentRow());
      RefreshList(list_page);
    });
  };
  button("Add", [this, list_page](int) {
    // A cancelled prompt adds nothing; the empty initial text starts a new entry.
    if (auto entry = prompt_entry(std::string())) model_.AddEntry(list_page, *entry);
  });
  button("Edit", [this, list_page](int row) {
    if (row < 0) return;
    const auto index = static_cast<std::size_t>(row);
    if (auto entry = prompt_entry(model_.List(list_page)[index])) model_.EditEntry(list_page, index, *entry);
  });
  button("Delete", [this, list_page](int row) {
    if (row >= 0) model_.DeleteEntry(list_page, static_cast<std::size_t>(row));
  });
  column->addStretch();
  RefreshList(list_page);
  return holder;
}

// Underline and strike-out are not shown; a face "Tahoma" at 10 pt in bold reads "Tahoma, 10 pt,
// bold".
QString FontButtonText(const config::FontSpec& spec) {
  QString text = FromCp874(spec.name);
  if (spec.size > 0) text += ", " + QString::number(spec.size) + " pt";
  if (spec.bold) text += ", bold";
  if (spec.italic) text += ", italic";
  return text;
}

QListWidget* OptionsDialog::listWidget(OptionsListPage page) const {
  for (const auto& [p, list] : lists_)
    if (p == page) return list;
  return nullptr;
}

void OptionsDialog::RefreshList(OptionsListPage page) {
  QListWidget* list = listWidget(page);
  const int row = list->currentRow();
  list->clear();
  for (const std::string& entry : model_.List(page)) list->addItem(FromCp874(entry));
  // The old row is kept where it still exists. Deleting the last of three entries at row 2 gives
  // min(2, 1) = 1, and an emptied list gets min(row, -1) = -1, so nothing is selected.
  list->setCurrentRow(std::min(row, list->count() - 1));
}

void OptionsDialog::accept() {
  last_error_.clear();
  if (!model_.Accept(live_, profile_, target_, &last_error_)) {
    // The record is in force already; only the profile missed it.
    auto* box =
        new QMessageBox(QMessageBox::Warning, "Options", FromCp874(last_error_), QMessageBox::Ok, parentWidget());
    // The warning is parented to the dialog's parent and deletes itself, so it stays up after this
    // dialog closes; the dialog accepts whether or not the profile was written.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
  QDialog::accept();
}

void ShowOptionsDialog(irc::ServerWindow& server, config::LiveOptionsTarget& live,
                       const std::filesystem::path& fallback_profile, QWidget* parent) {
  const auto& profile = server.settings().profile;
  // The options edited are the server settings' own record. The profile path is the server's, or
  // the fallback when the server has none.
  OptionsDialog dialog(server.settings().options, profile.empty() ? fallback_profile : profile, &live, parent);
  dialog.exec();
}

}  // namespace torva::qt
