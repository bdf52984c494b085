#include "qt/format_input.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace torva::qt {

namespace {

struct FormatKey {
  const char* caption;
  int key;  // with Ctrl; 0: menu only
  char code;
};
constexpr FormatKey kFormatKeys[] = {
    {"Bold", Qt::Key_B, '\x02'},        {"Underlined", Qt::Key_U, '\x1F'},       {"Italics", Qt::Key_I, '\x16'},
    {"Symbol font", Qt::Key_S, '\x12'}, {"Fixed pitch font", Qt::Key_F, '\x11'}, {"Colour", Qt::Key_K, '\x03'},
    {"Colour off", 0, '\x04'},
};

}  // namespace

FormatInput::FormatInput(QLineEdit* input) : QObject(input), input_(input) {
  bold_ = new QAction("Bold", this);
  underlined_ = new QAction("Underlined", this);
  bold_->setCheckable(true);
  underlined_->setCheckable(true);
  input_->installEventFilter(this);
}

QMenu* FormatInput::MakeMenu(QWidget* parent) {
  auto* menu = new QMenu("Format", parent);
  for (const FormatKey& k : kFormatKeys) {
    QAction* a = k.code == '\x02' ? bold_ : k.code == '\x1F' ? underlined_ : new QAction(k.caption, menu);
    if (k.key) a->setShortcut(QKeySequence(Qt::CTRL | k.key));
    a->setShortcutContext(Qt::WidgetShortcut);  // shown in the menu; the keys come through the filter
    menu->addAction(a);
    const char code = k.code;
    connect(a, &QAction::triggered, this, [this, code] { Insert(code); });
  }
  return menu;
}

void FormatInput::Insert(char code) {
  const QString mark(QChar(static_cast<unsigned char>(code)));
  if (input_->hasSelectedText()) {
    const int start = input_->selectionStart();
    const QString selected = input_->selectedText();
    input_->del();
    input_->setCursorPosition(start);
    input_->insert(mark + selected + mark);
  } else {
    input_->insert(mark);
  }
  // Bold and Underlined show whether their code is open; the menu item has toggled
  // itself already when it was chosen.
  if (sender() != bold_ && code == '\x02') bold_->toggle();
  if (sender() != underlined_ && code == '\x1F') underlined_->toggle();
}

void FormatInput::ClearChecks() {
  bold_->setChecked(false);
  underlined_->setChecked(false);
}

bool FormatInput::eventFilter(QObject* watched, QEvent* event) {
  // Before the line edit: its own Ctrl+U, Ctrl+K... would take these keys.
  if (watched == input_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier) {
      for (const FormatKey& k : kFormatKeys) {
        if (!k.key || key->key() != k.key) continue;
        if (event->type() == QEvent::ShortcutOverride) {
          event->accept();  // a key for this widget, not a shortcut elsewhere
        } else {
          Insert(k.code);
        }
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace torva::qt
