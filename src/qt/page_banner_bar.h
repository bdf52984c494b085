#pragma once
// The scrolling banner across the top of a channel or query window: the page's text
// moves from right to left, a click lists the page's links (a chosen one is fetched in
// the window, "back" fetches the page shown before), and its menu removes it.

#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "windows/message_window.h"
#include "windows/web_links.h"

class QMenu;

namespace torva::qt {

class PageBannerBar final : public QWidget {
 public:
  explicit PageBannerBar(QWidget* parent = nullptr);

  void SetBanner(const windows::PageBanner& banner);
  void ApplySettings(const windows::FetchSettings& settings);
  // Scrolling follows the window: on when it is activated, off when it is left and the
  // options pause inactive banners.
  void SetWindowActive(bool active);

  const QString& text() const { return text_; }
  bool scrolling() const { return timer_.isActive(); }
  int offset() const { return offset_; }
  // The links chooser as built for the banner now (entries' data: the address; "back" last).
  QMenu* BuildLinksMenu();
  QMenu* popupMenu() const { return popup_; }

  std::function<void(const std::string& address)> on_fetch;  // "/fetch " + address
  std::function<void()> on_close;                            // remove the banner
  std::function<void()> on_options;                          // the fetch options
  std::function<bool()> is_active;                           // the window is the active one

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Step();

  windows::PageBanner banner_;
  QString text_;
  QTimer timer_;
  int offset_ = 0;
  int step_ = 1;
  bool auto_pause_ = true;
  QMenu* popup_;
};

}  // namespace torva::qt
