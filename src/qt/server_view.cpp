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

ServerView::ServerView(net::EventLoop& loop, irc::TransportFactory transports, irc::SessionSettings settings,
                       irc::SessionFrame* frame, irc::DispatchSetup dispatch, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  command_bar_ = new QWidget(this);
  auto* bar = new QHBoxLayout(command_bar_);
  bar->setContentsMargins(0, 0, 0, 0);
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
  channel_list_->hide();
  split->addWidget(text_);
  split->addWidget(channel_list_);
  split->setStretchFactor(0, 1);
  layout->addWidget(split, 1);
  input_ = new QLineEdit(this);
  layout->addWidget(input_);
  setFocusProxy(input_);
  input_->installEventFilter(this);
  format_ = new FormatInput(input_);
  channel_list_->on_join = [this](std::string_view channel) {
    if (commands_ && !channel.empty()) commands_->processor().ExecuteLine(nullptr, "/JOIN " + std::string(channel));
  };

  frame_.target = frame;
  // Each connection has its own dispatcher: NAMES collection, channel list, LINKS and the
  // server's announced features belong to one server. The LINKS flags live with the
  // commands.
  dispatch.links_request = [this] { return commands_ ? commands_->processor().links_request() : irc::LinksOptions{}; };
  // The frame gives the sound player and the opener of the user's own files.
  ctcp_ = std::make_unique<irc::CtcpHandler>();
  dispatch.ctcp = ctcp_.get();
  dispatcher_ = std::make_unique<irc::ServerDispatcher>(std::move(dispatch));
  prompts_ = std::make_unique<DialogPrompts>(this);
  script_host_ = std::make_unique<DialogScriptHost>(this);
  irc::ServerWindowHooks hooks;
  hooks.view = this;
  hooks.frame = &frame_;
  hooks.dispatcher = dispatcher_.get();
  hooks.prompts = prompts_.get();  // the session asks outside its reads (new nick)
  hooks.callbacks = &alias_callbacks_;
  window_ = std::make_unique<irc::ServerWindow>(loop, std::move(transports), std::move(settings), hooks);
  ctcp_->Attach(*window_);
  commands_ = std::make_unique<Commands>(*window_, *this, prompts_.get());
  commands_->script().SetHost(script_host_.get());
  alias_callbacks_.language = &commands_->script();
  commands_->processor().SetDispatcher(dispatcher_.get());
  commands_->processor().SetLiveOptionsTarget(&live_options_);
  commands_->Install();
  text_->scroller().SetMaxLines(window_->settings().options.scroll_buffer_size);
  // Loaded and saved at once, so that the profile holds the whole table afterwards.
  if (const auto& profile = window_->settings().profile; !profile.empty()) {
    if (!display::InitColorScheme(*config::IniFile::Open(profile), colors_))
      window_->Show(display::kErrorMessage, display::kColorTableError);
  }
  text_->scroller().SetColorScheme(colors_);
  text_->SetTextFont(display::BaseFontOf(config::ParseFontText(window_->settings().options.server_font)));
  SetConnectCaption("Connect");
  SetButtons({});

  // The text's menu: "Disable CTCP" shows queries instead of answering them (the DCC
  // question of the periodic duty may check it too).
  window_menu_ = new QMenu(this);
  disable_ctcp_ = window_menu_->addAction("Disable CTCP", this, [this](bool on) { ctcp_->SetDisabled(on); });
  disable_ctcp_->setCheckable(true);
  QObject::connect(window_menu_, &QMenu::aboutToShow, this, [this] { disable_ctcp_->setChecked(ctcp_->disabled()); });
  QWidget* surface = text_->surface();
  surface->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(surface, &QWidget::customContextMenuRequested, this,
                   [this, surface](const QPoint& at) { window_menu_->popup(surface->mapToGlobal(at)); });

  QObject::connect(connect_, &QPushButton::clicked, this, [this] { window_->ConnectOrCancel(); });
  QObject::connect(disconnect_, &QPushButton::clicked, this, [this] { window_->UserDisconnect(); });
  QObject::connect(mode_, &QPushButton::clicked, this, [this] { EditUserModes(); });
  QObject::connect(away_, &QPushButton::clicked, this, [this] { SetAway(); });
  QObject::connect(input_, &QLineEdit::returnPressed, this, [this] { SendInput(); });
}

ServerView::~ServerView() {
  // The frame may be part way through destroying its children: it hears no more.
  frame_.target = nullptr;
  on_activity = nullptr;
  Shutdown();
  alias_callbacks_.language = nullptr;
  commands_.reset();
  window_.reset();
}

void ServerView::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  window_->CloseWindow();
}

void ServerView::closeEvent(QCloseEvent* e) {
  Shutdown();
  QWidget::closeEvent(e);
}

void ServerView::SendInput() {
  const std::string line = ToCp874(input_->text());
  input_->clear();
  format_->ClearChecks();
  if (!line.empty()) commands_->processor().ServerInput(line);
}

bool ServerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_ && event->type() == QEvent::KeyPress && commands_) {
    const auto* key = static_cast<QKeyEvent*>(event);
    irc::InputHistory& history = commands_->processor().history();
    if (key->key() == Qt::Key_Up && key->modifiers() == Qt::NoModifier) {
      if (const std::string* line = history.Back()) input_->setText(FromCp874(*line));
      return true;
    }
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
      history.Reset();
      input_->clear();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ServerView::ChannelListChanged(const irc::ChannelList& list, irc::ChannelListChange change) {
  if (change == irc::ChannelListChange::kStarted) channel_list_->show();
  channel_list_->Changed(list, change);
}

void ServerView::Commands::ClearWindow(irc::ServerWindow&, irc::SessionWindow* window) {
  if (!window) {
    view_.text().scroller().Clear();  // the scroller repaints its view
  } else if (auto* m = dynamic_cast<windows::MessageWindow*>(window)) {
    if (auto* v = dynamic_cast<MessageView*>(m->view())) v->ClearText();
  }
}

bool ServerView::SetColorScheme(const display::ColorScheme& scheme) {
  colors_ = scheme;
  bool saved = true;
  if (const auto& profile = window_->settings().profile; !profile.empty())
    saved = display::SaveColorScheme(*config::IniFile::Open(profile), colors_);
  text_->scroller().SetColorScheme(colors_);
  for (const auto& w : window_->windows())
    if (auto* m = dynamic_cast<windows::MessageWindow*>(w.get()))
      if (auto* v = dynamic_cast<MessageView*>(m->view())) v->text().scroller().SetColorScheme(colors_);
  return saved;
}

void ServerView::LiveOptions::SetScrollBufferSize(int lines) {
  view_.text().scroller().SetMaxLines(lines);
  for (const auto& w : view_.window().windows())
    if (auto* m = dynamic_cast<windows::MessageWindow*>(w.get()))
      if (auto* v = dynamic_cast<MessageView*>(m->view())) v->text().scroller().SetMaxLines(lines);
}

void ServerView::LiveOptions::SetFonts(const config::WindowFonts& fonts) {
  view_.text().SetTextFont(display::BaseFontOf(fonts.server));
  for (const auto& w : view_.window().windows())
    if (auto* m = dynamic_cast<windows::MessageWindow*>(w.get()))
      if (auto* v = dynamic_cast<MessageView*>(m->view()))
        v->ApplyKindFont(display::BaseFontOf(FontFor(fonts, m->kind())));
}

const config::FontSpec& FontFor(const config::WindowFonts& fonts, windows::WindowKind kind) {
  switch (kind) {
    case windows::WindowKind::kChannel: return fonts.channel;
    case windows::WindowKind::kDccChat: return fonts.dcc_chat;
    default: return fonts.query;
  }
}

void ServerView::AddLine(std::string_view display_line) {
  text_->AddLine(display_line);
  if (on_activity) on_activity();
}

void ServerView::SetConnectCaption(std::string_view caption) { connect_->setText(FromCp874(caption).trimmed()); }

void ServerView::EditUserModes() {
  QDialog dialog(this);
  dialog.setWindowTitle("User Mode");
  auto* layout = new QVBoxLayout(&dialog);
  irc::UserModes& modes = window_->user_modes();
  auto* invisible = new QCheckBox("Invisible", &dialog);
  auto* notices = new QCheckBox("Server notices", &dialog);
  auto* wallops = new QCheckBox("Wallops", &dialog);
  invisible->setChecked(modes.invisible);
  notices->setChecked(modes.server_notices);
  wallops->setChecked(modes.wallops);
  for (QCheckBox* box : {invisible, notices, wallops}) layout->addWidget(box);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (mode_dialog_hook) mode_dialog_hook(dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  modes.invisible = invisible->isChecked();
  modes.server_notices = notices->isChecked();
  modes.wallops = wallops->isChecked();
  window_->ExecuteLine("/MODE " + window_->CurrentNick() + " " + window_->EncodeUserMode());
}

void ServerView::SetAway() {
  bool ok = false;
  const QString text = ask_away ? ask_away(&ok)
                                : QInputDialog::getText(this, "Set Away",
                                                        "Enter a message to be delivered to any users that send you "
                                                        "messages while you are away from your computer.",
                                                        QLineEdit::Normal, QString(), &ok);
  if (!ok) return;
  const std::string message = ToCp874(text);
  window_->ExecuteLine(message.empty() ? std::string("/AWAY") : "/AWAY " + message);
}

void ServerView::SetButtons(const Buttons& buttons) {
  mode_->setEnabled(buttons.mode);
  away_->setEnabled(buttons.mode);
  connect_->setEnabled(buttons.connect);
  disconnect_->setEnabled(buttons.disconnect);
}

void ServerView::FocusInput() { input_->setFocus(); }

}  // namespace torva::qt
