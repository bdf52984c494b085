#pragma once
// The popup editor: one page per popup definition, each a text editor of its lines. Save
// writes the changed pages to their files and the five file names to the settings;
// Cancel leaves everything as it was; Load makes another file a page's file; Test shows
// the current page as a menu whose entries only say "Popup Test".

#include <QDialog>

#include <array>

#include "windows/popup_menus.h"

class QPlainTextEdit;
class QTabWidget;

namespace torva::qt {

class PopupEditor final : public QDialog {
 public:
  PopupEditor(windows::PopupSet& popups, QWidget* parent = nullptr);

  QPlainTextEdit* page(windows::PopupPlace place) const { return pages_[static_cast<std::size_t>(place)]; }
  QTabWidget* tabs() const { return tabs_; }
  // Saves and closes; false (the editor stays open) when the names could not be written.
  bool Save();
  // Makes `file` the current page's file and shows its lines.
  void LoadFile(const QString& file);
  // The menu Test shows for the current page (the caller owns it).
  QMenu* TestMenu();
  // A formatting code around the selected text of the current page, or at the caret.
  void InsertCode(char code);

 private:
  void UpdateCaption();

  windows::PopupSet& popups_;
  QTabWidget* tabs_;
  std::array<QPlainTextEdit*, windows::kPopupPlaceCount> pages_{};
  std::array<std::string, windows::kPopupPlaceCount> file_names_{};
};

// Runs the editor; true when it saved.
bool EditPopupDefinitions(windows::PopupSet& popups, QWidget* parent);

}  // namespace torva::qt
