#include "qt/message_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

#include "qt/qt_text.h"
#include "qt/text_view.h"

namespace torva::qt {

MessageView::MessageView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  header_ = new QLineEdit(this);
  header_->setReadOnly(true);
  header_->hide();  // shown when the window has a header (window tags)
  layout->addWidget(header_);
  auto* split = new QSplitter(Qt::Horizontal, this);
  text_ = new TextView(split);
  auto* side = new QWidget(split);
  auto* side_layout = new QVBoxLayout(side);
  side_layout->setContentsMargins(0, 0, 0, 0);
  side_layout->setSpacing(2);
  count_ = new QLabel(side);
  members_ = new QListWidget(side);
  side_layout->addWidget(count_);
  side_layout->addWidget(members_, 1);
  split->addWidget(text_);
  split->addWidget(side);
  split->setStretchFactor(0, 1);
  split->setSizes({600, 140});
  layout->addWidget(split, 1);
  input_ = new QLineEdit(this);
  layout->addWidget(input_);
  setFocusProxy(input_);
  // What is typed goes to the connection's command line.
  connect(input_, &QLineEdit::returnPressed, this, [this] {
    const std::string line = ToCp874(input_->text());
    input_->clear();
    // A closed window's connection may be gone.
    if (!window_ || window_->closed() || line.empty()) return;
    if (input_line_) {
      // The box keeps what the input line leaves in it ("/msg " in the collector).
      input_->setText(FromCp874(input_line_->Enter(line)));
    } else {
      window_->server().ExecuteLine(line);
    }
  });
}

MessageView::~MessageView() {
  closed_ = true;
  if (window_ && !window_->closed()) window_->Close();
  window_.reset();
}

void MessageView::Attach(std::shared_ptr<windows::TMessageWindow> window, irc::CommandProcessor* processor) {
  window_ = std::move(window);
  if (window_ && processor) input_line_ = std::make_unique<windows::InputLine>(*window_, *processor);
}

void MessageView::FocusInput() { input_->setFocus(); }

void MessageView::AddLine(std::string_view display_line) { text_->AddLine(display_line); }

void MessageView::MembersReset(const windows::MemberList& members) {
  members_->clear();
  for (std::size_t i = 0; i < members.size(); ++i) members_->addItem(FromCp874(members.DisplayAt(i)));
}

void MessageView::MemberInserted(int index, std::string_view display) { members_->insertItem(index, FromCp874(display)); }

void MessageView::MemberRemoved(int index) { delete members_->takeItem(index); }

void MessageView::SetMemberCount(std::string_view text) { count_->setText(FromCp874(text)); }

void MessageView::SetCaption(std::string_view caption) {
  if (on_caption) on_caption(caption);
}

void MessageView::SetTabText(std::string_view text) {
  if (on_tab_text) on_tab_text(text);
}

void MessageView::SetHeader(std::string_view text) {
  header_->setText(FromCp874(text));
  header_->setCursorPosition(0);
  header_->setVisible(!text.empty());
}

bool MessageView::IsActive() const { return is_active ? is_active() : true; }

void MessageView::SetAttention(bool on) {
  if (on_attention) on_attention(on);
}

void MessageView::Beep() { QApplication::beep(); }

void MessageView::Closed() {
  if (closed_) return;
  closed_ = true;
  if (on_closed) on_closed();
}

}  // namespace torva::qt
