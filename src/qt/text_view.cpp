/*
 * Carries out a TextScroller's requests on Qt widgets. A child Surface paints the scroller's rows
 * and feeds it mouse and wheel input in client coordinates, while the TextView itself takes keys,
 * draws the optional border and places the surface and scroll bar. Each scroller callback that
 * changes what is shown only marks a frame pending and starts frame_timer_; Frame then pushes the
 * scroll bar state and repaints the surface once. updating_bar_ stops the bar's own setValue from
 * coming back as a scroll, and resizes restart a single-shot timer so rewrapping runs once the
 * size holds still.
 */
#include "qt/text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "qt/qt_text.h"

namespace torva::qt {

namespace {
// Translates Qt's modifier flags into the scroller's display bits; any other modifier, such as
// Meta, is dropped.
unsigned ModifiersOf(Qt::KeyboardModifiers m) {
  unsigned r = 0;
  if (m & Qt::ShiftModifier) r |= display::kModShift;
  if (m & Qt::ControlModifier) r |= display::kModCtrl;
  if (m & Qt::AltModifier) r |= display::kModAlt;
  return r;
}
}  // namespace

// The client area: paints and takes the mouse in the scroller's client coordinates.
class TextView::Surface final : public QWidget {
 public:
  Surface(TextView& view) : QWidget(&view), view_(view) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusProxy(&view);  // keys go to the view
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    ++view_.paints_;
    QPainter p(this);
    const QRect r = e->rect();
    view_.paint_.SetPainter(&p);
    // Qt's right() and bottom() are inclusive, so one is added for exclusive edges: a
    // 100-pixel-wide update starting at x 0 has right() 99 and is passed as 0..100.
    view_.scroller_->Paint(view_.paint_, display::Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    view_.paint_.SetPainter(nullptr);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Only the left button starts and ends a selection, while moves are forwarded for every motion
    // because mouse tracking is on, even with no button held.
    if (e->button() == Qt::LeftButton) view_.scroller_->MouseDown(X(e), Y(e));
  }
  void mouseMoveEvent(QMouseEvent* e) override { view_.scroller_->MouseMove(X(e), Y(e)); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) view_.scroller_->MouseUp(X(e), Y(e), ModifiersOf(e->modifiers()));
  }
  void wheelEvent(QWheelEvent* e) override {
    auto& s = *view_.scroller_;
    const int steps = e->angleDelta().y() / 40;  // three rows per notch
    // A standard notch reports 120, giving 3 steps; an upward (positive) delta lowers the
    // position, so position 600 with 15-pixel rows becomes 555.
    s.SetScrollPosition(s.VertScrollBar().position - steps * s.LineHeight());
  }

 private:
  static int X(QMouseEvent* e) { return static_cast<int>(e->position().x()); }
  static int Y(QMouseEvent* e) { return static_cast<int>(e->position().y()); }
  TextView& view_;
};

TextView::TextView(QWidget* parent) : QWidget(parent) {
  // The children first: the scroller calls its host while it is made.
  surface_ = new Surface(*this);
  bar_ = new QScrollBar(Qt::Vertical, this);
  frame_timer_ = new QTimer(this);
  frame_timer_->setSingleShot(true);
  connect(frame_timer_, &QTimer::timeout, this, [this] { Frame(); });
  rewrap_timer_ = new QTimer(this);
  rewrap_timer_->setSingleShot(true);
  // Single-shot and restarted by each Layout that needs a rewrap, so it fires once,
  // kRewrapSettleMs after the last resize.
  rewrap_timer_->setInterval(kRewrapSettleMs);
  connect(rewrap_timer_, &QTimer::timeout, this, [this] {
    if (scroller_->NeedsRewrap()) scroller_->RewrapInPlace();
  });
  // The clock starts before the scroller is built, so a frame the scroller requests while being
  // built measures from a started timer.
  since_frame_.start();
  scroller_ = std::make_unique<display::TextScroller>(measure_, static_cast<display::ScrollerHost*>(this));
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
    // updating_bar_ is set while ApplyScrollBar writes the bar, so only the user's own changes
    // reach the scroller.
    if (!updating_bar_) scroller_->SetScrollPosition(v);
  });
  setFocusPolicy(Qt::ClickFocus);
  Layout();
}

TextView::~TextView() = default;

QWidget* TextView::surface() const { return surface_; }

void TextView::AddLine(std::string_view line) { scroller_->AddLine(line); }

void TextView::Layout() {
  scroller_->SetBounds(width(), height());
  // A single border takes two pixels on each side, matching the two rectangles drawn by
  // paintEvent.
  const int border = scroller_->GetBorderStyle() == display::BorderStyle::kSingle ? 2 : 0;
  surface_->setGeometry(border, border, scroller_->ClientWidth(), scroller_->ClientHeight());
  bar_->setGeometry(width() - border - display::TextScroller::kScrollBarWidth, border,
                    display::TextScroller::kScrollBarWidth, height() - 2 * border);
  // Re-wrapping waits until the size has stopped changing.
  if (scroller_->NeedsRewrap()) rewrap_timer_->start();
}

void TextView::resizeEvent(QResizeEvent*) { Layout(); }

void TextView::showEvent(QShowEvent*) {
  scroller_->SetVisible(true);
  if (scroller_->NeedsRewrap()) rewrap_timer_->start();
  // Frame is called directly so a view that was hidden gets its scroll bar and contents at once,
  // and the pending flag left from hidden time is cleared.
  Frame();
}
void TextView::hideEvent(QHideEvent*) { scroller_->SetVisible(false); }

void TextView::RequestFrame() {
  // Requests made while one is pending fold into it; a hidden view keeps the flag set until
  // showEvent's Frame clears it.
  if (frame_pending_) return;
  frame_pending_ = true;
  // A hidden view paints nothing: showing it repaints it whole.
  if (!isVisible()) return;
  const qint64 since = since_frame_.elapsed();
  // The timer waits out the rest of kFrameMs: 5 ms after a frame it waits 11 ms, and at 16 ms or
  // more it fires at once.
  frame_timer_->start(since >= kFrameMs ? 0 : static_cast<int>(kFrameMs - since));
}

void TextView::Frame() {
  frame_pending_ = false;
  // A frame that fires after the view was hidden clears the flag without painting.
  if (!isVisible()) return;
  since_frame_.restart();
  ApplyScrollBar();
  surface_->update();
}

void TextView::keyPressEvent(QKeyEvent* e) {
  auto& s = *scroller_;
  const int pos = s.VertScrollBar().position;
  // A page keeps one row of overlap and is at least one row: a 300-pixel client with 15-pixel rows
  // pages by 285.
  const int page = std::max(s.LineHeight(), s.ClientHeight() - s.LineHeight());
  switch (e->key()) {
    case Qt::Key_PageUp: return s.SetScrollPosition(pos - page);
    case Qt::Key_PageDown: return s.SetScrollPosition(pos + page);
    case Qt::Key_Up: return s.SetScrollPosition(pos - s.LineHeight());
    case Qt::Key_Down: return s.SetScrollPosition(pos + s.LineHeight());
    case Qt::Key_Home:
      if (e->modifiers() & Qt::ControlModifier) return s.SetScrollPosition(0);
      break;
    case Qt::Key_End:
      if (e->modifiers() & Qt::ControlModifier) return s.ScrollToEnd();
      break;
    default: break;
  }
  // Keys not handled here go to the base class, which leaves them to the parent widget.
  QWidget::keyPressEvent(e);
}

void TextView::paintEvent(QPaintEvent*) {
  if (scroller_->GetBorderStyle() != display::BorderStyle::kSingle) return;
  QPainter p(this);
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(0, 0, width() - 1, height() - 1);
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(1, 1, width() - 3, height() - 3);
}

// Every change repaints the visible rows whole at the next frame: rows that moved are
// never left where they were painted before.
void TextView::Invalidate(const display::Rect&) { RequestFrame(); }
void TextView::InvalidateAll() { RequestFrame(); }
void TextView::ScrollContents(int) { RequestFrame(); }

void TextView::ScrollBarChanged(int, int, int) {
  // The bar is only marked stale; ApplyScrollBar writes it at the next frame, so several changes
  // in one frame cost one update.
  bar_stale_ = true;
  RequestFrame();
}

void TextView::ApplyScrollBar() {
  if (!bar_stale_) return;
  bar_stale_ = false;
  const auto& s = *scroller_;
  const int page = s.ClientHeight();
  updating_bar_ = true;
  // The bar's maximum is the range less one page: range 1000 and a 300-pixel client give 0..700.
  bar_->setRange(0, std::max(0, s.VertScrollBar().range - page));
  bar_->setPageStep(std::max(1, page));
  bar_->setSingleStep(std::max(1, s.LineHeight()));
  bar_->setValue(s.VertScrollBar().position);
  updating_bar_ = false;
}

void TextView::SetCursor(display::CursorShape shape) {
  switch (shape) {
    case display::CursorShape::kArrow: surface_->setCursor(Qt::ArrowCursor); break;
    case display::CursorShape::kIBeam: surface_->setCursor(Qt::IBeamCursor); break;
    case display::CursorShape::kHand: surface_->setCursor(Qt::PointingHandCursor); break;
    case display::CursorShape::kHourglass: surface_->setCursor(Qt::WaitCursor); break;
  }
}

void TextView::SetClipboardText(std::string_view cp874) { QApplication::clipboard()->setText(FromCp874(cp874)); }

void TextView::SetTextFont(const display::BaseFont& font) {
  // Both the painting canvas and the scroller take the font, so drawn text and wrapping agree.
  paint_.SetBaseFont(font);
  scroller_->SetTextFont(font);
}

}  // namespace torva::qt
