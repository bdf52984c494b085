#pragma once
// The outgoing line queue of a session and its flood pacing.
//
// Without pacing a queued line leaves at once. With pacing, one tick every `delay` ms sends
// the first waiting line while the pacing counter is below `limit`; an idle tick lowers the
// counter, so a burst of `limit` lines leaves one per tick and then one line every second
// tick while the queue stays full.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace torva::irc {

// Makes one protocol line: cut at the first CR, LF or NUL (a line must never smuggle in a
// second command), cut to 510 bytes, and CR LF appended.
std::string MakeProtocolLine(std::string_view line);

class SendQueue {
 public:
  static constexpr std::size_t kMaxLine = 512;  // with CR LF

  struct Pacing {
    bool enabled = false;
    int delay_ms = 500;
    int limit = 4;
  };

  // Sends one complete line (with CR LF) now.
  using Sender = std::function<void(const std::string& line)>;

  explicit SendQueue(Sender sender) : sender_(std::move(sender)) {}

  // Appends a line (ignored when empty). Without pacing the queue is drained at once.
  void Queue(std::string_view line);

  // One pacing tick; returns true when a line was sent.
  bool Tick();

  void SetPacing(const Pacing& pacing) { pacing_ = pacing; }
  const Pacing& pacing() const { return pacing_; }
  // Whether the pacing timer should run (pacing is on and the session started it).
  bool paced() const { return pacing_.enabled && running_; }
  void Start() { running_ = true; }
  void Stop() { running_ = false; }

  void Clear() {
    lines_.clear();
    counter_ = 0;
  }
  std::size_t size() const { return lines_.size(); }
  int counter() const { return counter_; }

 private:
  void Drain();

  Sender sender_;
  std::deque<std::string> lines_;
  Pacing pacing_;
  bool running_ = false;
  int counter_ = 0;
};

}  // namespace torva::irc
