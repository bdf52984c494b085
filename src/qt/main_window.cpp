/*
 * Runs the program's main frame: a multiple-document area of child windows with a tab bar
 * mirroring them, plus menus, a toolbar, a status-bar gauge and a one-second timer. Every child
 * window is added through AddChild, which registers it in tabs_ under its sub-window address.
 * SyncTabs then copies that model into the QTabBar; the syncing_ flag keeps the bar's change
 * signal from feeding back while it does. Server views get callbacks that create, wire and place a
 * message view for each new conversation. closing_ is set before children are torn down so that
 * destroyed, activated and deferred handlers stop touching the model. Menus are rebuilt whole by
 * BuildMenus whenever the lists they show change.
 */
#include "qt/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "config/options.h"
#include "config/options_apply.h"
#include "config/profile.h"
#include "display/categories.h"
#include "display/color_profile.h"
#include "display/font_setting.h"
#include "qt/autoconn_dialog.h"
#include "qt/autoexec_dialog.h"
#include "qt/color_setup_dialog.h"
#include "qt/desktop.h"
#include "qt/message_view.h"
#include "qt/network_explorer.h"
#include "qt/notify_window.h"
#include "qt/options_dialog.h"
#include "qt/page_banner_bar.h"
#include "qt/popup_editor.h"
#include "qt/qt_text.h"
#include "qt/script_editors.h"
#include "qt/server_view.h"
#include "qt/text_view.h"
#include "qt/toolbar_editor.h"
#include "qt/user_menus.h"
#include "qt/web_windows.h"
#include "script/notes_file.h"
#include "text/ascii_case.h"
#include "windows/frame_file_type.h"
#include "windows/main_menu.h"
#include "windows/popup_runner.h"
#include "windows/toolbar_file.h"
#include "windows/window_positions.h"

namespace torva::qt {

namespace {
// Tabs are keyed by the sub-window's address, which stays meaningful only while that sub-window
// exists.
windows::TabWindow KeyOf(const QMdiSubWindow* sub) { return sub; }

// Marks the Window menu's items that name a window: they are made anew each time it opens.
constexpr const char* kWindowListItem = "windowListItem";

// Size every standard-style picture on the default toolbar is drawn at.
constexpr int kToolbarIconSize = 24;

// The section of the window places file that holds the frame's own place.
constexpr std::string_view kFramePlace = "TMainForm";
}  // namespace

// Draws the program icon at five sizes so the platform can pick the closest one: a blue rounded
// square with a bold white letter. At 32 pixels the corner radius is 6.4 and the letter is 24
// pixels high.
QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x5F, 0xA8));
    // The half-pixel offset with size - 1 keeps the antialiased edge inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
    QFont font;
    font.setBold(true);
    font.setPixelSize(size * 3 / 4);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, "T");
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// Settings are read before anything that uses them. The toolbar must exist before
// ApplyFrameSettings, which places it. Menus come last because BuildMenus calls SyncTabs and reads
// the frame's state.
MainWindow::MainWindow(Desktop& desktop, platform::DataDir data_dir, QWidget* parent)
    : QMainWindow(parent), desktop_(desktop), data_dir_(std::move(data_dir)) {
  auto* central = new QWidget(this);
  central_layout_ = new QVBoxLayout(central);
  central_layout_->setContentsMargins(0, 0, 0, 0);
  central_layout_->setSpacing(0);
  settings_ = windows::ReadFrameSettings(windows::MainSettingsPath(data_dir_));
  // Read once and shared by every view's scroller, so all views recognise links against the same
  // table.
  link_prefixes_ = std::make_shared<const display::LinkPrefixTable>(
      display::ReadLinkPrefixes(*config::IniFile::Open(windows::MainSettingsPath(data_dir_))->Snapshot()));
  mdi_ = new QMdiArea(central);
  // Windows outside the area are reached by scrolling; the area never asks the frame to
  // grow for them.
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWindowIcon(ProgramIcon());
  tab_bar_ = new QTabBar(central);
  tab_bar_->setExpanding(false);
  tab_bar_->setDrawBase(false);
  central_layout_->addWidget(mdi_, 1);
  setCentralWidget(central);
  // The desk: the picture when "Bitmap" names a file of the data directory (tiled), else
  // the desk colour when one is set.
  std::error_code ec;
  // A set Bitmap naming a missing file falls through to the desk colour; a file that exists but
  // will not load leaves the default background.
  if (const auto picture = data_dir_.Resolve(settings_.bitmap);
      !settings_.bitmap.empty() && std::filesystem::is_regular_file(picture, ec)) {
    if (QPixmap pixmap(QString::fromStdString(picture.string())); !pixmap.isNull()) mdi_->setBackground(pixmap);
  } else if (settings_.deskcolor && *settings_.deskcolor >= 0) {
    const auto c = static_cast<std::uint32_t>(*settings_.deskcolor);
    // The stored number keeps red in the low byte, green in the next and blue in the third:
    // 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
    mdi_->setBackground(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  }
  // Hidden until SetGauge or SetActivity gives it something to show.
  gauge_ = new QProgressBar(this);
  gauge_->setMaximumWidth(160);
  gauge_->setTextVisible(false);
  gauge_->hide();
  statusBar()->addPermanentWidget(gauge_);
  BuildToolBar();
  ApplyFrameSettings();
  SetFrameTitle({});
  // This default size stays unless RestoreFramePosition finds a stored place.
  resize(900, 600);
  RestoreFramePosition();

  // A user's tab click activates the matching child; changes made by SyncTabs itself are ignored
  // through syncing_. The model keeps const pointers, hence the const_cast.
  connect(tab_bar_, &QTabBar::currentChanged, this, [this](int index) {
    if (syncing_ || index < 0 || static_cast<std::size_t>(index) >= tabs_.tabs().size()) return;
    auto* sub = const_cast<QMdiSubWindow*>(static_cast<const QMdiSubWindow*>(tabs_.tabs()[index].window));
    mdi_->setActiveSubWindow(sub);
  });
  // A null sub (no child active) is ignored, so the tab model keeps its last active tab while the
  // frame is in the background.
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    if (!sub || closing_) return;
    tabs_.ActivateWindowTab(KeyOf(sub));
    // Tells the conversation it became the active one.
    if (auto* m = dynamic_cast<MessageView*>(sub->widget()); m && m->window()) m->window()->Activated();
    SyncTabs();
  });

  // Each second drives connection housekeeping and the tab model's timing, then redraws the tabs.
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_->start(1000);
  BuildMenus();
}

// closing_ makes ChildGone, AutoTileLater's callback and MarkActivity return while children are
// deleted.
MainWindow::~MainWindow() {
  closing_ = true;
  CloseChildren();
  // Whatever child is left goes with the QWidget part of this frame: it must not call back.
  for (QMdiSubWindow* sub : mdi_->findChildren<QMdiSubWindow*>()) sub->disconnect(this);
}

void MainWindow::CloseChildren() {
  // Sessions end while every window is whole; then the windows go, newest first.
  desktop_.connections().CloseAll();
  auto subs = mdi_->subWindowList(QMdiArea::CreationOrder);
  // Deleting fires destroyed, which reaches ChildGone, but both callers set closing_ first so the
  // tab model is not edited during teardown.
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) delete *it;
}

void MainWindow::SetFrameTitle(std::string_view text) {
  // An empty text leaves just the program name; any other text follows it after a dash.
  setWindowTitle(text.empty() ? QString("TORVAXP") : "TORVAXP - " + FromCp874(text));
}

// Every child window goes through here: it is deleted on close, gets the frame's icon, becomes a
// tab and reports its destruction to ChildGone.
QMdiSubWindow* MainWindow::AddChild(QWidget* view, std::string_view caption) {
  QMdiSubWindow* sub = mdi_->addSubWindow(view);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowTitle(FromCp874(caption));
  sub->setWindowIcon(windowIcon());
  // The captured pointer is only used as a tab key; it is never dereferenced after destruction.
  connect(sub, &QObject::destroyed, this, [this, sub] { ChildGone(sub); });
  tabs_.AddWindowTab(KeyOf(sub), caption);
  // Cascaded: each new window a step down and right of the one before.
  const int step = 26 * static_cast<int>((mdi_->subWindowList().size() - 1) % 8);
  const QSize area = mdi_->viewport()->size();
  // Four fifths of the visible area, at least 320 by 200. A 1000 by 500 viewport gives 800 by 400;
  // a 300 by 200 one gives 320 by 200.
  sub->setGeometry(step, step, std::max(320, area.width() * 4 / 5), std::max(200, area.height() * 4 / 5));
  sub->show();
  mdi_->setActiveSubWindow(sub);
  SyncTabs();
  AutoTileLater();
  return sub;
}

void MainWindow::ChildGone(QMdiSubWindow* sub) {
  if (closing_) return;
  tabs_.RemoveWindowTab(KeyOf(sub));
  SyncTabs();
  AutoTileLater();
}

void MainWindow::AutoTileLater() {
  // Deferred to the next event-loop turn so a new or removed window has settled first. One
  // connected server view with auto_tile on is enough to tile all windows once.
  QTimer::singleShot(0, this, [this] {
    if (closing_) return;
    for (ServerView* v : serverViews())
      if (v->connection() && v->window().settings().options.auto_tile) {
        Tile();
        return;
      }
  });
}

// Rebuilt each time the Window menu opens: the tagged items from the last opening are removed,
// then one checkable item per window is added.
void MainWindow::ListWindowsInMenu() {
  for (QAction* a : window_menu_->actions())
    if (a->property(kWindowListItem).toBool()) {
      window_menu_->removeAction(a);
      a->deleteLater();
    }
  const auto subs = mdi_->subWindowList(QMdiArea::CreationOrder);
  if (subs.isEmpty()) return;
  // The separator is tagged too, so it goes with the list next time.
  window_menu_->addSeparator()->setProperty(kWindowListItem, true);
  int number = 0;
  for (QMdiSubWindow* sub : subs) {
    ++number;
    // Only the first nine items get a number mnemonic: "&1 " through "&9 "; the tenth reads "10 "
    // with no shortcut.
    const QString caption = (number < 10 ? "&" : "") + QString::number(number) + " " + sub->windowTitle();
    // Held as a QPointer because the window may be gone by the time the item is chosen; then
    // nothing happens.
    QAction* a = window_menu_->addAction(caption, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
      if (!sub) return;
      if (sub->isMinimized()) sub->showNormal();
      mdi_->setActiveSubWindow(sub);
    });
    a->setProperty(kWindowListItem, true);
    a->setCheckable(true);
    // The check marks the currently active child.
    a->setChecked(sub == mdi_->activeSubWindow());
  }
}

ServerView* MainWindow::AddServerView() {
  auto* view = new ServerView;
  QMdiSubWindow* sub = AddChild(view, irc::ServerWindow::NoServerName());
  // Output in a background server window marks its tab.
  view->on_activity = [this, sub] { MarkActivity(sub); };
  view->text().scroller().SetLinkPrefixes(link_prefixes_);
  // New conversation windows of this connection become message views in this frame.
  view->create_window_view = [this, view](windows::WindowKind kind, std::string_view name) {
    return AddMessageView(*view, kind, name);
  };
  // Runs once the session window exists. It attaches the view to the connection's command
  // processor and applies the connection's font, colours, scroll buffer limit and display options.
  // A view without a connection is left as created.
  view->window_created = [this, view](const std::shared_ptr<windows::MessageWindow>& window) {
    auto* mv = dynamic_cast<MessageView*>(window->view());
    if (!mv || !view->connection()) return;
    windows::Connection& c = *view->connection();
    mv->Attach(window, &c.processor());
    const auto& options = c.server().settings().options;
    mv->text().SetTextFont(display::BaseFontOf(FontFor(config::FontsOf(options), window->kind())));
    mv->text().scroller().SetColorScheme(c.colors());
    mv->text().scroller().SetMaxLines(options.scroll_buffer_size);
    mv->ApplyDisplayOptions(options);
    // Where it opens: the kind's default size, then its remembered place (not over a
    // maximized window).
    auto* sub = qobject_cast<QMdiSubWindow*>(mv->parentWidget());
    const windows::NewWindowPlace place =
        windows::PlaceForNewWindow(window->kind(), window->Name(), c.server().settings().profile, c.services().data_dir,
                                   QApplication::activeWindow() == this);
    // The kind's default size is applied first, and a remembered rectangle then overrides it; a
    // maximized sub keeps its state.
    if (sub && !sub->isMaximized()) {
      if (place.size) sub->resize(place.size->width, place.size->height);
      if (place.rect) sub->setGeometry(place.rect->x, place.rect->y, place.rect->w, place.rect->h);
    }
    // Lets eventFilter see the sub's close and remember its place.
    if (sub) sub->installEventFilter(this);
    // The popup may be used after the conversation has closed: the weak pointer plus closed() keep
    // the body from running against a gone window.
    mv->fill_user_menu = [view, mv, weak = std::weak_ptr<windows::MessageWindow>(window)](QMenu* menu,
                                                                                          windows::PopupPlace place) {
      if (!view->connection()) return;
      BuildUserMenu(menu, view->connection()->list().popups().menu(place),
                    [view, mv, weak](const std::vector<std::string>& body) {
                      const auto w = weak.lock();
                      if (w && !w->closed() && view->connection())
                        windows::RunPopupBody(*view->connection(), w.get(), body, mv->SelectedEntries());
                    });
    };
    // With no connection the banner gets default fetch settings.
    mv->banner_settings = [view] {
      return view->connection() ? view->connection()->list().web().fetch_settings() : windows::FetchSettings{};
    };
    // Runs a modal dialog for the fetch options; the banner may be removed while it is up.
    mv->on_banner_options = [this, view](PageBannerBar& bar) {
      if (!view->connection()) return;
      windows::WebLinks& web = view->connection()->list().web();
      FetchOptionsDialog dialog(web.fetch_settings(), this);
      // The banner may be removed while the dialog is up.
      const QPointer<PageBannerBar> banner(&bar);
      if (dialog.exec() != QDialog::Accepted) return;
      web.fetch_settings() = dialog.settings();
      // The new settings stay in force for this run even when saving them fails.
      if (!web.SaveFetchSettings()) QMessageBox::warning(this, "TORVAXP", "Unable to save the fetch options");
      if (banner) banner->ApplySettings(web.fetch_settings());
    };
    // Link clicks are routed to the server view, which knows the connection and the window the
    // link came from.
    mv->text().scroller().OnURLClick = [view, w = window.get()](display::TextScroller&, std::string& link,
                                                                const std::vector<std::string>* commands) {
      view->ClickLink(w, link, commands);
    };
  };
  return view;
}

MessageView* MainWindow::AddMessageView(ServerView& server, windows::WindowKind kind, std::string_view name) {
  (void)server;
  QMdiSubWindow* active = mdi_->activeSubWindow();
  // When the active child is maximized the new one opens maximized too, so the user stays in that
  // mode.
  const bool maximized = active && active->isMaximized();
  auto* view = new MessageView;
  // A chat's tab names the other side with "DCC-" in front.
  const std::string caption = kind == windows::WindowKind::kDccChat ? "DCC-" + std::string(name) : std::string(name);
  QMdiSubWindow* sub = AddChild(view, caption);
  if (maximized) sub->showMaximized();
  // Active means both this child in the area and the frame being the application's active window.
  view->is_active = [this, sub] { return IsActiveChild(sub); };
  // Only raised attention marks the tab; clearing it leaves the tab as it is.
  view->on_attention = [this, sub](bool on) {
    if (on) MarkActivity(sub);
  };
  view->on_tab_text = [this, sub](std::string_view text) {
    tabs_.RenameWindowTab(KeyOf(sub), text);
    SyncTabs();
  };
  view->on_caption = [sub](std::string_view caption) { sub->setWindowTitle(FromCp874(caption)); };
  view->on_closed = [sub] { sub->close(); };  // deleted later: the window object is still on the stack
  view->text().scroller().SetLinkPrefixes(link_prefixes_);
  // Puts the keyboard focus in the new view's input line.
  view->FocusInput();
  return view;
}

// Creation order, so front() is the oldest server window; settings_target relies on that.
std::vector<ServerView*> MainWindow::serverViews() const {
  std::vector<ServerView*> r;
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder))
    if (auto* v = dynamic_cast<ServerView*>(sub->widget()); v) r.push_back(v);
  return r;
}

// Linear search over the server views; null when the connection has no view in this frame.
ServerView* MainWindow::ViewOf(const windows::Connection& connection) const {
  for (ServerView* v : serverViews())
    if (v->connection() == &connection) return v;
  return nullptr;
}

MessageView* MainWindow::ViewOf(const irc::SessionWindow& window) const {
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    if (auto* v = dynamic_cast<MessageView*>(sub->widget()); v && v->window() == &window) return v;
  return nullptr;
}

QWidget* MainWindow::ActiveTabWindow() const {
  auto* sub = static_cast<const QMdiSubWindow*>(tabs_.ActiveTabWindow());
  return sub ? sub->widget() : nullptr;
}

ServerView* MainWindow::ActiveServerView() const { return dynamic_cast<ServerView*>(ActiveTabWindow()); }

// With a session window, its message view's sub; without one, the connection's server view's sub;
// null when neither view is found.
QMdiSubWindow* MainWindow::SubOf(windows::Connection& connection, irc::SessionWindow* window) const {
  QWidget* view = window ? static_cast<QWidget*>(ViewOf(*window)) : static_cast<QWidget*>(ViewOf(connection));
  return view ? qobject_cast<QMdiSubWindow*>(view->parentWidget()) : nullptr;
}

// The frame must be the active application window too, so output in the visible child still marks
// its tab while the user works in another application.
bool MainWindow::IsActiveChild(const QMdiSubWindow* sub) const {
  return QApplication::activeWindow() == this && mdi_->activeSubWindow() == sub;
}

// Marks the tab of any child that is not the one the user is looking at.
void MainWindow::MarkActivity(QMdiSubWindow* sub) {
  if (closing_ || IsActiveChild(sub)) return;
  tabs_.MarkWindowTab(KeyOf(sub));
  SyncTabs();
}

// Add reports whether the recent list changed; only then are the menus rebuilt.
void MainWindow::AddRecentChannel(std::string_view name) {
  if (recent_.Add(name)) BuildMenus();
}

void MainWindow::SyncTabs() {
  syncing_ = true;
  // The bar is trimmed or grown to the model's size, then every text and colour is rewritten, so
  // bar index i always shows model entry i.
  const auto& model = tabs_.tabs();
  while (tab_bar_->count() > static_cast<int>(model.size())) tab_bar_->removeTab(tab_bar_->count() - 1);
  while (tab_bar_->count() < static_cast<int>(model.size())) tab_bar_->addTab(QString());
  for (int i = 0; i < static_cast<int>(model.size()); ++i) {
    const auto& t = model[static_cast<std::size_t>(i)];
    tab_bar_->setTabText(i, FromCp874(t.caption));
    tab_bar_->setTabTextColor(
        i, windows::FrameTabs::DrawsRed(t) ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  }
  if (const auto i = tabs_.IndexOf(tabs_.ActiveTabWindow())) tab_bar_->setCurrentIndex(static_cast<int>(*i));
  // The window commands need a window.
  if (window_menu_)
    for (QAction* a : window_menu_->actions()) a->setEnabled(!model.empty());
  // From here on, tab bar signals act as user input again.
  syncing_ = false;
}

// Called once a second by timer_.
void MainWindow::Tick() {
  desktop_.connections().Tick();
  tabs_.Tick();
  SyncTabs();
}

void MainWindow::BuildMenus() {
  // The old menus go once the event that rebuilds them (perhaps one of their items) is over.
  for (QMenu* old : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
    // Names are cleared so that lookups by object name, such as FindMenuItem or
    // findChild("options"), find only the new items while the old menus wait for deletion.
    old->setObjectName({});
    for (QAction* a : old->findChildren<QAction*>()) a->setObjectName({});
    old->deleteLater();
  }
  menuBar()->clear();
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&Connect...", this, [this] { desktop_.OpenConnectionDialog(); })->setObjectName("connect");
  // The after-connect editor works on the active connection's profile (else the first
  // connection's, else the default profile).
  auto settings_target = [this]() -> ServerView* {
    if (ServerView* v = ActiveConnection()) return v;
    const auto views = serverViews();
    return views.empty() ? nullptr : views.front();
  };
  // A connection without a profile path, or no connection at all, falls back to the default
  // profile.
  auto settings_profile = [this, settings_target] {
    ServerView* v = settings_target();
    return v && !v->window().settings().profile.empty() ? v->window().settings().profile
                                                        : config::DefaultProfilePath(data_dir_);
  };
  // Options: the active window's connection; with no connection window active, nothing.
  file->addAction("&Options...", this,
                  [this] {
                    // With no connection window active the item does nothing.
                    if (ServerView* v = ActiveConnection(); v && v->connection())
                      ShowOptionsDialog(v->window(), v->connection()->live_options(),
                                        config::DefaultProfilePath(data_dir_), this);
                  })
      ->setObjectName("options");
  file->addAction("&Colours...", this, [this] { EditColors(); })->setObjectName("colors");
  file->addAction("&Events...", this, [this] { EditEvents(); })->setObjectName("eventsEditor");
  alias_action_ = file->addAction("&Aliases...", this, [this] { EditAliases(); });
  alias_action_->setObjectName("aliasEditor");
  // A rebuild while an alias editor is open keeps the item disabled.
  alias_action_->setEnabled(!alias_editor_);
  file->addAction("&Web links...", this, [this] { desktop_.ShowLinkCatcher(); })->setObjectName("linkCatcher");
  file->addAction("Edit &notes", this, [this] { EditNotes(); })->setObjectName("editNotes");
  file->addAction("Server &list...", this, [this] { OpenServerList(); })->setObjectName("serverList");
  file->addAction("&After-connect commands...", this,
                  [this, settings_profile] { AutoExecDialog(settings_profile(), this).exec(); })
      ->setObjectName("autoExec");
  file->addAction("&Start-up connections...", this, [this] { AutoConnectDialog(data_dir_, this).exec(); })
      ->setObjectName("autoConn");
  file->addAction("&Register .chat files", this,
                  [this] {
                    std::error_code ec;
                    // On Linux this link names the running program; when it cannot be read, Qt's
                    // own idea of the program path is used.
                    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
                    if (ec) self = QApplication::applicationFilePath().toStdString();
                    // A nonzero result is shown with its number after the fixed error text.
                    if (const int error = windows::RegisterFileType(self, windows::UserDataHome()); error != 0)
                      QMessageBox::warning(
                          this, "TORVAXP",
                          QString::fromLatin1(windows::kRegistrationError) + " " + QString::number(error));
                    else
                      statusBar()->showMessage("Torva now opens .chat files");
                  })
      ->setObjectName("registerFileType");
  file->addAction("&Popups...", this, [this] { EditPopups(); })->setObjectName("popupEditor");
  file->addAction("Tool&bar buttons...", this, [this] { EditToolbar(); })->setObjectName("toolbarEditor");
  file->addSeparator();
  file->addAction("E&xit", this, [this] { close(); })->setObjectName("exit");
  BuildViewMenu();
  QMenu* tools = menuBar()->addMenu("&Tools");
  tools->addAction("&Ident server", this, [this] { desktop_.ShowIdentWindow(); })->setObjectName("identServer");
  tools->addAction("&Finger and DNS", this, [this] { desktop_.ShowFingerWindow(); })->setObjectName("fingerClient");
  server_menu_ = menuBar()->addMenu("&Servers");
  // The server and favourite submenus are read from the data directory afresh on each rebuild.
  for (const auto& network : windows::BuildServerMenu(data_dir_))
    FillMenu(server_menu_->addMenu(FromCp874(network.caption)), network);
  QMenu* channels = menuBar()->addMenu("C&hannels");
  for (const auto& group : windows::BuildFavouriteMenu(data_dir_))
    FillMenu(channels->addMenu(FromCp874(group.caption)), group);
  const windows::FrameSubmenu recent = recent_.Menu();
  recent_menu_ = channels->addMenu(FromCp874(recent.caption));
  FillMenu(recent_menu_, recent);
  window_menu_ = menuBar()->addMenu("&Window");
  window_menu_->addAction("C&lose", mdi_, &QMdiArea::closeActiveSubWindow)->setObjectName("closeWindow");
  window_menu_->addAction("&Cascade", this, [this] { Cascade(); })->setObjectName("cascade");
  window_menu_->addAction("&Tile", this, [this] { Tile(); })->setObjectName("tile");
  window_menu_
      ->addAction("&Minimize all", this,
                  [this] {
                    for (QMdiSubWindow* sub : mdi_->subWindowList()) sub->showMinimized();
                  })
      ->setObjectName("minimizeAll");
  QAction* notify =
      tools->addAction(FromCp874(windows::NotifyWindow::MenuItemCaption()), this, [this] { ShowNotifyWindow(); });
  notify->setObjectName("notifyWindow");
  // Ctrl+Alt+N opens the notify window from anywhere in the frame.
  notify->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
  notify->setStatusTip(FromCp874(windows::NotifyWindow::MenuItemHint()));
  // The rest of the named items are command lines run in the active window.
  for (const windows::MainMenuEntry& e : windows::BuiltinMainMenu()) {
    // An entry with no command, or whose name an item above already uses, is skipped.
    if (e.command.empty() || FindMenuItem(e.name)) continue;
    QMenu* under = window_menu_;
    // The target menu is the one whose title matches exactly, ampersands included; with no match
    // the entry lands in the Window menu.
    for (QMenu* m : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
      if (m->title() == QString::fromLatin1(e.menu.data(), static_cast<qsizetype>(e.menu.size()))) under = m;
    under
        ->addAction(QString::fromLatin1(e.caption.data(), static_cast<qsizetype>(e.caption.size())), this,
                    [this, command = std::string(e.command)] { RunInActiveWindow(command); })
        ->setObjectName(QString::fromLatin1(e.name.data(), static_cast<qsizetype>(e.name.size())));
  }
  // The user's own main-menu popups come after all built-in items.
  BuildUserMainMenu();
  // window_menu_ is a new menu on each rebuild, so this connection is never made twice on the same
  // menu.
  connect(window_menu_, &QMenu::aboutToShow, this, [this] { ListWindowsInMenu(); });
  // Refreshes the Window menu's enabled state for the current tabs.
  SyncTabs();
}

NotifyTreeWindow* MainWindow::notifyWindow() const { return notify_window_; }

NotifyTreeWindow* MainWindow::ShowNotifyWindow() {
  // Made once and then reused; the getter finds the active connection each time it is called, not
  // once here.
  if (!notify_window_) {
    notify_window_ = new NotifyTreeWindow(
        desktop_.connections(), data_dir_,
        [this]() -> windows::Connection* {
          ServerView* v = ActiveConnection();
          return v ? v->connection() : nullptr;
        },
        this);
  }
  notify_window_->show();
  notify_window_->raise();
  notify_window_->activateWindow();
  return notify_window_;
}

ServerView* MainWindow::ActiveConnection() const {
  QWidget* active = ActiveTabWindow();
  // A server view is its own connection.
  if (auto* sv = dynamic_cast<ServerView*>(active)) return sv;
  // A conversation leads to its connection by server name; a closed conversation gives none.
  if (auto* m = dynamic_cast<MessageView*>(active); m && m->window() && !m->window()->closed())
    if (windows::Connection* c = desktop_.connections().Find(m->window()->server())) return ViewOf(*c);
  return nullptr;
}

void MainWindow::EditColors() {
  // The connection may end while the dialog is up.
  QPointer<ServerView> target = ActiveConnection();
  if (!target || !target->connection()) return;
  display::ColorScheme scheme = target->colorScheme();
  // The dialog may run for a while, so the connection is checked again before the scheme is
  // applied.
  if (!EditColorScheme(scheme, this, color_dialog_hook) || !target || !target->connection()) return;
  // When saving fails, the error goes to the server window together with the profile path.
  if (!target->connection()->SetColors(scheme))
    target->window().Show(display::kErrorMessage,
                          "Unable to save the colours to " + target->window().settings().profile.string());
}

void MainWindow::EditEvents() {
  // Only one events editor at a time: a second request brings the open one to the front.
  if (events_editor_) {
    events_editor_->raise();
    events_editor_->activateWindow();
    return;
  }
  ServerView* target = ActiveConnection();
  if (!target || !target->connection()) return;
  windows::Connection& c = *target->connection();
  events_editor_ =
      new EventsEditor(desktop_.connections().script_files(), c.server().settings().profile, *c.files().events(), this);
  events_editor_->setAttribute(Qt::WA_DeleteOnClose);
  events_editor_->show();
}

void MainWindow::EditAliases() {
  ServerView* target = ActiveConnection();
  // Returns without a word while an editor is open; the menu item is disabled then anyway.
  if (alias_editor_ || !target || !target->connection()) return;
  windows::Connection& c = *target->connection();
  alias_editor_ = new AliasEditor(desktop_.connections().script_files(), c.server().settings().profile,
                                  *c.files().aliases(), windows::MainSettingsPath(data_dir_), this);
  alias_editor_->setAttribute(Qt::WA_DeleteOnClose);
  if (alias_action_) alias_action_->setEnabled(false);
  // The item comes back once the editor is deleted, which WA_DeleteOnClose does on close.
  connect(alias_editor_, &QObject::destroyed, this, [this] {
    if (alias_action_) alias_action_->setEnabled(true);
  });
  alias_editor_->show();
}

void MainWindow::EditNotes() {
  const windows::ConnectionList& connections = desktop_.connections();
  platform::Launcher* launcher = connections.services().launcher;
  // Without a launcher there is no way to start an editor, so nothing happens.
  if (!launcher) return;
  const auto failed = script::EditNotes(*launcher, data_dir_, desktop_.connections().program_settings().editor);
  if (!failed) return;
  QWidget* active = ActiveTabWindow();
  // The failure goes to the active conversation if one is open, else to the active connection's
  // server window, else nowhere.
  if (auto* m = dynamic_cast<MessageView*>(active); m && m->window() && !m->window()->closed())
    m->window()->AddToWindow(std::string(1, display::kErrorMessage) + *failed);
  else if (ServerView* v = ActiveConnection())
    v->window().Show(display::kErrorMessage, *failed);
}

void MainWindow::BuildViewMenu() {
  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("viewMenu");
  // Each toggle writes its FrameSettings member through a member pointer and re-applies all frame
  // settings.
  auto toggle = [this, view](const char* caption, const char* name, bool windows::FrameSettings::*member) {
    QAction* a = view->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(true);
    a->setChecked(settings_.*member);
    connect(a, &QAction::toggled, this, [this, member](bool on) {
      settings_.*member = on;
      ApplyFrameSettings();
    });
  };
  toggle("&Toolbar", "showToolbar", &windows::FrameSettings::show_toolbar);
  toggle("Status &bar", "showStatusBar", &windows::FrameSettings::hintbar);
  toggle("Window t&abs", "showTabs", &windows::FrameSettings::window_tabs);
  toggle("&Blinking tabs", "tabBlink", &windows::FrameSettings::tab_blink);
  // The items of one choice are exclusive. triggered, not toggled, so only the picked item acts;
  // names join the prefix and value, e.g. "tabStyle2".
  auto choice = [this](QMenu* menu, std::initializer_list<std::pair<const char*, int>> items,
                       int windows::FrameSettings::*member, const char* prefix) {
    auto* group = new QActionGroup(menu);
    for (const auto& [caption, value] : items) {
      QAction* a = menu->addAction(caption);
      a->setObjectName(QString(prefix) + QString::number(value));
      a->setCheckable(true);
      a->setChecked(settings_.*member == value);
      group->addAction(a);
      connect(a, &QAction::triggered, this, [this, member, value = value] {
        settings_.*member = value;
        ApplyFrameSettings();
      });
    }
  };
  choice(view->addMenu("Tab &style"), {{"&Tabs", 0}, {"&Buttons", 1}, {"&Flat buttons", 2}},
         &windows::FrameSettings::tab_style, "tabStyle");
  // ApplyFrameSettings treats any tab side other than 1 as the bottom.
  choice(view->addMenu("Tab s&ide"), {{"&Top", 1}, {"&Bottom", 2}}, &windows::FrameSettings::tab_align, "tabAlign");
  choice(view->addMenu("Toolbar &place"), {{"&Left", 0}, {"&Top", 1}}, &windows::FrameSettings::toolbarorient,
         "toolbarOrient");
}

void MainWindow::BuildUserMainMenu() {
  BuildUserMenu(menuBar(), desktop_.connections().popups().menu(windows::PopupPlace::kMainMenu),
                [this](const std::vector<std::string>& body) { RunUserMainMenuEntry(body); });
}

void MainWindow::RunUserMainMenuEntry(const std::vector<std::string>& body) {
  // In the active window: a server window as itself, a conversation with its parameters.
  if (ServerView* v = ActiveServerView(); v && v->connection()) {
    windows::RunPopupBody(*v->connection(), nullptr, body, {});
    return;
  }
  auto* m = dynamic_cast<MessageView*>(ActiveTabWindow());
  ServerView* sv = ActiveConnection();
  // A conversation runs it with its window and selected entries, but only for channels, queries
  // and DCC chats.
  if (m && m->window() && sv && sv->connection() &&
      (m->window()->IsChannel() || m->window()->IsQuery() || m->window()->IsDccChat())) {
    windows::RunPopupBody(*sv->connection(), m->window(), body, m->SelectedEntries());
    return;
  }
  // Anything else (no window, or another kind) only beeps.
  Beep();
}

void MainWindow::EditPopups() {
  // Blocks a second editor while the first is still running.
  if (popup_editor_open_) return;
  popup_editor_open_ = true;
  const bool saved = EditPopupDefinitions(desktop_.connections().popups(), this);
  popup_editor_open_ = false;
  // Rebuilt only when the editor saved.
  if (saved) QTimer::singleShot(0, this, [this] { BuildMenus(); });  // not while the menu is in use
}

void MainWindow::BuildToolBar() {
  toolbar_ = new QToolBar("Toolbar", this);
  toolbar_->setObjectName("toolbar");
  toolbar_->setMovable(false);
  FillToolBar();
}

void MainWindow::EditToolbar() {
  ToolbarEditor editor(*menuBar(), data_dir_.path(), this);
  // Lets the editor preview flat buttons on the live toolbar.
  editor.on_flat = [this](bool flat) {
    for (QToolButton* b : toolbar_->findChildren<QToolButton*>()) b->setAutoRaise(flat);
  };
  if (editor.exec() == QDialog::Accepted) FillToolBar();
}

void MainWindow::FillToolBar() {
  for (QAction* a : toolbar_->actions()) {
    toolbar_->removeAction(a);
    // Only actions the toolbar created are deleted; actions it merely shows are kept.
    if (a->parent() == toolbar_) a->deleteLater();
  }
  // The buttons of "toolbar.irc", each acting as the main-menu item it names.
  const auto buttons = windows::ReadToolbar(data_dir_.File(windows::kToolbarFileName));
  // Button names run SB_0, SB_1 and so on in file order.
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const windows::ToolbarButton& b = buttons[i];
    QAction* a = toolbar_->addAction(ToolbarIcon(b.icon, data_dir_.path()), FromCp874(b.caption));
    a->setObjectName("SB_" + QString::number(i));
    a->setToolTip(FromCp874(b.hint.empty() ? b.caption : b.hint));
    connect(a, &QAction::triggered, this, [this, command = b.command] { PressToolbarButton(command); });
  }
  // The built-in buttons appear only when the file gives none.
  if (!buttons.empty()) return;
  QStyle* st = style();
  // Every picture at one size, centred on a canvas of that size: the style's pictures
  // differ in size, and a smaller one would sit off the others' line.
  const QSize icon_size(kToolbarIconSize, kToolbarIconSize);
  toolbar_->setIconSize(icon_size);
  const auto uniform = [icon_size](const QIcon& icon) {
    QPixmap picture = icon.pixmap(icon_size);
    // A picture of another size is scaled to fit with its shape kept, then centred: a 24 by 12 one
    // sits 6 pixels from the top.
    if (picture.size() != icon_size) picture = picture.scaled(icon_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap canvas(icon_size);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.drawPixmap((icon_size.width() - picture.width()) / 2, (icon_size.height() - picture.height()) / 2, picture);
    p.end();
    return QIcon(canvas);
  };
  auto add = [this, st, uniform](QStyle::StandardPixmap icon, const char* caption, const char* name, auto fn) {
    QAction* a = toolbar_->addAction(uniform(st->standardIcon(icon)), caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, fn);
  };
  add(QStyle::SP_DriveNetIcon, "Connect", "toolConnect", [this] { desktop_.OpenConnectionDialog(); });
  add(QStyle::SP_DirIcon, "Servers", "toolServers", [this] { OpenServerList(); });
  add(QStyle::SP_FileDialogDetailedView, "Options", "toolOptions", [this] {
    // Triggers the Options menu item by name, so the button does exactly what that item does.
    if (QAction* a = menuBar()->findChild<QAction*>("options")) a->trigger();
  });
  toolbar_->addSeparator();
  add(QStyle::SP_TitleBarNormalButton, "Cascade", "toolCascade", [this] { Cascade(); });
  add(QStyle::SP_FileDialogListView, "Tile", "toolTile", [this] { Tile(); });
}

void MainWindow::PressToolbarButton(const std::string& command) {
  // The lookup tells the button logic whether the named menu item exists, is a real item and is
  // enabled.
  const windows::ToolbarPress press = windows::PressToolbarButton(command, [this](std::string_view name) {
    QAction* item = FindMenuItem(name);
    if (!item) return windows::MenuLookup::kNotFound;
    // Submenus and separators are not items to press; a disabled item counts as an item without an
    // action.
    if (item->menu() || item->isSeparator()) return windows::MenuLookup::kNotAnItem;
    return item->isEnabled() ? windows::MenuLookup::kItemWithAction : windows::MenuLookup::kItemWithoutAction;
  });
  // Acting means triggering the menu item itself; otherwise any message is shown as a warning.
  if (press.act) {
    if (QAction* item = FindMenuItem(command)) item->trigger();
  } else if (!press.message.empty()) {
    QMessageBox::warning(this, "Toolbar", FromCp874(press.message));
  }
}

void MainWindow::ApplyFrameSettings() {
  tabs_.SetOptions(settings_.tab_option, settings_.tab_blink);
  // The tab bar above or below the windows.
  central_layout_->removeWidget(tab_bar_);
  const bool top = settings_.tab_align == 1;
  tab_bar_->setShape(top ? QTabBar::RoundedNorth : QTabBar::RoundedSouth);
  central_layout_->insertWidget(top ? 0 : 1, tab_bar_);
  // Style 1 gives raised buttons, style 2 flat ones with the current tab highlighted, and anything
  // else the native look.
  switch (settings_.tab_style) {
    case 1:
      tab_bar_->setStyleSheet(
          "QTabBar::tab { border: 2px outset palette(mid); border-radius: 2px; "
          "padding: 2px 10px; margin: 1px; background: palette(button); }"
          "QTabBar::tab:selected { border-style: inset; }");
      break;
    case 2:
      tab_bar_->setStyleSheet(
          "QTabBar::tab { border: none; padding: 3px 10px; margin: 1px; }"
          "QTabBar::tab:selected { background: palette(highlight); "
          "color: palette(highlighted-text); }");
      break;
    default: tab_bar_->setStyleSheet({}); break;
  }
  tab_bar_->setVisible(settings_.window_tabs);
  statusBar()->setVisible(settings_.hintbar);
  removeToolBar(toolbar_);
  // Orientation 0 docks the toolbar on the left; any other value docks it at the top.
  addToolBar(settings_.toolbarorient == 0 ? Qt::LeftToolBarArea : Qt::TopToolBarArea, toolbar_);
  toolbar_->setToolButtonStyle(settings_.toolbar_style ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  toolbar_->setVisible(settings_.show_toolbar);
  setToolTipDuration(settings_.tool_tips ? -1 : 0);
  // The View menu shows what is in force, whoever changed it.
  auto check = [this](const char* name, bool on) {
    for (QAction* a : menuBar()->findChildren<QAction*>(name)) {
      // Signals are blocked so that setting the check does not fire toggled and run
      // ApplyFrameSettings again.
      const QSignalBlocker quiet(a);
      a->setChecked(on);
    }
  };
  check("showToolbar", settings_.show_toolbar);
  check("showStatusBar", settings_.hintbar);
  check("showTabs", settings_.window_tabs);
  check("tabBlink", settings_.tab_blink);
  SyncTabs();
}

void MainWindow::RestoreFramePosition() {
  // With no stored place the constructor's 900 by 600 stays.
  const auto file = config::IniFile::Open(data_dir_.Resolve(windows::kPositionsFileName));
  const auto rect = windows::ReadWindowPosition(*file, kFramePlace);
  if (!rect) return;
  // A place from another screen layout must still leave the frame reachable: off every
  // screen, it keeps its size (at most the screen's) on the main screen.
  QRect wanted(rect->x, rect->y, rect->w, rect->h);
  // The place is kept as stored when its centre is on some screen. Otherwise it moves to the main
  // screen's top-left, capped at the free area: 2000 by 1200 on a 1920 by 1040 area becomes 1920
  // by 1040.
  if (!QGuiApplication::screenAt(wanted.center())) {
    if (const QScreen* main = QGuiApplication::primaryScreen()) {
      const QRect area = main->availableGeometry();
      wanted.setSize(wanted.size().boundedTo(area.size()));
      wanted.moveTopLeft(area.topLeft());
    }
  }
  setGeometry(wanted);
}

void MainWindow::SaveFramePosition() {
  const auto file = config::IniFile::Open(data_dir_.Resolve(windows::kPositionsFileName));
  // Maximized or minimized, the normal geometry is stored, so the frame comes back at its restored
  // size.
  const QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  if (!windows::WriteWindowPosition(*file, kFramePlace, {g.x(), g.y(), g.width(), g.height()}))
    std::fprintf(stderr, "torva: cannot save the window place in %s\n", windows::kPositionsFileName.data());
}

void MainWindow::SetActivity(bool busy) {
  busy_ = busy;
  UpdateGauge();
}

void MainWindow::ResetGauge() { SetGauge(0, 0); }

void MainWindow::SetGauge(int position, int max) {
  // A negative maximum counts as zero. SetGauge(150, 100) gives the range 0 to 100 and the value
  // 100.
  gauge_max_ = std::max(0, max);
  if (gauge_max_ > 0) {
    gauge_->setRange(0, gauge_max_);  // a value outside the old range would be dropped
    gauge_->setValue(std::clamp(position, 0, gauge_max_));
  }
  UpdateGauge();
}

void MainWindow::UpdateGauge() {
  // A known maximum shows a progress bar, busy without one shows a running bar, and neither hides
  // it.
  if (gauge_max_ > 0) {
    gauge_->setRange(0, gauge_max_);
    gauge_->show();
  } else if (busy_) {
    gauge_->setRange(0, 0);  // busy: the bar runs without an end
    gauge_->show();
  } else {
    gauge_->reset();
    gauge_->hide();
  }
}

// Modal; the menus are rebuilt afterwards because the server list feeds the Servers menu.
void MainWindow::OpenServerList() {
  NetworkExplorer(data_dir_, this).exec();
  QTimer::singleShot(0, this, [this] { BuildMenus(); });  // not while the menu is in use
}

void MainWindow::FillMenu(QMenu* menu, const windows::FrameSubmenu& model) {
  menu->setObjectName(QString::fromStdString(model.name));
  for (const auto& item : model.items) {
    QAction* a = menu->addAction(FromCp874(item.caption));
    a->setObjectName(QString::fromStdString(item.name));
    // Opening the server list wins over a command; an item with neither does nothing when chosen.
    if (item.opens_server_list) {
      connect(a, &QAction::triggered, this, [this] { OpenServerList(); });
    } else if (!item.command.empty()) {
      connect(a, &QAction::triggered, this, [this, command = item.command] { RunInActiveWindow(command); });
    }
  }
}

void MainWindow::RunInActiveWindow(const std::string& command) {
  // A server window runs the line itself; a conversation runs it through its connection's
  // processor in that window; anything else beeps.
  if (ServerView* v = ActiveServerView()) {
    v->window().ExecuteLine(command);
    return;
  }
  if (ServerView* sv = ActiveConnection()) {
    sv->commands().processor().ExecuteLine(dynamic_cast<MessageView*>(ActiveTabWindow())->window(), command);
    return;
  }
  Beep();
}

void MainWindow::SetCaptionEntry(windows::Connection& connection, std::string_view text) {
  // Retitles the connection's server window and its tab; nothing happens when the connection has
  // no view here.
  QMdiSubWindow* sub = SubOf(connection, nullptr);
  if (!sub) return;
  sub->setWindowTitle(FromCp874(text));
  tabs_.RenameWindowTab(KeyOf(sub), text);
  SyncTabs();
}

void MainWindow::SetStatusText(std::string_view text) { statusBar()->showMessage(FromCp874(text)); }

void MainWindow::Beep() { QApplication::beep(); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    // Installed only on message views' subs, so other children pass straight through.
    auto* sub = qobject_cast<QMdiSubWindow*>(watched);
    auto* view = sub ? dynamic_cast<MessageView*>(sub->widget()) : nullptr;
    // Only a window in normal state has its place remembered; a maximized or minimized one leaves
    // the stored place as it was.
    if (view && view->window() && !sub->isMaximized() && !sub->isMinimized()) {
      const QRect g = sub->geometry();
      if (!windows::RememberWindowPlace(view->window()->kind(), view->window()->Name(),
                                        {g.x(), g.y(), g.width(), g.height()}, data_dir_))
        std::fprintf(stderr, "torva: cannot save the window place in %s\n", windows::kPositionsFileName.data());
    }
  }
  // The event is never consumed, so the window still closes.
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  std::string error;
  // A failed save is reported on stderr and the close goes on.
  if (!windows::WriteFrameSettings(windows::MainSettingsPath(data_dir_), settings_, &error))
    std::fprintf(stderr, "torva: %s\n", error.c_str());
  SaveFramePosition();
  // Stopped before teardown so Tick cannot run against children being deleted.
  timer_->stop();
  // Set before CloseChildren so the destroyed and activated handlers leave the tab model alone.
  closing_ = true;
  CloseChildren();
  e->accept();
}

}  // namespace torva::qt
