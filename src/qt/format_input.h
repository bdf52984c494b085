#pragma once
// The formatting codes of an input line: Ctrl+B bold (2), Ctrl+U underlined (31), Ctrl+I
// italics (22), Ctrl+S symbol font (18), Ctrl+F fixed pitch font (17), Ctrl+K colour (3)
// and colour off (4). A code goes in at the caret, or before and after the selected text.
// Bold and Underlined keep a check mark until the line is sent.

#include <QObject>

class QAction;
class QLineEdit;
class QMenu;

namespace torva::qt {

class FormatInput final : public QObject {
 public:
  // Watches the keys of `input`; lives as its child.
  explicit FormatInput(QLineEdit* input);

  // The menu of the codes (owned by `parent`).
  QMenu* MakeMenu(QWidget* parent);
  // Puts the code in, as its key or menu item does.
  void Insert(char code);
  // Enter: the check marks go.
  void ClearChecks();
  QAction* bold() const { return bold_; }
  QAction* underlined() const { return underlined_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* input_;
  QAction* bold_;
  QAction* underlined_;
};

}  // namespace torva::qt
