#include "irc/line_assembler.h"

#include <cstring>

namespace torva::irc {

LineAssembler::LineAssembler() {
  buffer_.reserve(kAssemblyCapacity + 1);
  line_.reserve(kMaxLineLength + 1);
}

void LineAssembler::Append(std::string_view chunk) {
  // A NUL byte cuts the line it stands in: the bytes from it up to the line's LF are
  // dropped (the LF itself stays), and the lines after it are kept.
  if (skipping_to_lf_ || chunk.find('\0') != std::string_view::npos) {
    clean_.clear();
    for (char c : chunk) {
      if (c == '\n')
        skipping_to_lf_ = false;
      else if (c == '\0')
        skipping_to_lf_ = true;
      if (!skipping_to_lf_) clean_ += c;
    }
    chunk = clean_;
  }
  if (chunk.empty()) return;
  if (AssemblyLength() + chunk.size() >= kAssemblyCapacity - 1 || !overflow_.empty()) {
    Refill();
    overflow_.emplace_back(chunk);
    overflow_bytes_ += chunk.size();
    RecoverIfStuck();
  } else {
    Compact();
    buffer_.append(chunk);
  }
}

void LineAssembler::Compact() {
  if (start_ == 0) return;
  buffer_.erase(0, start_);
  start_ = 0;
}

void LineAssembler::Refill() {
  while (!overflow_.empty() && overflow_.front().size() + AssemblyLength() <= kAssemblyCapacity - 2) {
    Compact();
    buffer_.append(overflow_.front());
    overflow_bytes_ -= overflow_.front().size();
    overflow_.pop_front();
  }
}

void LineAssembler::RecoverIfStuck() {
  // No line feed in the assembly buffer while the next chunk does not fit: the line being
  // assembled is longer than the buffer and could never complete, blocking the stream for
  // good. Give up on that line (up to its LF) and go on with the next one.
  while (!overflow_.empty() && std::memchr(buffer_.data() + start_, '\n', AssemblyLength()) == nullptr) {
    if (!discarding_) cut_line_.assign(buffer_, start_, kMaxLineLength);
    buffer_.clear();
    start_ = 0;
    discarding_ = true;
    Refill();
  }
}

void LineAssembler::Clear() {
  buffer_.clear();
  start_ = 0;
  overflow_.clear();
  overflow_bytes_ = 0;
  discarding_ = false;
  skipping_to_lf_ = false;
  cut_line_.clear();
}

void LineAssembler::ProcessLinesWith(bool (*call)(void* handler, std::string& line), void* handler) {
  if (guard_) return;
  guard_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{guard_};

  for (;;) {
    const char* base = buffer_.data() + start_;
    const auto* lf = static_cast<const char*>(std::memchr(base, '\n', AssemblyLength()));
    if (lf == nullptr) {
      if (!discarding_) return;
      // The endless line goes on: drop what came of it and look at what waits behind it.
      buffer_.clear();
      start_ = 0;
      Refill();
      if (AssemblyLength() == 0) return;
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(lf - base);
    if (discarding_) {
      line_.swap(cut_line_);
      cut_line_.clear();
      discarding_ = false;
    } else {
      line_.assign(base, length < kMaxLineLength ? length : kMaxLineLength);
    }
    start_ += length + 1;
    if (start_ == buffer_.size()) {
      buffer_.clear();
      start_ = 0;
    }
    if (!call(handler, line_)) {
      Clear();
      return;
    }
    Refill();
  }
}

}  // namespace torva::irc
