#pragma once
// The widgets of a server window: toolbar (Connect, Disconnect), text view and input
// line, over the session object that decides what they show.

#include <QWidget>

#include <functional>
#include <memory>

#include "config/options_apply.h"
#include "display/color_scheme.h"
#include "irc/dispatch.h"
#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "script/command_language.h"
#include "windows/connection.h"
#include "windows/input_line_commands.h"

class QAction;
class QDialog;
class QLineEdit;
class QMenu;
class QPushButton;

namespace torva::qt {

class ChannelListPane;
class FormatInput;
class MessageView;
class TextView;

// The font setting that a conversation window of this kind is shown in.
const config::FontSpec& FontFor(const config::WindowFonts& fonts, windows::WindowKind kind);

// The widgets of a server window and the views of its connection. The connection itself
// belongs to the program's connection list; this view holds it until it is told that the
// connection ended.
class ServerView final : public QWidget,
                         public windows::ConnectionViews,
                         public irc::ServerWindowView,
                         public config::LiveOptionsTarget {
 public:
  explicit ServerView(QWidget* parent = nullptr);
  ~ServerView() override;

  // Binds the widgets to their connection (once, right after it is opened).
  void Attach(windows::Connection& connection);
  windows::Connection* connection() const { return connection_; }
  // The connection's parts (only while it lives).
  irc::ServerWindow& window() { return connection_->server(); }
  windows::WindowCommands& commands() { return connection_->commands(); }
  irc::ServerDispatcher& dispatcher() { return connection_->dispatcher(); }
  irc::CtcpHandler& ctcp() { return connection_->ctcp(); }
  // The menu of the server window's text and its "Disable CTCP" check.
  QMenu* windowMenu() const { return window_menu_; }
  QAction* disableCtcpAction() const { return disable_ctcp_; }
  const display::ColorScheme& colorScheme() const { return connection_->colors(); }

  TextView& text() { return *text_; }
  QLineEdit* input() const { return input_; }
  FormatInput* format() const { return format_; }
  // The row of Connect, Disconnect, Mode and Away (/SET CMDBAR shows or hides it).
  QWidget* commandBar() const { return command_bar_; }
  QPushButton* connectButton() const { return connect_; }
  QPushButton* disconnectButton() const { return disconnect_; }
  QPushButton* modeButton() const { return mode_; }
  QPushButton* awayButton() const { return away_; }
  // The Mode button: the user-mode dialog; OK sends "/MODE nick +modes".
  void EditUserModes();
  // The Away button: asks for the away message; an empty one comes back.
  void SetAway();
  // Tests answer the questions through these.
  std::function<void(QDialog&)> mode_dialog_hook;
  std::function<QString(bool* ok)> ask_away;
  // The channel-list pane, shown once a list starts; a double click joins.
  ChannelListPane* channelList() const { return channel_list_; }

  // The frame's part: the widgets of conversation windows, and a line shown (the frame
  // marks the tab of an inactive window).
  std::function<windows::MessageWindowView*(windows::WindowKind, std::string_view name)> create_window_view;
  std::function<void(const std::shared_ptr<windows::MessageWindow>&)> window_created;
  std::function<void()> on_activity;
  // A link clicked in one of this connection's text views.
  void ClickLink(irc::SessionWindow* window, std::string& link, const std::vector<std::string>* commands);

  // windows::ConnectionViews
  irc::ServerWindowView* ServerTextView() override { return this; }
  windows::MessageWindowView* CreateWindowView(windows::WindowKind kind, std::string_view name) override;
  void WindowCreated(const std::shared_ptr<windows::MessageWindow>& window) override;
  void ClearText(irc::SessionWindow* window) override;
  void ChannelListChanged(const irc::ChannelList& list, irc::ChannelListChange change) override;
  config::LiveOptionsTarget* LiveOptions() override { return this; }
  void ColorsChanged(const display::ColorScheme& scheme) override;
  irc::Prompts* Prompts() override { return prompts_.get(); }
  script::ScriptHost* ScriptHost() override { return script_host_.get(); }
  void ConnectionEnded() override;

  // irc::ServerWindowView
  void AddLine(std::string_view display_line) override;
  void SetConnectCaption(std::string_view caption) override;
  void SetButtons(const Buttons& buttons) override;
  void FocusInput() override;

  // config::LiveOptionsTarget: the views' part of changed options.
  void SetScrollBufferSize(int lines) override;
  void SetFonts(const config::WindowFonts& fonts) override;
  void DisplayChanged() override;

 protected:
  // Closing the server window ends its connection.
  void closeEvent(QCloseEvent* e) override;
  // Up and Down in the input line browse the typed-line history.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SendInput();
  // The conversation windows' views of this connection.
  std::vector<MessageView*> MessageViews() const;

  windows::Connection* connection_ = nullptr;
  std::unique_ptr<irc::Prompts> prompts_;
  std::unique_ptr<script::ScriptHost> script_host_;

  TextView* text_;
  QLineEdit* input_;
  FormatInput* format_;
  ChannelListPane* channel_list_;
  QWidget* command_bar_;
  QPushButton* connect_;
  QPushButton* disconnect_;
  QPushButton* mode_;
  QPushButton* away_;
  QMenu* window_menu_;
  QAction* disable_ctcp_;
};

}  // namespace torva::qt
