/*
 * Runs the server window: a button bar, the server text with a channel-list pane beneath it, and
 * an input line. It holds a pointer to a windows::Connection it does not own, set by Attach and
 * dropped by ConnectionEnded. Each action checks that pointer first, so the view stays usable,
 * doing nothing, once the connection ends. Colour, scroll-buffer, font and display changes go to
 * its own text and to every MessageView of the connection's message windows. The frame hooks in
 * through on_activity, create_window_view and window_created, which the destructor clears.
 */
#include "qt/server_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "config/ini_file.h"
#include "display/categories.h"
#include "display/color_profile.h"
#include "display/font_setting.h"
#include "qt/channel_list_pane.h"
#include "qt/dialog_prompts.h"
#include "qt/format_input.h"
#include "qt/message_view.h"
#include "qt/qt_text.h"
#include "qt/text_view.h"

namespace torva::qt {

ServerView::ServerView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  command_bar_ = new QWidget(this);
  auto* bar = new QHBoxLayout(command_bar_);
  bar->setContentsMargins(0, 0, 0, 0);
  // Left without text here; SetConnectCaption gives it one below.
  connect_ = new QPushButton(command_bar_);
  disconnect_ = new QPushButton("Disconnect", command_bar_);
  mode_ = new QPushButton("Mode", command_bar_);
  away_ = new QPushButton("Away", command_bar_);
  bar->addWidget(connect_);
  bar->addWidget(disconnect_);
  bar->addWidget(mode_);
  bar->addWidget(away_);
  bar->addStretch(1);
  layout->addWidget(command_bar_);
  auto* split = new QSplitter(Qt::Vertical, this);
  text_ = new TextView(split);
  channel_list_ = new ChannelListPane(split);
  // Hidden until a channel listing starts.
  channel_list_->hide();
  split->addWidget(text_);
  split->addWidget(channel_list_);
  split->setStretchFactor(0, 1);
  layout->addWidget(split, 1);
  input_ = new QLineEdit(this);
  layout->addWidget(input_);
  // Focusing the view focuses the input line, and the filter below takes its Up and Down keys for
  // the history.
  setFocusProxy(input_);
  input_->installEventFilter(this);
  format_ = new FormatInput(input_);
  channel_list_->on_join = [this](std::string_view channel) {
    // Empty names are ignored; others are run as a /JOIN line with no window.
    if (connection_ && !channel.empty()) connection_->processor().ExecuteLine(nullptr, "/JOIN " + std::string(channel));
  };
  prompts_ = std::make_unique<DialogPrompts>(this);
  script_host_ = std::make_unique<DialogScriptHost>(this);
  text_->scroller().OnURLClick = [this](display::TextScroller&, std::string& link,
                                        const std::vector<std::string>* commands) {
    // Links in the server text are clicked with no window.
    ClickLink(nullptr, link, commands);
  };
  // The text's menu: "Disable CTCP" shows other users' queries instead of answering them
  // (the question about waiting DCC offers may check it too).
  window_menu_ = new QMenu(this);
  disable_ctcp_ = window_menu_->addAction("Disable CTCP", this, [this](bool on) {
    if (connection_) connection_->ctcp().SetDisabled(on);
  });
  disable_ctcp_->setCheckable(true);
  // Refreshed on each showing, since the connection and its CTCP state may change at any time.
  QObject::connect(window_menu_, &QMenu::aboutToShow, this, [this] {
    disable_ctcp_->setEnabled(connection_ != nullptr);
    disable_ctcp_->setChecked(connection_ && connection_->ctcp().disabled());
  });
  QWidget* surface = text_->surface();
  surface->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(surface, &QWidget::customContextMenuRequested, this,
                   [this, surface](const QPoint& at) { window_menu_->popup(surface->mapToGlobal(at)); });
  SetConnectCaption("Connect");
  // Called with a default Buttons before any connection exists.
  SetButtons({});
  QObject::connect(connect_, &QPushButton::clicked, this, [this] {
    if (connection_) connection_->server().ConnectOrCancel();
  });
  QObject::connect(disconnect_, &QPushButton::clicked, this, [this] {
    if (connection_) connection_->server().UserDisconnect();
  });
  QObject::connect(mode_, &QPushButton::clicked, this, [this] { EditUserModes(); });
  QObject::connect(away_, &QPushButton::clicked, this, [this] { SetAway(); });
  QObject::connect(input_, &QLineEdit::returnPressed, this, [this] { SendInput(); });
}

void ServerView::Attach(windows::Connection& connection) {
  connection_ = &connection;
  // Buffer size, colours and font all come from the connection's server settings.
  const auto& options = connection.server().settings().options;
  text_->scroller().SetMaxLines(options.scroll_buffer_size);
  text_->scroller().SetColorScheme(connection.colors());
  text_->SetTextFont(display::BaseFontOf(config::ParseFontText(options.server_font)));
}

ServerView::~ServerView() {
  // The frame may be part way through destroying its children: it hears no more.
  on_activity = nullptr;
  create_window_view = nullptr;
  window_created = nullptr;
  // A view destroyed while still attached asks the connection list to close its connection.
  if (connection_) connection_->list().Close(*connection_);
}

void ServerView::ConnectionEnded() {
  // Cleared first, so any click that follows finds no connection and does nothing.
  connection_ = nullptr;
  SetButtons({.connect = false});
}

void ServerView::closeEvent(QCloseEvent* e) {
  // The connection is closed before the widget itself closes.
  if (connection_) connection_->list().Close(*connection_);
  QWidget::closeEvent(e);
}

void ServerView::SendInput() {
  const std::string line = ToCp874(input_->text());
  // The line is cleared before sending; empty lines are never sent.
  input_->clear();
  format_->ClearChecks();
  if (!line.empty() && connection_) connection_->TypeServerInput(line);
}

bool ServerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_ && event->type() == QEvent::KeyPress && connection_) {
    const auto* key = static_cast<QKeyEvent*>(event);
    windows::InputHistory& history = connection_->server_history();
    // Up recalls history.Back; with no earlier line, the key is still consumed and the text stays.
    // Keys carrying modifiers, and all keys with no connection, pass through.
    if (key->key() == Qt::Key_Up && key->modifiers() == Qt::NoModifier) {
      if (const std::string* line = history.Back()) input_->setText(FromCp874(*line));
      return true;
    }
    // Down resets the history position and empties the line.
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
      history.Reset();
      input_->clear();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ServerView::ChannelListChanged(const irc::ChannelList& list, irc::ChannelListChange change) {
  // The pane is shown when a listing starts; every change is passed on, including that first one.
  if (change == irc::ChannelListChange::kStarted) channel_list_->show();
  channel_list_->Changed(list, change);
}

std::vector<MessageView*> ServerView::MessageViews() const {
  std::vector<MessageView*> views;
  if (!connection_) return views;
  // Only message windows whose view is a MessageView are collected; any others are skipped.
  for (const auto& w : connection_->server().windows())
    if (auto* m = dynamic_cast<windows::MessageWindow*>(w.get()))
      if (auto* v = dynamic_cast<MessageView*>(m->view())) views.push_back(v);
  return views;
}

windows::MessageWindowView* ServerView::CreateWindowView(windows::WindowKind kind, std::string_view name) {
  // With no hook installed, no view is made and null is returned.
  return create_window_view ? create_window_view(kind, name) : nullptr;
}

void ServerView::WindowCreated(const std::shared_ptr<windows::MessageWindow>& window) {
  if (window_created) window_created(window);
}

void ServerView::ClearText(irc::SessionWindow* window) {
  // A null window means the server's own text.
  if (!window) {
    text().scroller().Clear();  // the scroller repaints its view
  } else if (auto* m = dynamic_cast<windows::MessageWindow*>(window)) {
    if (auto* v = dynamic_cast<MessageView*>(m->view())) v->ClearText();
  }
}

void ServerView::ColorsChanged(const display::ColorScheme& scheme) {
  text_->scroller().SetColorScheme(scheme);
  for (MessageView* v : MessageViews()) v->text().scroller().SetColorScheme(scheme);
}

void ServerView::ClickLink(irc::SessionWindow* window, std::string& link, const std::vector<std::string>* commands) {
  if (connection_) connection_->ClickLink(window, link, commands);
}

void ServerView::SetScrollBufferSize(int lines) {
  text().scroller().SetMaxLines(lines);
  for (MessageView* v : MessageViews()) v->text().scroller().SetMaxLines(lines);
}

void ServerView::SetFonts(const config::WindowFonts& fonts) {
  text().SetTextFont(display::BaseFontOf(fonts.server));
  // Views not yet bound to a window are skipped; each bound one gets the font for its window's
  // kind.
  for (MessageView* v : MessageViews())
    if (v->window()) v->ApplyKindFont(display::BaseFontOf(FontFor(fonts, v->window()->kind())));
}

void ServerView::DisplayChanged() {
  if (!connection_) return;
  for (MessageView* v : MessageViews()) v->ApplyDisplayOptions(connection_->server().settings().options);
}

const config::FontSpec& FontFor(const config::WindowFonts& fonts, windows::WindowKind kind) {
  // Channels and DCC chats have their own fonts; every other kind uses the query font.
  switch (kind) {
    case windows::WindowKind::kChannel: return fonts.channel;
    case windows::WindowKind::kDccChat: return fonts.dcc_chat;
    default: return fonts.query;
  }
}

void ServerView::AddLine(std::string_view display_line) {
  text_->AddLine(display_line);
  // Each added line is reported as activity.
  if (on_activity) on_activity();
}

// The caption is converted from cp874 and trimmed of surrounding spaces.
void ServerView::SetConnectCaption(std::string_view caption) { connect_->setText(FromCp874(caption).trimmed()); }

void ServerView::EditUserModes() {
  if (!connection_) return;
  // The dialog hangs on the frame: a server line may close this window while it is up.
  const QPointer<ServerView> self(this);
  // Parented to the top-level window rather than to this view.
  QDialog dialog(QWidget::window());
  dialog.setWindowTitle("User Mode");
  auto* layout = new QVBoxLayout(&dialog);
  const irc::UserModes& now = connection_->server().user_modes();
  auto* invisible = new QCheckBox("Invisible", &dialog);
  auto* notices = new QCheckBox("Server notices", &dialog);
  auto* wallops = new QCheckBox("Wallops", &dialog);
  invisible->setChecked(now.invisible);
  notices->setChecked(now.server_notices);
  wallops->setChecked(now.wallops);
  for (QCheckBox* box : {invisible, notices, wallops}) layout->addWidget(box);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The hook gets the built dialog just before it runs.
  if (mode_dialog_hook) mode_dialog_hook(dialog);
  if (dialog.exec() != QDialog::Accepted || !self || !connection_) return;
  irc::ServerWindow& server = connection_->server();
  irc::UserModes& modes = server.user_modes();
  modes.invisible = invisible->isChecked();
  modes.server_notices = notices->isChecked();
  modes.wallops = wallops->isChecked();
  // The checked modes are stored first, then sent together as one /MODE line for the current nick.
  server.ExecuteLine("/MODE " + server.CurrentNick() + " " + server.EncodeUserMode());
}

void ServerView::SetAway() {
  if (!connection_) return;
  const QPointer<ServerView> self(this);
  bool ok = false;
  // ask_away, when set, takes the place of the input dialog and reports acceptance through ok.
  const QString text = ask_away ? ask_away(&ok)
                                : QInputDialog::getText(QWidget::window(), "Set Away",
                                                        "Enter a message to be delivered to any users that send you "
                                                        "messages while you are away from your computer.",
                                                        QLineEdit::Normal, QString(), &ok);
  if (!ok || !self || !connection_) return;
  const std::string message = ToCp874(text);
  // An empty message sends a bare /AWAY, which in IRC clears the away status.
  connection_->server().ExecuteLine(message.empty() ? std::string("/AWAY") : "/AWAY " + message);
}

void ServerView::SetButtons(const Buttons& buttons) {
  mode_->setEnabled(buttons.mode);
  // One flag enables both Mode and Away.
  away_->setEnabled(buttons.mode);
  connect_->setEnabled(buttons.connect);
  disconnect_->setEnabled(buttons.disconnect);
}

void ServerView::FocusInput() { input_->setFocus(); }

}  // namespace torva::qt
