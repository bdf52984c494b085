#pragma once
// The chat text widget: a TextScroller drawn through QtCanvas, with a vertical scroll
// bar. The widget forwards geometry, mouse and wheel input to the scroller and carries
// out what the scroller asks (repaint, scroll bar, cursor, clipboard); the scroller
// decides everything else.

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "display/text_scroller.h"
#include "qt/qt_canvas.h"

class QScrollBar;

namespace torva::qt {

class TextView final : public QWidget, private display::ScrollerHost {
 public:
  explicit TextView(QWidget* parent = nullptr);
  ~TextView() override;

  display::TextScroller& scroller() { return *scroller_; }
  // The face and size the text is drawn in (wrapping follows).
  void SetTextFont(const display::BaseFont& font);
  // Adds a display line and follows the end when the view was at the end.
  void AddLine(std::string_view line);
  // The client area (paints, takes the mouse).
  QWidget* surface() const;
  QScrollBar* scrollBar() const { return bar_; }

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
  void ScrollBarChanged(int range, int position, int page) override;
  void SetCursor(display::CursorShape shape) override;
  void SetClipboardText(std::string_view cp874) override;

  void Layout();

  QtCanvas measure_;
  QtCanvas paint_;
  std::unique_ptr<display::TextScroller> scroller_;
  Surface* surface_;
  QScrollBar* bar_;
  bool updating_bar_ = false;
};

}  // namespace torva::qt
