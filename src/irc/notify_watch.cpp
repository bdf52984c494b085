/*
 * Tracks which nicks on the notify list are on IRC for one connection. It either sends an ISON
 * poll from Tick or, where the server offers MONITOR, sends the list once and then applies 730 and
 * 731 replies as they arrive. Each answer is compared with online_, and CameOn and WentOff report
 * every change as a Note and an event. Those calls check the liveness token and session_
 * afterwards, because a handler may end the session or destroy the watch, and the caller then
 * returns without Finish. Finish closes each batch by telling the reports of the online list and
 * showing the separator.
 */
#include "irc/notify_watch.h"

#include <algorithm>

#include "display/categories.h"
#include "irc/commands_lists.h"
#include "irc/event_ids.h"
#include "irc/server_message.h"
#include "irc/server_window.h"
#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::irc {

using namespace text::literals;
using text::Cat;

namespace {

// MONITOR replies list their targets separated by commas.
constexpr CharSet kComma{","};
// Entries are compared in this length when a nick comes on.
constexpr std::size_t kMaxCheckedEntry = 65;
// A MONITOR line, without CR LF.
constexpr std::size_t kMaxMonitorLine = 510;
// What a notify event gives as the sender's address: no address is known.
constexpr std::string_view kNoAddress = "*@@*";

// Case-insensitive; gives the first match, or end() when there is none.
std::vector<std::string>::iterator FindNick(std::vector<std::string>& list, std::string_view nick) {
  return std::find_if(list.begin(), list.end(), [nick](const std::string& n) { return text::EqualsNoCase(n, nick); });
}

// The words of a reply's last parameter (after my nick and one ":"), split at `delims`.
std::vector<std::string_view> ReplyWords(std::string_view params, CharSet delims) {
  NextToken(params, kSpace);
  params = WithoutColon(params);
  std::vector<std::string_view> words;
  while (!params.empty()) {
    const std::string_view w = NextToken(params, delims);
    // Runs of delimiters give empty words, which are dropped, so "a  b" gives two words.
    if (!w.empty()) words.push_back(w);
  }
  return words;
}

}  // namespace

bool NotifyReports::ShowNotifyLine(ServerWindow& server, std::string_view display_line) {
  // The default shows every line in the server window, so it always answers true.
  server.ShowRaw(display_line);
  return true;
}

std::string_view NotifyEntryNick(std::string_view entry) {
  // For example, "?Bob!*@host" gives "Bob", and an entry without a space or "!" is all nick.
  if (entry.starts_with('?')) entry.remove_prefix(1);
  return entry.substr(0, entry.find_first_of(" !"));
}

// ---- the session ------------------------------------------------------------------------

void NotifyWatch::ConnectStarted() {
  first_seen_ = false;
  // Whether MONITOR is offered is learned anew from the next server's 005.
  monitor_limit_ = -1;
}

void NotifyWatch::LoggedIn() {
  enabled_ = polling_ = server_.settings().options.enable_notify;
  ticks_ = 0;
  mode_ = Mode::kIson;
  if (!polling_) return;
  // SendMonitorList leaves the mode at ISON when the list is over the server's limit; the ISON
  // poll then follows.
  if (monitor_limit_ >= 0) {
    SendMonitorList();
    if (mode_ == Mode::kMonitor) return;
  }
  PollIson();
}

void NotifyWatch::SessionEnded() {
  // CameOn and WentOff calls in progress see the new number and stop.
  ++session_;
  online_.clear();
  held_.clear();
  awaiting_.clear();
  ison_pending_ = false;
  polling_ = enabled_ = false;
  ticks_ = 0;
  mode_ = Mode::kIson;
  monitor_limit_ = -1;
}

void NotifyWatch::SettingsChanged() {
  const bool on = server_.settings().options.enable_notify;
  // Acts only on a live session, and only when the setting actually changed.
  if (!server_.logged_in() || on == enabled_) return;
  enabled_ = on;
  if (mode_ == Mode::kMonitor) {
    if (on) return;
    // Turning notify off under MONITOR empties the server's list, and the watch goes back to ISON
    // mode with polling off.
    server_.QueueLine("MONITOR C");
    mode_ = Mode::kIson;
    held_.clear();
    awaiting_.clear();
    polling_ = false;
    return;
  }
  polling_ = on;
  // In ISON mode, turning notify on tries MONITOR first when the server offers it; otherwise
  // polling resumes from Tick.
  if (on && monitor_limit_ >= 0) SendMonitorList();
}

void NotifyWatch::Tick() {
  if (!held_.empty()) {
    // Gone for long enough: now they are reported.
    std::vector<std::string> gone;
    for (auto it = held_.begin(); it != held_.end();) {
      // With kGoneGraceTicks at 3, a nick held on one tick is announced on the third Tick after
      // it.
      if (--it->ticks_left > 0) {
        ++it;
        continue;
      }
      gone.push_back(std::move(it->nick));
      it = held_.erase(it);
    }
    if (!gone.empty()) {
      mark_ = false;
      for (const std::string& nick : gone) {
        if (auto on = FindNick(online_, nick); on != online_.end()) online_.erase(on);
        // The watch or session went away: the rest of the batch and Finish are skipped.
        if (!WentOff(nick)) return;
      }
      Finish(true);
    }
  }
  if (mode_ == Mode::kMonitor || !polling_ || server_.channel_list_running()) return;
  // The counter must pass 20, so the poll goes out on the 21st tick after a reset.
  if (++ticks_ <= kPollTicks) return;
  // Lines held back by flood control go first; the poll follows once they are out.
  if (server_.send_queue().size() > 0) {
    // Left at the limit, so the poll is tried again on the very next tick.
    ticks_ = kPollTicks;
    return;
  }
  PollIson();
}

// ---- commands ---------------------------------------------------------------------------

void NotifyWatch::Restart() {
  enabled_ = server_.settings().options.enable_notify;
  online_.clear();
  held_.clear();
  first_seen_ = false;
  if (server_.logged_in() && server_.settings().options.enable_notify && monitor_limit_ >= 0) {
    // Under MONITOR the server's list is cleared before the edited one is sent.
    if (mode_ == Mode::kMonitor) server_.QueueLine("MONITOR C");
    SendMonitorList();
    if (mode_ == Mode::kMonitor) return;
  }
  PollIson();
}

void NotifyWatch::PollIson() {
  // Reset even when nobody is asked, so the next try waits a full period.
  ticks_ = 0;
  bool any = false;
  const std::string line = BuildIsonLine(server_.settings().options.notify_list, &any);
  if (!any) return;
  // Marks the next 303 as the watch's own answer rather than one to a typed ISON.
  ison_pending_ = true;
  server_.ExecuteLine(line);
}

void NotifyWatch::SendMonitorList() {
  std::vector<std::string> nicks;
  for (const std::string& entry : server_.settings().options.notify_list) {
    const std::string_view nick = NotifyEntryNick(entry);
    // Empty nicks are skipped, and a nick listed twice in any spelling is sent once.
    if (!nick.empty() && FindNick(nicks, nick) == nicks.end()) nicks.emplace_back(nick);
  }
  // More nicks than the server keeps: everyone is asked for by ISON instead.
  if (monitor_limit_ > 0 && nicks.size() > static_cast<std::size_t>(monitor_limit_)) return;
  mode_ = Mode::kMonitor;
  polling_ = false;
  ison_pending_ = false;
  // FirstAnswerSeen waits until each of these nicks has had a first status.
  awaiting_ = nicks;
  std::string line;
  for (const std::string& nick : nicks) {
    // The first nick of a line is never checked; after that, a line that would pass 510 characters
    // goes out first, so a 505-character line and a 5-character nick make 511 and start a new
    // line.
    if (!line.empty() && line.size() + 1 + nick.size() > kMaxMonitorLine) {
      server_.QueueLine(line);
      line.clear();
    }
    line += line.empty() ? "MONITOR + " : ",";
    line += nick;
  }
  if (!line.empty()) server_.QueueLine(line);
}

void NotifyWatch::FallBackToIson() {
  server_.QueueLine("MONITOR C");
  mode_ = Mode::kIson;
  // With the limit at -1, Restart and SettingsChanged do not try MONITOR again on this session.
  monitor_limit_ = -1;
  awaiting_.clear();
  // Who was reported gone is settled by the next answer.
  held_.clear();
  polling_ = server_.settings().options.enable_notify;
  PollIson();
}

// ---- replies ----------------------------------------------------------------------------

void NotifyWatch::HandleIsonReply(std::string_view params) {
  const std::vector<std::string_view> words = ReplyWords(params, kSpace);
  const bool enabled = server_.settings().options.enable_notify;
  // Polling resumes only in ISON mode and only while notify is enabled.
  polling_ = enabled && mode_ == Mode::kIson;
  mark_ = false;
  if (!ison_pending_) {
    // The answer to an ISON the user typed.
    for (const std::string_view word : words) Note(Cat({word, " is on IRC"}));
    if (words.empty()) Note("No one listed in the ISON command is on IRC");
    // The "-" follows the notes only when one of them went to the server window.
    if (mark_) reports_->ShowNotifyLine(server_, "-");
    return;
  }
  ison_pending_ = false;
  // Only watched nicks count, each once however often and however spelt.
  std::vector<std::string> answer;
  for (const std::string_view word : words) {
    const std::string_view nick = text::Limit(word, kMaxNick);
    if (Watched(nick) && FindNick(answer, nick) == answer.end()) answer.emplace_back(nick);
  }
  // Whatever is still in this copy after the answer's nicks are taken out has gone off.
  std::vector<std::string> remaining = online_;
  for (const std::string& nick : answer) {
    if (auto it = FindNick(remaining, nick); it != remaining.end()) {
      remaining.erase(it);  // still on
      continue;
    }
    // Returns without Finish when the watch or session went away.
    if (!CameOn(nick)) return;
  }
  for (const std::string& nick : remaining)
    if (!WentOff(nick)) return;
  // The exact comparison also counts a new spelling or order as a change: online_ {"bob"} and
  // answer {"Bob"} announce no one but still update the notify window.
  const bool changed = online_ != answer;
  online_ = std::move(answer);
  Finish(changed);
  FirstAnswerSeen();
}

bool NotifyWatch::HandleMonitorReply(int numeric, std::string_view params) {
  if (mode_ != Mode::kMonitor) return false;
  // 734: the server's list is full, so the watch switches to ISON polling.
  if (numeric == 734) {
    FallBackToIson();
    return true;
  }
  if (numeric != 730 && numeric != 731) return false;
  mark_ = false;
  bool changed = false;
  for (const std::string_view target : ReplyWords(params, kComma)) {
    // A target such as "nick!user@host" gives "nick", cut to kMaxNick.
    const std::string_view nick = text::Limit(target.substr(0, target.find('!')), kMaxNick);
    if (nick.empty() || !Watched(nick)) continue;
    if (auto a = FindNick(awaiting_, nick); a != awaiting_.end()) awaiting_.erase(a);
    const auto held =
        std::find_if(held_.begin(), held_.end(), [nick](const Held& h) { return text::EqualsNoCase(h.nick, nick); });
    const auto on = FindNick(online_, nick);
    if (numeric == 731) {
      // An off report is held for the grace period, and only for a nick known to be on and not
      // held already.
      if (on != online_.end() && held == held_.end()) held_.push_back({*on, kGoneGraceTicks});
      continue;
    }
    // An on report cancels the hold, so the nick is not reported as gone or back.
    if (held != held_.end()) held_.erase(held);  // back before it was missed
    if (on != online_.end()) {
      // The same nick in a new spelling: the stored spelling is updated and counts as a change,
      // but nobody is announced.
      if (*on != nick) {
        *on = std::string(nick);
        changed = true;
      }
      continue;
    }
    online_.emplace_back(nick);
    changed = true;
    // The reply was handled even when the watch went away, so true is returned.
    if (!CameOn(std::string(nick))) return true;
  }
  Finish(changed);
  // The first-answer Note waits until every awaited nick has had its status.
  if (awaiting_.empty()) FirstAnswerSeen();
  return true;
}

// ---- reports ----------------------------------------------------------------------------

bool NotifyWatch::Watched(std::string_view nick) const {
  const auto& list = server_.settings().options.notify_list;
  // Only the nick part of each entry counts, compared without case.
  return std::any_of(list.begin(), list.end(),
                     [nick](const std::string& e) { return text::EqualsNoCase(NotifyEntryNick(e), nick); });
}

int NotifyWatch::CheckEntry(std::string_view nick) {
  const std::vector<std::string> list = server_.settings().options.notify_list;  // the commands may edit it
  for (const std::string& whole : list) {
    // Entries longer than 65 characters are compared by their first 65.
    std::string_view entry = text::Limit(whole, kMaxCheckedEntry);
    const bool whois = entry.starts_with('?');
    if (whois) entry.remove_prefix(1);
    const auto bang = entry.find('!');
    // An entry without "!" acts only when it begins with "?": a WHOIS, and result 1.
    if (bang == std::string_view::npos) {
      if (whois && text::EqualsNoCase(entry, nick)) {
        server_.ExecuteLine(Cat({"/WHOIS ", nick}));
        return 1;
      }
      continue;
    }
    // An entry with "!" matches on the nick before it, with or without a leading "?".
    if (!text::EqualsNoCase(entry.substr(0, bang), nick)) continue;
    server_.ExecuteLine(Cat({"/WHOIS ", nick}));
    // ON NOTIFY waits for the address: the lookup raises it when the WHOIS data are in.
    const std::string host = server_.ServerHost();
    // Keyed by the lowercased nick and this server's host; the TRIGGER line runs when the WHOIS
    // data arrive and raises ON NOTIFY with the real address.
    server_.lookups().AddWhois(text::LowerAZ(nick), host, Cat({"/TRIGGER NOTIFY ", host, " $nick $ident@$address |"}));
    server_.ExecuteLine(Cat({"/WHOIS ", nick}));
    return 2;
  }
  return 0;
}

void NotifyWatch::Note(std::string_view text) {
  // The line starts with the Note category byte.
  if (reports_->ShowNotifyLine(server_, Cat({display::CategoryByte(display::kNote), text}))) mark_ = true;
}

bool NotifyWatch::CameOn(const std::string& nick) {
  const net::Liveness::Token token = alive_.token();
  const std::uint64_t session = session_;
  const int entry = CheckEntry(nick);
  // Checked because CheckEntry runs commands, which may end the session or destroy the watch.
  if (!token.alive() || session != session_) return false;
  Note(Cat({nick, " มาใน IRC "_cp874}));
  // With result 2 the address lookup raises ON NOTIFY itself, so it is not raised here as well.
  if (entry != 2)
    if (EventSink* events = server_.events())
      events->RaiseEvent(server_, kOnNotify, EventArgs{nick, kNoAddress, {}, {}});
  return token.alive() && session == session_;
}

bool NotifyWatch::WentOff(const std::string& nick) {
  const net::Liveness::Token token = alive_.token();
  const std::uint64_t session = session_;
  Note(Cat({nick, " ออกไปจาก IRC"_cp874}));
  if (EventSink* events = server_.events())
    events->RaiseEvent(server_, kOnNotifyOff, EventArgs{nick, kNoAddress, {}, {}});
  return token.alive() && session == session_;
}

void NotifyWatch::Finish(bool changed) {
  if (changed) reports_->OnlineChanged(server_, online_);
  // The separator shows only when a line of this batch went to the server window and notify lines
  // are not sent to the active window.
  if (mark_ && !server_.settings().options.notify_to_active_win) server_.ShowSeparator();
  mark_ = false;
}

void NotifyWatch::FirstAnswerSeen() {
  // Shown only for the first answer, and only when nobody is on.
  if (!first_seen_ && online_.empty()) Note("ไม่มีใครในรายชื่อแจ้งเตือนเข้ามา IRC"_cp874);
  first_seen_ = true;
}

}  // namespace torva::irc
