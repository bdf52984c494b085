#pragma once
// The user's named timers of one connection (/TIMER): each fires every interval, a given
// number of times or without end, and hands its command to the window it was made in as
// if typed there. Timers are listed, shown, switched off and on, changed and killed by
// name; they are not saved.
//
//   UserTimers timers(loop, host);
//   timers.Command(channel, "t1 3 1 /msg #c tick");   // three ticks, one second apart
//
// A timer that fails to run its command is removed at once (its name is free again). A
// timer killed or expiring while its own command runs is destroyed after that command,
// never under it. Ticks never come in a burst to catch up after the program was held up
// (the loop's timers start again one interval on), and an interval below 1 ms is refused.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "display/categories.h"
#include "irc/session_hooks.h"
#include "net/event_loop.h"

namespace torva::windows {

// A timer's name as given, upper-cased (A-Z), with every character other than a digit or
// a letter A-Z made "0": "my-t" is "MY0T".
std::string NormalTimerName(std::string_view given);

// Seconds as typed ("0.5", "2", "1.0009") in whole milliseconds, the fraction beyond a
// millisecond dropped; nothing when the text is not a non-negative decimal number.
std::optional<std::int64_t> SecondsToMs(std::string_view seconds);

class UserTimers {
 public:
  // Where the timers show their lines and run their commands.
  class Host {
   public:
    virtual ~Host() = default;
    virtual void ShowTimerLine(display::Category category, std::string_view text) = 0;
    virtual void ShowTimerSeparator() = 0;
    // Runs a tick's command for its owner (nullptr: the server window); false when it
    // could not be processed.
    virtual bool RunTimerCommand(irc::SessionWindow* owner, std::string_view command) = 0;
  };

  struct Status {
    std::string name;  // normalised
    bool on = false;
    std::int64_t interval_ms = 0;
    int ticks = 0;      // -1: no end
    int remaining = 0;  // -1: no end
    std::string command;
    const irc::SessionWindow* owner = nullptr;  // nullptr: the server window
  };

  UserTimers(net::EventLoop& loop, Host& host);
  ~UserTimers();
  UserTimers(const UserTimers&) = delete;
  UserTimers& operator=(const UserTimers&) = delete;

  // /TIMER with the rest of its line, given in `source` (nullptr: the server window).
  void Command(irc::SessionWindow* source, std::string_view rest);
  // A channel or query window is closing: every timer it owns is killed.
  void OwnerClosed(const irc::SessionWindow& owner);

  // In creation order.
  std::vector<Status> List() const;
  std::optional<Status> Find(std::string_view name) const;
  std::size_t size() const { return timers_.size(); }

 private:
  struct Timer {
    std::string name;
    irc::SessionWindow* owner = nullptr;
    std::int64_t interval_ms = 0;
    int ticks = 0;
    int remaining = 0;
    bool enabled = false;
    std::string command;
    net::EventLoop::TimerId loop_timer = 0;
    bool running = false;  // its command is being processed
    bool dead = false;     // removed while running: destroyed once the command returns
    std::list<Timer>::iterator self;
  };

  void ShowList();
  void ShowStatus(const Timer& t);
  void ShowResult(std::string_view name, std::string_view result);
  void SetOrChange(irc::SessionWindow* source, std::string_view name, std::string_view rest);
  Timer* Lookup(std::string_view name);
  void Start(Timer& t);
  void Stop(Timer& t);
  void Tick(Timer& t);
  void Expire(Timer& t);
  void Remove(Timer& t);

  net::EventLoop& loop_;
  Host& host_;
  std::list<Timer> timers_;  // creation order
  std::unordered_map<std::string, Timer*> by_name_;
  std::list<Timer> dying_;  // removed under their own tick
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace torva::windows
