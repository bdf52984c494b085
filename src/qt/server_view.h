#pragma once
// The widgets of a server window: toolbar (Connect, Disconnect), text view and input
// line, over the session object that decides what they show.

#include <QWidget>

#include <functional>
#include <memory>

#include "irc/server_window.h"
#include "irc/session_hooks.h"

class QLineEdit;
class QPushButton;

namespace torva::qt {

class TextView;

class ServerView final : public QWidget, public irc::ServerWindowView {
 public:
  // `frame` serves the session's frame calls; it outlives the view.
  ServerView(net::EventLoop& loop, irc::TransportFactory transports, irc::SessionSettings settings,
             irc::SessionFrame* frame, QWidget* parent = nullptr);
  ~ServerView() override;

  irc::ServerWindow& window() { return *window_; }
  TextView& text() { return *text_; }
  QLineEdit* input() const { return input_; }
  QPushButton* connectButton() const { return connect_; }
  QPushButton* disconnectButton() const { return disconnect_; }

  // A line was shown (the frame marks the tab of an inactive window).
  std::function<void()> on_activity;

  // irc::ServerWindowView
  void AddLine(std::string_view display_line) override;
  void SetConnectCaption(std::string_view caption) override;
  void SetButtons(const Buttons& buttons) override;
  void FocusInput() override;

 private:
  void SendInput();

  TextView* text_;
  QLineEdit* input_;
  QPushButton* connect_;
  QPushButton* disconnect_;
  std::unique_ptr<irc::ServerWindow> window_;
};

}  // namespace torva::qt
