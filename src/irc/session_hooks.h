#pragma once
// What a server session needs from the world around it. The desktop program, torva-cli
// and the tests each provide these; every default does nothing (or allows), so a session
// works with none of them.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torva::irc {

class ServerWindow;
class SessionWindow;
struct ServerMessage;

// The server window's own widgets: its text view, the Connect button and the toolbar.
class ServerWindowView {
 public:
  virtual ~ServerWindowView() = default;
  // One display line: a category byte and the text, or "-" for a separator.
  virtual void AddLine(std::string_view /*display_line*/) {}
  // A line that only says the link is alive (the server's PING answered): shown like any
  // other, but it is no news, so the window is not marked as having activity.
  virtual void AddKeepAliveLine(std::string_view display_line) { AddLine(display_line); }
  virtual void SetConnectCaption(std::string_view /*caption*/) {}
  struct Buttons {
    bool connect = true, disconnect = false, channel_list = false, mode = false, menus = true;
  };
  virtual void SetButtons(const Buttons&) {}
  virtual void ShowToolbar() {}
  virtual void FocusInput() {}
};

// The main frame's services a session uses.
class SessionFrame {
 public:
  virtual ~SessionFrame() = default;
  // The frame's caption entry (tab text) of this server window.
  virtual void SetCaptionEntry(ServerWindow&, std::string_view /*text*/) {}
  // The first status panel.
  virtual void SetStatusText(std::string_view /*text*/) {}
  virtual void SetActivity(bool /*busy*/) {}
  virtual void ResetGauge() {}
  virtual void Beep() {}
  // Notify window: a network's online list comes and goes with its sessions.
  virtual void NotifyAddNetwork(std::string_view /*network*/) {}
  virtual void NotifyRemoveNetwork(std::string_view /*network*/) {}
  // Whether another server window of the frame has this network name (A-Z case ignored).
  virtual bool OtherServerWindowHasNetwork(const ServerWindow&, std::string_view /*network*/) { return false; }
};

// One named value an event hands its handler besides nick, address and text ("victim",
// "kickmsg"...). Values are data: they are never re-read as commands.
struct EventParam {
  std::string_view name;
  std::string_view value;
};

// Event raising (the user's event lines). The raiser passes what happened; the answer
// is the keep-going flag.
struct EventArgs {
  std::string_view nick;
  std::string_view address;  // user@host of the sender; empty when not known
  std::string_view text;
  std::string_view target;  // a server-window event's channel, if any
  std::span<const EventParam> params = {};
  // The channel, query or chat window the event happened in; nullptr for an event of
  // the server window.
  SessionWindow* window = nullptr;
  // The keep-going flag before any handler ran: true where the raiser goes on with its
  // normal handling unless told otherwise, false where it does nothing unless asked.
  bool keep_going = true;
};
class EventSink {
 public:
  virtual ~EventSink() = default;
  // A numbered event (irc/event_ids.h).
  virtual bool RaiseEvent(ServerWindow&, int /*event_id*/, const EventArgs& a) { return a.keep_going; }
  // An event named by the word of a CTCP query ("VERSION", "PING" or any other).
  virtual bool RaiseNamedEvent(ServerWindow&, std::string_view /*word*/, const EventArgs& a) { return a.keep_going; }
};

// Questions to the user. Answers come back synchronously; the caller re-checks its state
// afterwards, as anything may have happened meanwhile.
class Prompts {
 public:
  virtual ~Prompts() = default;
  // A one-line entry dialog; nothing on Cancel.
  virtual std::optional<std::string> AskLine(std::string_view /*caption*/, std::string_view /*help*/,
                                             std::string_view /*initial*/) {
    return std::nullopt;
  }
  virtual bool AskYesNo(std::string_view /*question*/) { return false; }
  virtual void MessageBox(std::string_view /*text*/, std::string_view /*title*/) {}
};

// A conversation window of a connection (channel, query, collector, DCC chat), as far as
// the session deals with it.
class SessionWindow {
 public:
  virtual ~SessionWindow() = default;
  // The window's name: the first word of its title (a channel or nick).
  virtual std::string Name() const = 0;
  virtual bool IsDccChat() const { return false; }
  virtual bool IsChannel() const { return false; }
  virtual bool IsQuery() const { return false; }
  virtual void AddLine(std::string_view display_line) = 0;
  virtual void Close() = 0;
  // Whether the user is an operator in this channel.
  virtual bool WeAreOperator() const { return false; }
  // A member's user@host as last seen; empty when not known.
  virtual std::string AddressOfMember(std::string_view /*nick*/) const { return {}; }
  // The connection is gone: nothing of the old session (joined channels) holds any more.
  virtual void SessionEnded() {}
};

// What a registered callback run reported.
enum class CallbackOutcome {
  kConsumed,       // ran and left its keep-going flag false: the message is consumed
  kDispatch,       // ran and set its keep-going flag: the message is dispatched
  kFailed,         // the run failed: the message is dispatched
  kNoSuchAlias,    // the named alias does not exist
  kInvalidScript,  // the named compiled script is unusable
};

// Runs a callback by name: a compiled script's "Callback" procedure, or an alias with the
// variable "0" set to `line_text`.
class CallbackRunner {
 public:
  virtual ~CallbackRunner() = default;
  virtual CallbackOutcome Run(ServerWindow&, std::string_view name, std::string_view line_text) = 0;
};

// Where classified server messages go.
class MessageDispatcher {
 public:
  virtual ~MessageDispatcher() = default;
  virtual void Dispatch(ServerWindow&, ServerMessage&) = 0;
};

}  // namespace torva::irc
