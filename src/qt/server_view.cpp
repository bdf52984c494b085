#include "qt/server_view.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "qt/qt_text.h"
#include "qt/text_view.h"

namespace torva::qt {

ServerView::ServerView(net::EventLoop& loop, irc::TransportFactory transports, irc::SessionSettings settings,
                       irc::SessionFrame* frame, irc::DispatchSetup dispatch, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  auto* bar = new QHBoxLayout;
  connect_ = new QPushButton(this);
  disconnect_ = new QPushButton("Disconnect", this);
  bar->addWidget(connect_);
  bar->addWidget(disconnect_);
  bar->addStretch(1);
  layout->addLayout(bar);
  text_ = new TextView(this);
  layout->addWidget(text_, 1);
  input_ = new QLineEdit(this);
  layout->addWidget(input_);
  setFocusProxy(input_);

  frame_.target = frame;
  // Each connection has its own dispatcher: NAMES collection, channel list, LINKS and the
  // server's announced features belong to one server. The LINKS flags live with the
  // commands.
  dispatch.links_request = [this] { return commands_ ? commands_->processor().links_request() : irc::LinksOptions{}; };
  dispatcher_ = std::make_unique<irc::ServerDispatcher>(std::move(dispatch));
  irc::ServerWindowHooks hooks;
  hooks.view = this;
  hooks.frame = &frame_;
  hooks.dispatcher = dispatcher_.get();
  window_ = std::make_unique<irc::ServerWindow>(loop, std::move(transports), std::move(settings), hooks);
  commands_ = std::make_unique<Commands>(*window_, *this);
  commands_->processor().SetDispatcher(dispatcher_.get());
  commands_->Install();
  SetConnectCaption("Connect");
  SetButtons({});

  QObject::connect(connect_, &QPushButton::clicked, this, [this] { window_->ConnectBtnClick(); });
  QObject::connect(disconnect_, &QPushButton::clicked, this, [this] { window_->DisconnectBtnClick(); });
  QObject::connect(input_, &QLineEdit::returnPressed, this, [this] { SendInput(); });
}

ServerView::~ServerView() {
  // The frame may be part way through destroying its children: it hears no more.
  frame_.target = nullptr;
  on_activity = nullptr;
  Shutdown();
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
  if (!line.empty()) commands_->processor().ServerInput(line);
}

void ServerView::AddLine(std::string_view display_line) {
  text_->AddLine(display_line);
  if (on_activity) on_activity();
}

void ServerView::SetConnectCaption(std::string_view caption) { connect_->setText(FromCp874(caption).trimmed()); }

void ServerView::SetButtons(const Buttons& buttons) {
  connect_->setEnabled(buttons.connect);
  disconnect_->setEnabled(buttons.disconnect);
}

void ServerView::FocusInput() { input_->setFocus(); }

}  // namespace torva::qt
