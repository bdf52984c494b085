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
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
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
constexpr PageStart kPages[] = {
    {"PrivateNoticeDest", "General"}, {"DefaultKickMsg", "Channels"}, {"AutoAcceptDCCFiles", "DCC"},
    {"CTCPFinger", "CTCP and flood"}, {"ServerFont", "Fonts"},        {"SoundPath", "Sounds"},
    {"HighlightList", "Highlight"},   {"NotifyList", "Notify"},       {"IgnoreList", "Ignore"},
    {"AutoopList", "Auto-op"},        {"ProtectList", "Protect"},     {"LogChannels", "Logging"},
    {"EnhancedEvents", "Display"},
};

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

// "AutoReconnect" shows as "Auto Reconnect".
QString Caption(std::string_view name) {
  QString out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char ch = name[i];
    if (i > 0 && ch >= 'A' && ch <= 'Z' && name[i - 1] >= 'a' && name[i - 1] <= 'z') out += ' ';
    out += QChar(ch);
  }
  return out;
}

}  // namespace

OptionsDialog::OptionsDialog(config::OptionsRecord& live, std::filesystem::path profile,
                             config::LiveOptionsTarget* target, QWidget* parent)
    : QDialog(parent), live_(live), profile_(std::move(profile)), target_(target), model_(live) {
  setWindowTitle("Options");
  auto* outer = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  outer->addWidget(tabs);
  QFormLayout* form = nullptr;
  QWidget* page = nullptr;
  for (const OptionsControl& c : config::OptionsControls()) {
    for (const PageStart& start : kPages)
      if (start.first_control == c.name || !page) {
        page = new QWidget(tabs);
        form = new QFormLayout(page);
        tabs->addTab(page, start.first_control == c.name ? start.title : "General");
        break;
      }
    QWidget* w = c.kind == OptionsControlKind::kList ? BuildListPage(c, page) : BuildControl(c, page);
    if (c.kind == OptionsControlKind::kCheck || c.kind == OptionsControlKind::kChoice ||
        c.kind == OptionsControlKind::kList)
      form->addRow(w);
    else
      form->addRow(Caption(c.name), w);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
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
        auto* radio = new QRadioButton(FromCp874(c.choices[i]), group_box);
        group->addButton(radio, static_cast<int>(i));
        layout->addWidget(radio);
      }
      if (QAbstractButton* b = group->button(model_.GetNumber(c))) b->setChecked(true);
      connect(group, &QButtonGroup::idClicked, this, [this, &c](int id) { model_.SetNumber(c, id); });
      return group_box;
    }
    case OptionsControlKind::kText:
    case OptionsControlKind::kDirectory:
    case OptionsControlKind::kFont:
    case OptionsControlKind::kList: break;
  }
  auto* holder = new QWidget(page);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto* edit = new QLineEdit(FromCp874(model_.GetText(c)), holder);
  edit->setObjectName(name);
  if (c.max_len < 32767) edit->setMaxLength(static_cast<int>(c.max_len));
  connect(edit, &QLineEdit::textChanged, this, [this, &c](const QString& text) { model_.SetText(c, ToCp874(text)); });
  row->addWidget(edit);
  if (c.kind == OptionsControlKind::kDirectory || c.kind == OptionsControlKind::kFont) {
    auto* browse = new QPushButton("...", holder);
    row->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this, &c, edit] {
      if (c.kind == OptionsControlKind::kDirectory) {
        const QString dir = QFileDialog::getExistingDirectory(this, Caption(c.name), edit->text());
        if (dir.isEmpty()) return;
        model_.SetText(c, ToCp874(dir));
      } else {
        const config::FontSpec spec = model_.GetFont(c);
        QFont initial(FromCp874(spec.name), spec.size);
        initial.setBold(spec.bold);
        initial.setItalic(spec.italic);
        initial.setUnderline(spec.underline);
        initial.setStrikeOut(spec.strike_out);
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial, this);
        if (!ok) return;
        model_.SetFont(c, {ToCp874(f.family()), f.pointSize(), f.bold(), f.italic(), f.underline(), f.strikeOut()});
      }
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
  lists_.emplace_back(list_page, list);
  auto* column = new QVBoxLayout;
  row->addLayout(column);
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
  list->setCurrentRow(std::min(row, list->count() - 1));
}

void OptionsDialog::accept() {
  last_error_.clear();
  if (!model_.Accept(live_, profile_, target_, &last_error_)) {
    // The record is in force already; only the profile missed it.
    auto* box =
        new QMessageBox(QMessageBox::Warning, "Options", FromCp874(last_error_), QMessageBox::Ok, parentWidget());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
  QDialog::accept();
}

void ShowOptionsDialog(irc::ServerWindow& server, config::LiveOptionsTarget& live,
                       const std::filesystem::path& fallback_profile, QWidget* parent) {
  const auto& profile = server.settings().profile;
  OptionsDialog dialog(server.settings().options, profile.empty() ? fallback_profile : profile, &live, parent);
  dialog.exec();
}

}  // namespace torva::qt
