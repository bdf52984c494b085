#pragma once
// Cuts the byte stream of a server connection into lines.
//
// Received chunks are appended to one assembly buffer of fixed capacity; a burst that does
// not fit is kept, chunk by chunk, in an overflow list and moved in as lines are taken out,
// so nothing received is lost and lines come out in arrival order. A line handed out has its
// LF removed (a CR before it is left for the parser) and is cut to 1023 bytes; a line longer
// than the whole buffer is cut the same way instead of stalling the stream.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <type_traits>

namespace torva::irc {

class LineAssembler {
 public:
  static constexpr std::size_t kAssemblyCapacity = 32767;  // characters, NUL not counted
  static constexpr std::size_t kMaxLineLength = 1023;      // the 1024-byte line buffer
  static constexpr std::size_t kMaxRead = 16383;           // one receive

  // Called for each complete line; the line buffer may be modified in place. Returns false
  // when the line ended the session: everything still buffered is then discarded.
  // Taken by reference, never copied: a read costs no allocation.
  template <class Handler>
  void ProcessLines(Handler&& on_line) {
    ProcessLinesWith([](void* handler,
                        std::string& line) { return (*static_cast<std::remove_reference_t<Handler>*>(handler))(line); },
                     const_cast<void*>(static_cast<const void*>(&on_line)));
  }

  LineAssembler();

  // Adds one received chunk. A NUL byte cuts the line it stands in (the bytes from it to
  // that line's LF are dropped); the other lines of the chunk are kept.
  void Append(std::string_view chunk);

  // Hands out every complete line through `call(handler, line)`. Re-entered from inside a
  // handler (a nested read), it only returns: the running loop sees the data appended
  // meanwhile.
  void ProcessLinesWith(bool (*call)(void* handler, std::string& line), void* handler);

  // Forgets everything buffered (the session ended).
  void Clear();

  std::size_t buffered() const { return (buffer_.size() - start_) + overflow_bytes_; }
  bool processing() const { return guard_; }

 private:
  std::size_t AssemblyLength() const { return buffer_.size() - start_; }
  void Compact();
  void Refill();
  void RecoverIfStuck();

  std::string buffer_;  // assembly buffer; text from start_ on is not yet cut
  std::size_t start_ = 0;
  std::deque<std::string> overflow_;
  std::size_t overflow_bytes_ = 0;
  bool guard_ = false;
  bool discarding_ = false;      // dropping the rest of an endless line up to its LF
  bool skipping_to_lf_ = false;  // dropping the rest of a line after a NUL byte
  std::string cut_line_;         // what is kept of the endless line
  std::string clean_;            // scratch for a chunk with NUL bytes
  std::string line_;             // reused line buffer
};

}  // namespace torva::irc
