#pragma once
// The last lines typed into an input box, oldest first, and a browsing cursor.

#include <deque>
#include <string>
#include <string_view>

namespace torva::windows {

class InputHistory {
 public:
  static constexpr std::size_t kSize = 10;
  void Add(std::string_view line) {
    lines_.emplace_back(line);
    if (lines_.size() > kSize) lines_.pop_front();
    cursor_ = -1;
  }
  // Up: from "not browsing" to the newest, then older, wrapping to the newest.
  const std::string* Back() {
    if (lines_.empty()) return nullptr;
    cursor_ = cursor_ <= 0 ? static_cast<int>(lines_.size()) - 1 : cursor_ - 1;
    return &lines_[static_cast<std::size_t>(cursor_)];
  }
  void Reset() { cursor_ = -1; }
  int cursor() const { return cursor_; }
  const std::deque<std::string>& lines() const { return lines_; }

 private:
  std::deque<std::string> lines_;
  int cursor_ = -1;
};

}  // namespace torva::windows
