#pragma once
// The notify list at work on one connection: who of the watched nicks is on IRC. The
// server is asked with ISON every 21 seconds, or, where it offers MONITOR (005
// "MONITOR="), told the list once and then tells of every change itself. Each user who
// comes or goes is reported with a Note line and the events ON NOTIFY / ON NOTIFYOFF, the
// same whichever way the news came.
//
// The server window owns one NotifyWatch (ServerWindow::notify()); the session calls the
// lifecycle hooks, the dispatcher hands over the replies (303, 730 to 734) and the command
// processor runs /NOTIFY and /ISON through it. Where the lines go and who hears that the
// online list changed is the NotifyReports of the server window's hooks.
//
// Sound reports: a nick is announced once however the server spells it from one answer to
// the next; replies that name nicks nobody watches are passed over; a nick that the
// server reports gone and back again within a few seconds (MONITOR) is not reported at
// all; and no poll is added while the send queue holds lines back.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/liveness.h"

namespace torva::irc {

class ServerWindow;

// Where notify lines and online-list changes go.
class NotifyReports {
 public:
  virtual ~NotifyReports() = default;
  // Shows a notify display line (category byte and text, or "-") where the settings say;
  // true when it was shown in this connection's server window.
  virtual bool ShowNotifyLine(ServerWindow& server, std::string_view display_line);
  // The connection's online list changed (the notify window shows it per network).
  virtual void OnlineChanged(ServerWindow& /*server*/, const std::vector<std::string>& /*online*/) {}
};

// The nick part of a notify entry: without a leading "?", up to its first space or "!".
std::string_view NotifyEntryNick(std::string_view entry);

class NotifyWatch {
 public:
  // How the server is asked.
  enum class Mode { kIson, kMonitor };

  explicit NotifyWatch(ServerWindow& server) : server_(server) {}
  NotifyWatch(const NotifyWatch&) = delete;
  NotifyWatch& operator=(const NotifyWatch&) = delete;

  void SetReports(NotifyReports* reports) { reports_ = reports ? reports : &default_reports_; }

  // ---- the session ----
  // A connection attempt starts: the next answer is the first.
  void ConnectStarted();
  // The server offers MONITOR with room for `limit` nicks (0: no limit given).
  void MonitorOffered(int limit) { monitor_limit_ = limit; }
  // Logged in (376): polling follows the EnableNotify setting; the list is asked for at once.
  void LoggedIn();
  // The session ended: nobody is known to be on any more.
  void SessionEnded();
  // The once-per-second duty: the poll every 21 seconds, and MONITOR news that has waited
  // long enough.
  void Tick();
  // EnableNotify changed on a live session.
  void SettingsChanged();

  // ---- commands ----
  // /NOTIFY: forgets who is on, so that the next answer announces everyone again, and asks
  // at once (MONITOR: the server's list is set afresh from the edited notify list).
  void Restart();
  // Any ISON command leaves: polling waits for its answer.
  void IsonSent() { polling_ = false; }

  // ---- replies ----
  void HandleIsonReply(std::string_view params);  // 303
  // 730 (on), 731 (off) and 734 (the server's list is full: ISON from now on); false when
  // the reply is not the watch's (MONITOR is not in use), so it is shown as it came.
  bool HandleMonitorReply(int numeric, std::string_view params);

  // ---- state ----
  const std::vector<std::string>& online() const { return online_; }
  Mode mode() const { return mode_; }
  bool ison_pending() const { return ison_pending_; }
  void SetIsonPending(bool pending) { ison_pending_ = pending; }
  bool polling() const { return polling_; }
  // Nicks reported gone by MONITOR and not yet announced as such.
  std::size_t held_count() const { return held_.size(); }

  // Seconds between polls (the counter must pass this), and how long a nick MONITOR
  // reports gone may take to come back before it is announced as gone.
  static constexpr int kPollTicks = 20;
  static constexpr int kGoneGraceTicks = 3;

 private:
  struct Held {
    std::string nick;
    int ticks_left;
  };
  // Whether a notify entry watches the nick.
  bool Watched(std::string_view nick) const;
  // The entry actions for a nick that came on: 0 none, 1 WHOIS asked, 2 WHOIS with an
  // address lookup that raises ON NOTIFY itself.
  int CheckEntry(std::string_view nick);
  // Shows a Note; the mark is set when it was shown in the server window.
  void Note(std::string_view text);
  // Reports the nick as come on / gone; false when the session or the watch went away
  // meanwhile (an event handler may end either).
  bool CameOn(const std::string& nick);
  bool WentOff(const std::string& nick);
  // The end of one batch of news: the notify window and the separator.
  void Finish(bool changed);
  void PollIson();
  void SendMonitorList();
  void FallBackToIson();
  // The first answer after login or /NOTIFY: a Note when nobody is on.
  void FirstAnswerSeen();

  ServerWindow& server_;
  NotifyReports default_reports_;
  NotifyReports* reports_ = &default_reports_;
  net::Liveness alive_;
  std::uint64_t session_ = 0;  // rises with every session end: news of the old one stops

  std::vector<std::string> online_;
  std::vector<Held> held_;
  std::vector<std::string> awaiting_;  // MONITOR: nicks whose first status has not come
  bool ison_pending_ = false;
  bool polling_ = false;
  bool enabled_ = false;  // EnableNotify as last applied to the session
  bool first_seen_ = false;
  bool mark_ = false;  // a line of this batch was shown in the server window
  int ticks_ = 0;
  int monitor_limit_ = -1;  // -1: not offered
  Mode mode_ = Mode::kIson;
};

}  // namespace torva::irc
