#pragma once
// The widgets of a server window: toolbar (Connect, Disconnect), text view and input
// line, over the session object that decides what they show.

#include <QWidget>

#include <functional>
#include <memory>

#include "config/options_apply.h"
#include "display/color_scheme.h"
#include "irc/ctcp.h"
#include "irc/dispatch.h"
#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "script/command_language.h"
#include "windows/input_line_commands.h"

class QAction;
class QDialog;
class QLineEdit;
class QMenu;
class QPushButton;

namespace torva::qt {

class ChannelListPane;
class FormatInput;
class TextView;

// The font setting that a conversation window of this kind is shown in.
const config::FontSpec& FontFor(const config::WindowFonts& fonts, windows::WindowKind kind);

class ServerView final : public QWidget, public irc::ServerWindowView {
 public:
  // `frame` serves the session's frame calls and outlives the view; the connection's own
  // dispatcher of server messages is made from `dispatch` (its host outlives the view).
  ServerView(net::EventLoop& loop, irc::TransportFactory transports, irc::SessionSettings settings,
             irc::SessionFrame* frame, irc::DispatchSetup dispatch, QWidget* parent = nullptr);
  ~ServerView() override;

  irc::ServerWindow& window() { return *window_; }
  // The connection's command processor and the window side of its commands.
  windows::WindowCommands& commands() { return *commands_; }
  irc::ServerDispatcher& dispatcher() { return *dispatcher_; }
  // The connection's CTCP: answers, replies, sound requests and offer queues.
  irc::CtcpHandler& ctcp() { return *ctcp_; }
  // The menu of the server window's text (its "Disable CTCP" check).
  QMenu* windowMenu() const { return window_menu_; }
  QAction* disableCtcpAction() const { return disable_ctcp_; }
  // The connection's colours, read from its profile when the window is made.
  const display::ColorScheme& colorScheme() const { return colors_; }
  // An edited scheme: stored in the profile, then shown by every text view of the
  // connection; false when the profile could not be written (the views change anyway).
  bool SetColorScheme(const display::ColorScheme& scheme);
  // Changed options reach the running connection and every text view of it.
  config::LiveOptionsTarget& liveOptions() { return live_options_; }
  // Opens the widgets of a conversation window a command asks for (the frame's part);
  // without it the window has no widgets.
  std::function<std::shared_ptr<windows::MessageWindow>(windows::WindowKind, std::string name)> open_window;
  // Ends the session and closes its windows while the frame is whole; later calls do
  // nothing.
  void Shutdown();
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
  // Tests answer the modal questions through these.
  std::function<void(QDialog&)> mode_dialog_hook;
  std::function<QString(bool* ok)> ask_away;
  // The channel-list pane, shown once a list starts; a double click joins.
  ChannelListPane* channelList() const { return channel_list_; }
  void ChannelListChanged(const irc::ChannelList& list, irc::ChannelListChange change);

  // A line was shown (the frame marks the tab of an inactive window).
  std::function<void()> on_activity;
  // The commands the frame carries out (window arrangement, exit, media, CLEAR...), with
  // the window they came from (nullptr: this server window); false when not carried out.
  std::function<bool(irc::SessionWindow* source, int id, std::string_view word, std::string_view rest)> frame_command;

  // irc::ServerWindowView
  void AddLine(std::string_view display_line) override;
  void SetConnectCaption(std::string_view caption) override;
  void SetButtons(const Buttons& buttons) override;
  void FocusInput() override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  // Up and Down in the input line browse the typed-line history.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Passes the session's frame calls on until the view starts going away.
  class FrameProxy final : public irc::SessionFrame {
   public:
    irc::SessionFrame* target = nullptr;
    void SetCaptionEntry(irc::ServerWindow& w, std::string_view text) override {
      if (target) target->SetCaptionEntry(w, text);
    }
    void SetStatusText(std::string_view text) override {
      if (target) target->SetStatusText(text);
    }
    void SetActivity(bool busy) override {
      if (target) target->SetActivity(busy);
    }
    void ResetGauge() override {
      if (target) target->ResetGauge();
    }
    void Beep() override {
      if (target) target->Beep();
    }
    void NotifyAddNetwork(std::string_view network) override {
      if (target) target->NotifyAddNetwork(network);
    }
    void NotifyRemoveNetwork(std::string_view network) override {
      if (target) target->NotifyRemoveNetwork(network);
    }
    bool OtherServerWindowHasNetwork(const irc::ServerWindow& w, std::string_view network) override {
      return target && target->OtherServerWindowHasNetwork(w, network);
    }
  };

  // Conversation windows opened by commands (/QUERY, a message to a nick) get widgets.
  class Commands final : public windows::WindowCommands {
   public:
    Commands(irc::ServerWindow& server, ServerView& view, irc::Prompts* prompts)
        : WindowCommands(server, {}, prompts), view_(view) {}

    // The command language's own words first, then the frame's.
    bool RunDelegated(irc::ServerWindow& server, irc::SessionWindow* source, int id, std::string_view word,
                      std::string_view rest) override {
      if (WindowCommands::RunDelegated(server, source, id, word, rest)) return true;
      return view_.frame_command && view_.frame_command(source, id, word, rest);
    }
    void ClearWindow(irc::ServerWindow&, irc::SessionWindow* window) override;

   protected:
    std::shared_ptr<windows::MessageWindow> CreateWindow(windows::WindowKind kind, std::string name) override {
      if (view_.open_window) return view_.open_window(kind, std::move(name));
      return WindowCommands::CreateWindow(kind, std::move(name));
    }

   private:
    ServerView& view_;
  };

  class LiveOptions final : public config::LiveOptionsTarget {
   public:
    explicit LiveOptions(ServerView& view) : view_(view) {}
    void ApplySessionSettings() override { view_.window().ApplySettings(); }
    void SetScrollBufferSize(int lines) override;
    void SetFonts(const config::WindowFonts& fonts) override;

   private:
    ServerView& view_;
  };

  void SendInput();

  FrameProxy frame_;
  LiveOptions live_options_{*this};
  std::unique_ptr<irc::Prompts> prompts_;
  std::unique_ptr<script::ScriptHost> script_host_;
  script::AliasCallbacks alias_callbacks_;  // aliases named by /CALLBACK
  display::ColorScheme colors_ = display::ColorScheme::Default();
  bool shut_down_ = false;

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
  // Made before the dispatcher and the session that use it, and gone after them.
  std::unique_ptr<irc::CtcpHandler> ctcp_;
  std::unique_ptr<irc::ServerDispatcher> dispatcher_;
  std::unique_ptr<irc::ServerWindow> window_;
  std::unique_ptr<Commands> commands_;
};

}  // namespace torva::qt
