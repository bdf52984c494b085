#pragma once
// The chat text widget: a TextScroller drawn through QtCanvas, with a vertical scroll
// bar. The widget forwards geometry, mouse and wheel input to the scroller and carries
// out what the scroller asks (repaint, scroll bar, cursor, clipboard); the scroller
// decides everything else.
//
// However fast lines arrive, the view is repainted at most once a frame (kFrameMs) and
// only its visible rows; a hidden view paints nothing and brings its scroll bar up to
// date when it is shown. After a resize the stored lines are wrapped again to the new
// width once the resizing has settled (kRewrapSettleMs).

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "display/text_scroller.h"
#include "qt/qt_canvas.h"

class QScrollBar;
class QTimer;

namespace torva::qt {

class TextView final : public QWidget, private display::ScrollerHost {
 public:
  explicit TextView(QWidget* parent = nullptr);
  ~TextView() override;

  display::TextScroller& scroller() { return *scroller_; }
  // The face and size the text is drawn in (wrapping follows).
  void SetTextFont(const display::BaseFont& font);
  // Adds a display line; a view at its end stays at its end.
  void AddLine(std::string_view line);
  // The client area (paints, takes the mouse).
  QWidget* surface() const;
  QScrollBar* scrollBar() const { return bar_; }

  static constexpr int kFrameMs = 16;
  static constexpr int kRewrapSettleMs = 150;
  // Whether a repaint or a scroll bar update waits for its frame.
  bool framePending() const { return frame_pending_; }
  // Paint events of the client area so far.
  int paintCount() const { return paints_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  class Surface;
  // ScrollerHost
  void Invalidate(const display::Rect& r) override;
  void InvalidateAll() override;
  void ScrollContents(int dy) override;
  void ScrollBarChanged(int range, int position, int page) override;
  void SetCursor(display::CursorShape shape) override;
  void SetClipboardText(std::string_view cp874) override;

  void Layout();
  // Asks for a repaint at the next frame.
  void RequestFrame();
  void Frame();
  void ApplyScrollBar();

  QtCanvas measure_;
  QtCanvas paint_;
  std::unique_ptr<display::TextScroller> scroller_;
  Surface* surface_;
  QScrollBar* bar_;
  bool updating_bar_ = false;
  QTimer* frame_timer_;
  QTimer* rewrap_timer_;
  QElapsedTimer since_frame_;
  bool frame_pending_ = false;
  bool bar_stale_ = false;
  int paints_ = 0;
};

}  // namespace torva::qt
