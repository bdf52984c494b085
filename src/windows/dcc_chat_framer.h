#pragma once
// Cuts the byte stream of a DCC chat into lines. A line ends at LF, at CR, or at CR LF
// (also when the CR and the LF arrive in different reads); NUL bytes are dropped. A peer
// that sends a whole buffer's worth without any line end gets that much handed on as one
// line, and reading goes on: no byte that was read is ever lost or held back for good.
//
//   windows::ChatLineFramer framer;
//   framer.Feed(bytes, [&](std::string_view line) { Handle(line); return true; });

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace torva::windows {

class ChatLineFramer {
 public:
  // The most a line may hold before it is handed on without its end.
  static constexpr std::size_t kCapacity = 4096;

  ChatLineFramer() { pending_.reserve(kCapacity); }

  // Frames `bytes`, calling `on_line(std::string_view)` for every complete line (without
  // its end). `on_line` returns false to stop: the rest of `bytes` is dropped (the chat
  // is over). Returns false when stopped so.
  template <typename OnLine>
  bool Feed(std::string_view bytes, OnLine&& on_line) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const char c = bytes[i];
      if (c == '\n' && after_cr_) {  // the LF of a CR LF
        after_cr_ = false;
        ++i;
        continue;
      }
      after_cr_ = c == '\r';
      if (c == '\n' || c == '\r' || c == '\0') {
        ++i;
        if (c != '\0' && !Hand(on_line)) return false;
        continue;
      }
      // A run of ordinary bytes, as much of it as the buffer takes, goes in at once.
      const std::size_t limit = std::min(bytes.size(), i + (kCapacity - pending_.size()));
      std::size_t end = i + 1;
      while (end < limit && !EndsRun(bytes[end])) ++end;
      pending_.append(bytes.data() + i, end - i);
      i = end;
      if (pending_.size() == kCapacity && !Hand(on_line)) return false;
    }
    return true;
  }

  // Bytes of a line not yet ended.
  std::size_t pending() const { return pending_.size(); }
  void Clear() {
    pending_.clear();
    after_cr_ = false;
  }

 private:
  static bool EndsRun(char c) { return c == '\n' || c == '\r' || c == '\0'; }

  template <typename OnLine>
  bool Hand(OnLine& on_line) {
    // The line is moved out first: the handler may clear or feed the framer again.
    line_.swap(pending_);
    pending_.clear();
    const bool go_on = on_line(std::string_view(line_));
    line_.clear();
    return go_on;
  }

  std::string pending_;
  std::string line_;
  bool after_cr_ = false;
};

}  // namespace torva::windows
