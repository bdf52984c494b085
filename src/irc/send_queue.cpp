/*
 * Turns each queued line into one capped CR LF line and either sends it at once or, while pacing
 * runs, leaves it for Tick.
 */
#include "irc/send_queue.h"

#include "text/byte_string.h"

namespace torva::irc {

std::string MakeProtocolLine(std::string_view line) {
  line = text::UpToLineBreak(line);
  if (line.size() > SendQueue::kMaxLine - 2) line = line.substr(0, SendQueue::kMaxLine - 2);
  std::string out;
  out.reserve(line.size() + 2);
  out.append(line);
  out += "\r\n";
  return out;
}

void SendQueue::Queue(std::string_view line) {
  if (line.empty()) return;
  lines_.push_back(MakeProtocolLine(line));
  if (!paced()) Drain();
}

void SendQueue::Drain() {
  // The sender may run code that clears or refills the queue: take lines one at a time.
  while (!lines_.empty()) {
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    sender_(line);
  }
}

bool SendQueue::Tick() {
  if (lines_.empty()) {
    if (counter_ > 0) --counter_;
    return false;
  }
  // With limit 4 a full queue sends on four ticks (counter 0 to 4), then alternates a skipped tick
  // that lowers the counter to 3 with a send.
  if (counter_ < pacing_.limit) {
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    ++counter_;
    sender_(line);
    return true;
  }
  --counter_;
  return false;
}

}  // namespace torva::irc
