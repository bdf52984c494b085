/*
 * Parses /TIMER lines and runs named timers on the event loop, each tick handing the timer's
 * command to the host. Timers sit in a std::list in creation order, and by_name_ points at their
 * nodes by normalised name; list nodes keep their address, so those pointers and each self
 * iterator hold until the node is erased. A timer removed under its own command moves to dying_
 * and is erased once the command returns, and alive_ lets a tick see that the whole object was
 * destroyed meanwhile.
 */
#include "windows/user_timers.h"

#include "irc/char_set.h"
#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::windows {

using text::Cat;

namespace {

std::string_view NextWord(std::string_view& rest) { return irc::NextToken(rest, irc::kSpace); }

}  // namespace

std::string NormalTimerName(std::string_view given) {
  std::string name = text::UpperAZ(given);
  for (char& c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) c = '0';
  return name;
}

std::optional<std::int64_t> SecondsToMs(std::string_view seconds) {
  // Read as a decimal fraction, not through floating point: "0.29" is 290 ms, not 289.
  const std::size_t dot = seconds.find('.');
  const std::string_view whole = seconds.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : seconds.substr(dot + 1);
  // ".5" is 500 ms and "5." is 5000 ms; only "." or empty text is refused here.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (whole.size() > 12) return std::nullopt;  // beyond thirty thousand years
  std::int64_t ms = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    ms = ms * 10 + (c - '0');
  }
  ms *= 1000;
  std::int64_t unit = 100;
  // unit goes 100, 10, 1, then stays 0, so later digits must still be digits but add nothing:
  // "1.0009" is 1000.
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    ms += (c - '0') * unit;
    unit /= 10;
  }
  return ms;
}

UserTimers::UserTimers(net::EventLoop& loop, Host& host) : loop_(loop), host_(host) {}

// Clearing the flag first lets a tick whose command destroyed this object return without touching
// it.
UserTimers::~UserTimers() {
  *alive_ = false;
  for (Timer& t : timers_) Stop(t);
}

void UserTimers::Command(irc::SessionWindow* source, std::string_view rest) {
  const std::string_view given = NextWord(rest);
  if (given.empty()) {
    ShowList();
    return;
  }
  const std::string name = NormalTimerName(given);
  // A copy, so the peeked word is not consumed and SetOrChange gets rest starting at the count.
  std::string_view after = rest;
  const std::string word = text::UpperAZ(NextWord(after));
  Timer* t = Lookup(name);
  if (word.empty()) {
    if (t)
      ShowStatus(*t);
    else
      ShowResult(name, "not found");
  } else if (word == "ON" || word == "OFF") {
    if (!t) {
      ShowResult(name, "not found");
      return;
    }
    if (word == "ON")
      Start(*t);
    else
      Stop(*t);
    ShowResult(name, word);
  } else if (word == "DIE") {
    if (t) {
      Stop(*t);
      Expire(*t);
    }
  } else {
    SetOrChange(source, name, rest);
  }
}

void UserTimers::SetOrChange(irc::SessionWindow* source, std::string_view name, std::string_view rest) {
  // A count that is not a whole number runs without end.
  const int ticks = irc::TryIntValue(NextWord(rest)).value_or(-1);
  const std::optional<std::int64_t> interval = SecondsToMs(NextWord(rest));
  Timer* t = Lookup(name);
  // Refused: a count of 0 or below -1, a missing or bad interval, or one under 1 ms such as 0.0005
  // s.
  if ((ticks < 1 && ticks != -1) || !interval || *interval < 1) {
    host_.ShowTimerLine(display::kErrorMessage, "Invalid timer parameters");
    host_.ShowTimerSeparator();
    ShowResult(name, t ? "not modified" : "not defined");
    return;
  }
  if (t) {
    // A new count and interval; the command and the on/off state stay.
    t->interval_ms = *interval;
    t->ticks = t->remaining = ticks;
    // A running timer is restarted so its loop timer takes the new interval; a stopped one stays
    // stopped.
    if (t->enabled) {
      Stop(*t);
      Start(*t);
    }
    ShowResult(name, "modified");
    return;
  }
  // The rest of the line after its leading spaces, possibly empty, becomes the command.
  irc::DropLeading(rest, irc::kSpace);
  Timer& created = timers_.emplace_back();
  // Lets Remove erase or splice this node without a search.
  created.self = std::prev(timers_.end());
  created.name = std::string(name);
  // Only a channel or query window hands the command to its own input; any other window
  // passes it to the server window.
  created.owner = source && (source->IsChannel() || source->IsQuery()) ? source : nullptr;
  created.interval_ms = *interval;
  created.ticks = created.remaining = ticks;
  created.command = std::string(rest);
  by_name_[created.name] = &created;
  Start(created);
  ShowResult(name, "created and active");
}

void UserTimers::OwnerClosed(const irc::SessionWindow& owner) {
  // The iterator moves on before Remove, which may erase this node; the name is copied for the
  // message for the same reason.
  for (auto it = timers_.begin(); it != timers_.end();) {
    Timer& t = *it++;
    if (t.owner != &owner) continue;
    const std::string name = t.name;
    Remove(t);
    host_.ShowTimerLine(display::kNotice, Cat({"Timer ", name, " has been killed"}));
  }
}

std::vector<UserTimers::Status> UserTimers::List() const {
  std::vector<Status> list;
  list.reserve(timers_.size());
  for (const Timer& t : timers_)
    list.push_back(Status{t.name, t.enabled, t.interval_ms, t.ticks, t.remaining, t.command, t.owner});
  return list;
}

std::optional<UserTimers::Status> UserTimers::Find(std::string_view name) const {
  // Find accepts any spelling and normalises it; Lookup expects a name already normalised.
  const auto it = by_name_.find(NormalTimerName(name));
  if (it == by_name_.end()) return std::nullopt;
  const Timer& t = *it->second;
  return Status{t.name, t.enabled, t.interval_ms, t.ticks, t.remaining, t.command, t.owner};
}

void UserTimers::ShowList() {
  host_.ShowTimerLine(display::kInformation, "Status of timers:");
  for (const Timer& t : timers_) ShowStatus(t);
  host_.ShowTimerSeparator();
}

void UserTimers::ShowStatus(const Timer& t) {
  host_.ShowTimerLine(
      display::kInformation,
      Cat({"Timer ", t.name, " is ", t.enabled ? "on" : "off", " : Interval= ", text::IntToStr(t.interval_ms),
           " : Iterations=", text::IntToStr(t.ticks),
           " : Remaining=", t.remaining == -1 ? std::string("indefinite") : text::IntToStr(t.remaining)}));
}

void UserTimers::ShowResult(std::string_view name, std::string_view result) {
  host_.ShowTimerLine(display::kInformation, Cat({"Timer ", name, " is ", result}));
  host_.ShowTimerSeparator();
}

UserTimers::Timer* UserTimers::Lookup(std::string_view name) {
  const auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : it->second;
}

void UserTimers::Start(Timer& t) {
  t.enabled = true;
  // With a loop timer already set it is only re-enabled, so no second repeating timer is added.
  if (t.loop_timer) return;
  Timer* timer = &t;  // the loop timer is cancelled before the timer goes
  t.loop_timer = loop_.AddTimer(t.interval_ms, true, [this, timer] { Tick(*timer); });
}

void UserTimers::Stop(Timer& t) {
  t.enabled = false;
  if (t.loop_timer) loop_.CancelTimer(t.loop_timer);
  t.loop_timer = 0;
}

void UserTimers::Tick(Timer& t) {
  if (!t.enabled) return;
  // A timer with nothing left is switched off and its count restored, so ON starts it afresh.
  if (t.remaining == 0) {
    Stop(t);
    t.remaining = t.ticks;
    return;
  }
  bool processed = true;
  if (!t.command.empty()) {
    // The command may kill, change or re-create this very timer, or end the connection.
    const auto alive = alive_;
    t.running = true;
    processed = host_.RunTimerCommand(t.owner, t.command);
    if (!*alive) return;
    t.running = false;
    // Remove ran during the command and parked the node in dying_; erasing it there destroys the
    // timer now.
    if (t.dead) {
      dying_.erase(t.self);
      return;
    }
  }
  if (!processed) {
    host_.ShowTimerLine(display::kErrorMessage, Cat({"Unable to process timer command: ", t.command}));
    Remove(t);
    return;
  }
  // -1 never counts down; with ticks 3, remaining goes 3, 2, 1, 0 and the third run expires it.
  if (t.remaining != -1 && --t.remaining == 0) Expire(t);
}

void UserTimers::Expire(Timer& t) {
  host_.ShowTimerLine(display::kInformation, Cat({"Timer ", t.name, " has expired."}));
  host_.ShowTimerSeparator();
  Remove(t);
}

void UserTimers::Remove(Timer& t) {
  Stop(t);
  by_name_.erase(t.name);
  // A timer under its own command is spliced rather than erased, so the reference Tick holds stays
  // valid; its ticks are already stopped and its name freed.
  if (t.running) {
    t.dead = true;
    dying_.splice(dying_.end(), timers_, t.self);
  } else {
    timers_.erase(t.self);
  }
}

}  // namespace torva::windows
