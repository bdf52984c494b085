#pragma once
// Server message dispatch: what each parsed server line means for the connection. Which
// window shows it and how, which window model changes, which event is raised, which
// pending lookup it completes and which automatic reaction follows.
//
// One ServerDispatcher per server window, never shared: it keeps that connection's NAMES
// collection, channel list, LINKS entries and server support, and a
// 001 on the connection starts them afresh. The dispatcher owns no windows: window models,
// new windows, the frame's gauge and panes and the CTCP handler are reached through
// DispatchHost and CtcpProcessor; windows::Connection is the DispatchHost of the
// conversation windows of windows/.
//
//   irc::ServerDispatcher dispatcher(&host);
//   hooks.dispatcher = &dispatcher;        // ServerWindow::Hooks
//   irc::ServerWindow server(loop, transports, settings, hooks);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "irc/channel_list.h"
#include "irc/event_ids.h"
#include "irc/notify_watch.h"
#include "irc/session_hooks.h"
#include "irc/window_rate.h"
#include "platform/data_dir.h"

namespace torva::irc {

class ServerWindow;
struct ServerMessage;

// The kinds of window the dispatcher opens.
enum class OpenKind { kChannel, kQuery, kCollector };

// The collector of private messages: byte 0xAB, "Messages", byte 0xBB.
inline constexpr std::string_view kCollectorName =
    "\xAB"
    "Messages"
    "\xBB";

// What a server reports about a user on its own once the matching capability is on,
// delivered to HandleChannelEvent beside command ids and numerics (above every numeric):
// the away text (empty: back), the account ("" when logged out), the new "user@host".
enum MemberReportCode : int {
  kMemberAway = 1001,
  kMemberAccount = 1002,
  kMemberHost = 1003,
};

// Everything outside the session that dispatch acts on. Defaults do nothing, so a session
// with a bare host still shows every line in its server window.
class DispatchHost {
 public:
  virtual ~DispatchHost() = default;

  // ---- conversation windows ----
  // Opens a new window of the connection (already known to be missing) and adds it to the
  // server window's list; nullptr when none can be made. The front end picks the state it
  // opens in: maximized like the active window, else minimized for a private window when
  // `AutoMinNewMsgs` is set; channels tiled per `AutoTile`.
  virtual SessionWindow* OpenWindow(ServerWindow&, OpenKind, std::string_view /*name*/) { return nullptr; }
  virtual void HandleChannelEvent(SessionWindow&, int /*code*/, std::string_view /*nick*/, std::string_view /*text*/,
                                  std::string_view /*address*/) {}
  virtual void ShowMessageLine(SessionWindow&, int /*code*/, std::string_view /*nick*/, std::string_view /*text*/,
                               std::string_view /*address*/) {}
  virtual void AddToWindow(SessionWindow& w, std::string_view display_line) { w.AddLine(display_line); }
  virtual void SetMembers(SessionWindow&, const std::vector<std::string>& /*names*/) {}
  virtual void ApplyModeString(SessionWindow&, std::string_view /*modes*/) {}
  // Whether the window asked for the next NAMES reply to be printed as well.
  virtual bool WantsNamesPrinted(SessionWindow&) { return false; }
  // My own part or quit: the window is no longer joined, so it goes without sending PART.
  virtual void CloseParted(SessionWindow& w) {
    w.SessionEnded();
    w.Close();
  }
  // A window got a private message: it is marked unread; with `take_focus` it is also
  // brought to the front when the program is the active application.
  virtual void Attention(SessionWindow&, bool /*take_focus*/) {}

  // ---- the main frame ----
  // The frame's active child: a conversation window of this connection, or nullptr with
  // `*server` telling whether it is this server window.
  virtual SessionWindow* ActiveWindow(ServerWindow&, bool* server) {
    *server = false;
    return nullptr;
  }
  virtual void RecordChannel(std::string_view /*channel*/) {}
  virtual void SetActivity(bool /*busy*/) {}
  // The progress gauge: range 0..max, or back to 0 with max 0.
  virtual void SetGauge(int /*position*/, int /*max*/) {}
  virtual void Beep() {}

  // ---- panes and tool windows ----
  virtual bool ChannelListVisible(ServerWindow&) { return true; }
  virtual void ChannelListChanged(ServerWindow&, const ChannelList&, ChannelListChange) {}
  virtual void OpenLinksWindow(ServerWindow&, const std::vector<std::string>& /*entries*/) {}
  // The notify window's online list of the network.
  virtual void NotifyOnline(std::string_view /*network*/, const std::vector<std::string>& /*online*/) {}
};

// Notify reports through a dispatch host: with NotifyToActiveWin the window of the
// selected tab shows them when it is one of this connection's (the server window
// otherwise), and the host's NotifyOnline hears of every change.
class HostNotifyReports final : public NotifyReports {
 public:
  explicit HostNotifyReports(DispatchHost& host) : host_(host) {}
  bool ShowNotifyLine(ServerWindow& server, std::string_view display_line) override;
  void OnlineChanged(ServerWindow& server, const std::vector<std::string>& online) override;

 private:
  DispatchHost& host_;
};

// CTCP inside PRIVMSG and NOTICE (`msg.command` tells which). `text` is what follows the
// keyword; `target` is where the message was sent (my nick or a channel); `msg.code` is
// already the CTCP type for a query (2 stays for a reply). Returns true when the message
// is handled; false lets it go on as text with `msg.code` (25 for a sound line), and an
// emptied `text` stops it.
class CtcpProcessor {
 public:
  virtual ~CtcpProcessor() = default;
  virtual bool ProcessCtcp(ServerWindow&, ServerMessage& msg, std::string_view keyword, int type,
                           std::string_view& text, std::string_view target, bool ignored) = 0;
};

// The flags of the last LINKS command.
struct LinksOptions {
  bool silent = false;              // -s: replies shown as plain lines
  bool add_to_server_list = false;  // -u: each server goes into "servers.ini"
};

// What the server announced in its 005 replies.
struct ServerSupport {
  std::string channel_types = "#&+!";  // CHANTYPES
  int mode_limit = 0;                  // MODES; 0 when not announced
  std::string network;                 // NETWORK
  int monitor_limit = -1;              // MONITOR: nicks the server watches (0: no limit); -1 none
};

struct DispatchSetup {
  DispatchHost* host = nullptr;
  CtcpProcessor* ctcp = nullptr;              // none: queries are shown as received, nothing is answered
  const bool* debug = nullptr;                // the program-wide DEBUG switch
  std::optional<platform::DataDir> data_dir;  // "servers.ini" for LINKS -u
  // The flags of the last LINKS command, asked at each reply (the command processor keeps
  // them); without it links_options() is used.
  std::function<LinksOptions()> links_request;
  // The most channels one listing keeps.
  std::size_t channel_list_limit = ChannelList::kDefaultLimit;
};

class ServerDispatcher final : public MessageDispatcher {
 public:
  explicit ServerDispatcher(DispatchSetup setup = {});

  void Dispatch(ServerWindow&, ServerMessage&) override;

  LinksOptions& links_options() { return links_options_; }
  // The LINKS entries gathered so far (newest first); handed over and emptied at the end.
  const std::vector<std::string>& links() const { return links_; }
  const ChannelList& channel_list() const { return channel_list_; }
  int network_channel_count() const { return network_channels_; }
  const ServerSupport& support() const { return support_; }
  bool ircx() const { return ircx_; }

 private:
  struct Ctx;
  void Numeric(Ctx&);
  void Text(Ctx&);
  void PrivateText(Ctx&, std::string_view text, bool ignored);
  // A new query window for a message from `nick`, or the collector window once new
  // windows come faster than WindowOpenRate allows (told there once per burst).
  SessionWindow* OpenQuery(Ctx&, std::string_view nick);
  void ChannelText(Ctx&, std::string_view target, std::string_view text);
  void Join(Ctx&);
  // AWAY, ACCOUNT and CHGHOST from a server that was asked for them; false for any other
  // line (it is shown as an unknown one).
  bool MemberReport(Ctx&);
  void Part(Ctx&);
  void Quit(Ctx&);
  void Mode(Ctx&);
  void Nick(Ctx&);
  void Invite(Ctx&);
  void Welcome(Ctx&);
  void Generic(Ctx&);
  void ErrorReply(Ctx&);
  void Userhost(Ctx&);
  void Who(Ctx&);
  void Names(Ctx&);
  void EndOfNames(Ctx&);
  void ListStart(Ctx&, bool extended);
  void ListItem(Ctx&);
  void ListEnd(Ctx&);
  void LinksItem(Ctx&);
  void BanList(Ctx&);
  void NewSession();
  void Isupport(std::string_view params);
  LinksOptions Links() const { return setup_.links_request ? setup_.links_request() : links_options_; }
  bool Debug() const { return setup_.debug && *setup_.debug; }
  DispatchHost& host() { return *host_; }

  DispatchSetup setup_;
  DispatchHost default_host_;
  DispatchHost* host_;
  std::vector<std::string> names_;
  std::string names_channel_;
  ChannelList channel_list_;
  WindowOpenRate query_rate_;
  bool query_overflow_told_ = false;
  bool list_started_ = false;
  bool list_cut_ = false;  // the listing reached its limit (told once)
  std::vector<std::string> links_;
  LinksOptions links_options_;
  ServerSupport support_;
  int network_channels_ = 0;
  bool ircx_ = false;
  bool ircx_seen_ = false;
  std::string whois_nick_, whois_address_;  // the last WHOIS user reply (lower-cased nick, user@host)
};

// Whether the name may be written into the server list: a host name of letters, digits,
// "-" and "." (labels of 1..63, not starting or ending with "-"), or a dotted IPv4 address.
bool IsValidServerName(std::string_view name);

}  // namespace torva::irc
