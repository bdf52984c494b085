/*
 * Runs an always-on-top finger and DNS lookup window whose buttons hand the typed address to a
 * FingerClient. The client writes results back through Line and Separator, and reports busy state,
 * state text and history changes through callbacks. History is loaded before the client exists and
 * is shared with it by pointer.
 */
#include "qt/finger_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "qt/qt_text.h"
#include "qt/text_view.h"
#include "text/cp874.h"

namespace torva::qt {

using namespace torva::text::literals;

FingerWindow::FingerWindow(net::SocketLayer& sockets, std::filesystem::path settings_file, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      settings_file_(std::move(settings_file)),
      history_(services::FingerHistory::Load(settings_file_)),
      client_(std::make_unique<services::FingerClient>(sockets)) {
  setObjectName("fingerWindow");
  setWindowTitle(FromCp874("ตัวชี้และค้นหา DNS"_cp874));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(FromCp874("ที่อยู่:"_cp874)));
  address_ = new QComboBox;
  address_->setObjectName("fingerAddress");
  address_->setEditable(true);
  address_->setInsertPolicy(QComboBox::NoInsert);
  address_->setMinimumContentsLength(24);
  bar->addWidget(address_, 1);
  auto button = [&](std::string_view caption, std::string_view hint, const char* name) {
    auto* b = new QToolButton;
    b->setText(FromCp874(caption));
    // The hint's first part is the tooltip, the rest the status text.
    const QString h = FromCp874(hint);
    // With no '|' in the hint, the tooltip is the whole hint and the status text is empty.
    b->setToolTip(h.section('|', 0, 0));
    b->setStatusTip(h.section('|', 1));
    b->setObjectName(name);
    bar->addWidget(b);
    return b;
  };
  finger_ = button("ชี้ตำแหน่ง"_cp874, "ชี้ตำแหน่ง|ชี้ตำแหน่งจากที่อยู่ที่เลือก"_cp874, "fingerButton");
  dns_ = button("DNS", "ค้นหา DNS|ปฏิบัติการค้นหา DNS"_cp874, "dnsButton");
  clear_ = button("ปิด"_cp874, "ปิด|ปิดหน้าต่างนี้"_cp874, "clearButton");
  state_ = new QLabel(FromCp874("ว่าง"_cp874));
  state_->setObjectName("fingerState");
  bar->addWidget(state_);
  layout->addLayout(bar);
  view_ = new TextView;
  view_->setObjectName("fingerOutput");
  layout->addWidget(view_, 1);
  resize(560, 320);
  FillHistory();

  // This is set before any request, so lookups record into the window's own history object.
  client_->SetHistory(&history_);
  client_->on_busy_changed = [this](bool busy) {
    finger_->setEnabled(!busy);
    dns_->setEnabled(!busy);
  };
  client_->on_state_text = [this](std::string_view state) { state_->setText(FromCp874(state)); };
  client_->on_history_changed = [this] { FillHistory(); };
  connect(finger_, &QToolButton::clicked, this, [this] { client_->Finger(*this, ToCp874(address_->currentText())); });
  connect(dns_, &QToolButton::clicked, this,
          [this] { client_->DnsLookup(nullptr, *this, ToCp874(address_->currentText())); });
  connect(clear_, &QToolButton::clicked, this, [this] { view_->scroller().Clear(); });
}

FingerWindow::~FingerWindow() {
  // The client goes first so no callback can reach the widgets or the history during teardown. The
  // save result is ignored.
  client_.reset();
  (void)history_.Save(settings_file_);
}

void FingerWindow::FillHistory() {
  // The typed text is kept across the rebuild, because clear() would otherwise drop it.
  const QString typed = address_->currentText();
  address_->clear();
  for (const std::string& entry : history_.entries()) address_->addItem(FromCp874(entry));
  address_->setEditText(typed);
}

void FingerWindow::Line(display::Category category, std::string_view text) {
  // The category value becomes the line's first byte, ahead of the text: a category of value 5
  // with "abc" gives "\x05abc".
  std::string line(1, static_cast<char>(category));
  line += text;
  view_->AddLine(line);
}

void FingerWindow::Separator() { view_->AddLine("-"); }

}  // namespace torva::qt
