/*
 * Builds Qt menus and menu bars from popup definitions, and picks toolbar icons. Each build first
 * removes the entries whose object name starts with the user-entry prefix, then appends the
 * definition's items depth first, so a second build replaces what the first added if the items'
 * names carry the prefix. Separators are given the prefix here, while submenus and commands take
 * the item's own name. Every other entry is kept, hidden or shown by the definition's clear flag.
 * A command entry hands its body lines to the given runner when triggered.
 */
#include "qt/user_menus.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

#include "qt/qt_text.h"

namespace torva::qt {

namespace {

// The prefix is built with its explicit length, since a string_view need not end in a NUL.
bool IsUserEntry(const QAction* a) {
  return a->objectName().startsWith(QString::fromLatin1(windows::kUserMenuItemPrefix.data(),
                                                        static_cast<qsizetype>(windows::kUserMenuItemPrefix.size())));
}

template <typename Container>
void RemoveUserEntries(Container* c, bool hide_builtin) {
  // The loop walks the list that actions() returned, so removing actions from the container inside
  // the loop does not disturb it.
  for (QAction* a : c->actions()) {
    if (!IsUserEntry(a)) {
      // Non-user entries are hidden, never deleted, so a later build without the clear flag shows
      // them again.
      a->setVisible(!hide_builtin);
      continue;
    }
    c->removeAction(a);
    // A submenu this container owns is deleted along with its action and its children. Any other
    // action is deleted only when this container is its parent; otherwise it is just detached. The
    // deletion waits for the event loop.
    if (QMenu* sub = a->menu(); sub && sub->parent() == c) {
      sub->deleteLater();  // takes its own entries along
    } else if (a->parent() == c) {
      a->deleteLater();
    }
  }
}

template <typename Container>
void AddEntries(Container* c, const std::vector<windows::PopupItem>& items, const UserMenuRun& run) {
  for (const windows::PopupItem& item : items) {
    const QString name = QString::fromStdString(item.name);
    switch (item.kind) {
      case windows::PopupItem::Kind::kSeparator:
        // The prefixed name lets the next RemoveUserEntries find this separator.
        c->addSeparator()->setObjectName(
            QString::fromLatin1(windows::kUserMenuItemPrefix.data(),
                                static_cast<qsizetype>(windows::kUserMenuItemPrefix.size())) +
            "Separator");
        break;
      case windows::PopupItem::Kind::kSubmenu: {
        QMenu* sub = c->addMenu(FromCp874(item.caption));
        sub->setObjectName(name);
        // Both the menu and its action get the name, because removal tests the action's name.
        sub->menuAction()->setObjectName(name);
        // Children are added by recursion, with no depth limit other than the definition's own
        // nesting.
        AddEntries(sub, item.children, run);
        break;
      }
      case windows::PopupItem::Kind::kCommand: {
        QAction* a = c->addAction(FromCp874(item.caption));
        a->setObjectName(name);
        a->setData(item.tag);
        // The lambda holds its own copies of the runner and the body. With the action as the
        // context, the connection ends when the action is deleted.
        QObject::connect(a, &QAction::triggered, a, [run, body = item.body] { run(body); });
        break;
      }
    }
  }
}

}  // namespace

// Removal runs before adding, so entries from an earlier build never pile up.
void BuildUserMenu(QMenu* menu, const windows::PopupMenu& definition, const UserMenuRun& run) {
  RemoveUserEntries(menu, definition.clear_builtin);
  AddEntries(menu, definition.items, run);
}

void BuildUserMenu(QMenuBar* bar, const windows::PopupMenu& definition, const UserMenuRun& run) {
  RemoveUserEntries(bar, definition.clear_builtin);
  AddEntries(bar, definition.items, run);
}

QIcon ToolbarIcon(const std::string& icon, const std::filesystem::path& data_dir) {
  // The built-in icons, drawn from the style's own.
  static constexpr std::pair<std::string_view, QStyle::StandardPixmap> kBuiltin[] = {
      {"BMP_LOGIN", QStyle::SP_DriveNetIcon},
      {"BMP_WWW", QStyle::SP_DirHomeIcon},
      {"BMP_MMEDIA", QStyle::SP_MediaPlay},
      {"BMP_FAVORITE", QStyle::SP_DialogYesButton},
      {"BMP_ALIAS", QStyle::SP_FileDialogContentsView},
      {"BMP_EVENT", QStyle::SP_MessageBoxInformation},
      {"BMP_POPUP", QStyle::SP_FileDialogListView},
      {"BMP_FINGER", QStyle::SP_FileDialogInfoView},
      {"BMP_DCCSEND", QStyle::SP_ArrowUp},
      {"BMP_CHAT", QStyle::SP_FileDialogDetailedView},
      {"BMP_PREF", QStyle::SP_FileDialogDetailedView},
  };
  // The table is searched by exact name. Any name not in it is treated as a file name under the
  // data directory.
  for (const auto& [name, pixmap] : kBuiltin)
    if (icon == name) return QApplication::style()->standardIcon(pixmap);
  QPixmap bitmap(QString::fromStdString((data_dir / icon).string()));
  if (bitmap.isNull()) return QIcon();
  // Pixels of exactly (0, 255, 255) become transparent.
  bitmap.setMask(bitmap.createMaskFromColor(QColor(0, 255, 255)));
  return QIcon(bitmap);
}

}  // namespace torva::qt
