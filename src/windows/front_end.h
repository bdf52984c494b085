#pragma once
// What a front end (the desktop, torva-cli, a test) gives the core: the views of one
// connection and the frame around every connection. Every default does nothing (or has
// nothing), which is what a front end without that part wants; torva-cli overrides little.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/options_apply.h"
#include "config/set_command.h"
#include "display/color_scheme.h"
#include "irc/channel_list.h"
#include "irc/session_hooks.h"
#include "windows/message_window.h"

namespace torva::script {
class ScriptHost;
}

namespace torva::windows {

class Connection;

// The views of one connection: its server window, the widgets of its conversation
// windows, its questions. The connection tells them when it ends (ConnectionEnded) and
// never calls them afterwards.
class ConnectionViews {
 public:
  virtual ~ConnectionViews() = default;

  // The server window's own view (text, buttons); nullptr: lines go nowhere.
  virtual irc::ServerWindowView* ServerTextView() { return nullptr; }
  // Widgets for a new conversation window; nullptr for none. The window object follows
  // in WindowCreated.
  virtual MessageWindowView* CreateWindowView(WindowKind, std::string_view /*name*/) { return nullptr; }
  virtual void WindowCreated(const std::shared_ptr<MessageWindow>&) {}
  // /CLEAR: the text of the server window (nullptr) or of a conversation window.
  virtual void ClearText(irc::SessionWindow* /*window*/) {}
  // The channel-list pane of the server window.
  virtual void ChannelListChanged(const irc::ChannelList&, irc::ChannelListChange) {}
  // The parts of the views that follow the options (fonts, scroll buffer, display
  // switches); nullptr when the views have none.
  virtual config::LiveOptionsTarget* LiveOptions() { return nullptr; }
  // The connection's colours changed: every text view of it shows them.
  virtual void ColorsChanged(const display::ColorScheme&) {}
  virtual irc::Prompts* Prompts() { return nullptr; }
  virtual script::ScriptHost* ScriptHost() { return nullptr; }
  // The connection object is going away; the views must not use it any more.
  virtual void ConnectionEnded() {}
};

// The frame around all connections: window arrangement, menus, status bar, the program's
// other windows. A connection names its windows to it as (connection, window), the
// window nullptr for the server window.
class FrameView {
 public:
  virtual ~FrameView() = default;

  // ---- window arrangement (the commands TILE, CASCADE, MIN, MAX, RESTORE, CLOSE) ----
  enum class WindowAction { kClose, kMinimize, kMaximize, kRestore };
  // False when the front end has no such windows (the command is not available there).
  virtual bool Arrange(Connection&, irc::SessionWindow* /*window*/, WindowAction) { return false; }
  virtual bool Tile() { return false; }
  virtual bool Cascade() { return false; }
  // Ends the program once the current command is over.
  virtual void Exit() {}
  virtual void Beep() {}
  // Opens a connection with this profile and connects, once the current command is over.
  virtual bool OpenProfile(const std::filesystem::path& /*profile*/) { return false; }
  // The mode dialog of a channel window.
  virtual bool OpenModeDialog(Connection&, irc::SessionWindow& /*channel*/) { return false; }
  // Chooses the main-menu item of that name (upper case) as if clicked, after the current
  // command.
  enum class MenuResult { kNotFound, kNoCommand, kChosen };
  virtual MenuResult ChooseMenuItem(std::string_view /*name*/) { return MenuResult::kNotFound; }
  // The rows of a window's text as stored (for /SAVEBUFFER); nothing without a text view.
  virtual std::optional<std::vector<std::string>> TextRows(Connection&, irc::SessionWindow* /*window*/) {
    return std::nullopt;
  }
  // A question about the frame's own work (overwrite a file?); no when there is none.
  virtual bool AskYesNo(std::string_view /*question*/) { return false; }
  // The save-file dialog; nothing on Cancel.
  virtual std::optional<std::filesystem::path> AskSaveFile(std::string_view /*title*/,
                                                           const std::filesystem::path& /*preset*/) {
    return std::nullopt;
  }

  // ---- what sessions and dispatch ask of the frame ----
  virtual void SetCaptionEntry(Connection&, std::string_view /*text*/) {}
  virtual void SetStatusText(std::string_view /*text*/) {}
  virtual void SetActivity(bool /*busy*/) {}
  virtual void SetGauge(int /*position*/, int /*max*/) {}
  // "servers.ini" gained the server of a connection in use: lists built from it are stale.
  virtual void ServerListChanged() {}
  // The active window when it belongs to `connection`: a conversation window, or
  // nullptr with `*is_server` set when it is the server window.
  virtual irc::SessionWindow* ActiveWindow(Connection&, bool* is_server) {
    *is_server = false;
    return nullptr;
  }
  // A window wants the user's eye: focus when the program is active and `take_focus`,
  // else its tab is marked.
  virtual void Attention(irc::SessionWindow&, bool /*take_focus*/) {}
  // A new conversation window is shown: maximized like the active one, minimized or
  // tiled as the options say.
  virtual void PlaceNewWindow(Connection&, irc::SessionWindow&) {}
  virtual void RecordChannel(std::string_view /*channel*/) {}
  virtual void OpenLinksWindow(Connection&, const std::vector<std::string>& /*entries*/) {}

  // ---- /SET switches and texts that act on the frame or on the window the line came from ----
  // As config::SetTarget::Switch, with the connection and the window the line came from.
  virtual bool Switch(Connection&, irc::SessionWindow* /*source*/, config::SetOption, bool /*on*/,
                      std::string_view /*extra*/, std::string* /*error*/) {
    return true;
  }
  virtual void SetText(config::SetOption, std::string_view) {}
};

}  // namespace torva::windows
