/*
 * Draws a strip of text that scrolls sideways: a QTimer calls Step, which moves offset_ on by
 * step_ pixels and wraps it once the whole text has passed, and paintEvent draws the text shifted
 * left by offset_. SetBanner swaps in new text and starts it again at offset zero, ApplySettings
 * sets the step and the timer interval, and SetWindowActive starts or stops the timer. A left
 * click builds a fresh links menu from the banner, and a right click opens the fixed close/options
 * menu. Choices leave the bar only through on_fetch, on_close and on_options, and each is skipped
 * when unset.
 */
#include "qt/page_banner_bar.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include "qt/qt_text.h"

namespace torva::qt {

PageBannerBar::PageBannerBar(QWidget* parent) : QWidget(parent), popup_(new QMenu(this)) {
  setObjectName("pageBanner");
  // The text is centred vertically, so the six extra pixels are split above and below the line.
  setFixedHeight(fontMetrics().height() + 6);
  setCursor(Qt::PointingHandCursor);
  connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
  QAction* close = popup_->addAction(FromCp874(windows::kBannerCloseCaption));
  close->setObjectName("closeBanner");
  connect(close, &QAction::triggered, this, [this] {
    if (on_close) on_close();
  });
  QAction* options = popup_->addAction(FromCp874(windows::kBannerOptionsCaption));
  options->setObjectName("bannerOptions");
  connect(options, &QAction::triggered, this, [this] {
    if (on_options) on_options();
  });
  // Default settings start the timer here, so a new bar scrolls before any settings are applied.
  ApplySettings(windows::FetchSettings{});
}

void PageBannerBar::SetBanner(const windows::PageBanner& banner) {
  banner_ = banner;
  text_ = FromCp874(banner.text);
  offset_ = 0;
  setToolTip(FromCp874(banner.address));
  update();
}

void PageBannerBar::ApplySettings(const windows::FetchSettings& settings) {
  // Both values are clamped to at least 1, so a zero or negative step still moves a pixel per tick
  // and the timer never runs with no delay.
  step_ = std::max(1, settings.scroll_step);
  auto_pause_ = settings.auto_pause;
  timer_.start(std::max(1, settings.scroll_delay));
}

void PageBannerBar::SetWindowActive(bool active) {
  // start() with no argument reuses the interval last set by ApplySettings; with auto_pause_ off,
  // leaving the window keeps the timer running.
  if (active)
    timer_.start();
  else if (auto_pause_)
    timer_.stop();
}

void PageBannerBar::Step() {
  // A running timer still skips ticks while auto pause is on and is_active reports another window;
  // with no is_active set, it always steps.
  if (auto_pause_ && is_active && !is_active()) return;
  const int width = fontMetrics().horizontalAdvance(text_);
  offset_ += step_;
  // With text 200 px wide, a bar 500 px wide and a step of 2, the offset runs 0, 2, ... 202 and
  // then jumps to -500, so the text comes back in from the right edge.
  if (offset_ > width) offset_ = -this->width();
  update();
}

void PageBannerBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  painter.setPen(palette().text().color());
  painter.drawText(QRect(-offset_, 0, fontMetrics().horizontalAdvance(text_) + 4, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text_);
}

QMenu* PageBannerBar::BuildLinksMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("bannerLinks");
  // The menu is built anew on each click and freed when it closes, so it always shows the current
  // banner.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const std::string& link : banner_.links) {
    // "description:address"; the description never holds a ':'.
    const std::size_t colon = link.find(':');
    // The first colon splits the link, so "A:b:c" gives caption "A" and address "b:c"; with no
    // colon, substr(0, npos) makes the whole link both caption and address.
    const std::string address = colon == std::string::npos ? link : link.substr(colon + 1);
    QAction* a = menu->addAction(FromCp874(link.substr(0, colon)));
    a->setData(FromCp874(address));
    connect(a, &QAction::triggered, this, [this, address] {
      if (on_fetch) on_fetch(address);
    });
  }
  if (!banner_.previous_address.empty()) {
    menu->addSeparator();
    QAction* back = menu->addAction("<< " + FromCp874(banner_.previous_address));
    back->setObjectName("bannerBack");
    back->setData(FromCp874(banner_.previous_address));
    // The address is copied so that a later SetBanner does not change where this entry fetches.
    const std::string previous = banner_.previous_address;
    connect(back, &QAction::triggered, this, [this, previous] {
      if (on_fetch) on_fetch(previous);
    });
  }
  return menu;
}

void PageBannerBar::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base handler, so a right click still reaches contextMenuEvent.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  BuildLinksMenu()->popup(mapToGlobal(QPoint(0, height())));
}

void PageBannerBar::contextMenuEvent(QContextMenuEvent* event) { popup_->popup(event->globalPos()); }

}  // namespace torva::qt
