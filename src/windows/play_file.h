#pragma once
// A text file played into a conversation window, line by line. The file stays open while
// it plays and only the next line to send is held, so a file of any size plays in bounded
// memory.
//
//   auto play = PlayQueue::Create(window, processor);
//   play->PlayFile("story.txt", "1500", false);   // one line every 1.5 s as PRIVMSG
//   play->Pause(); play->Resume(); play->Stop();
//
// With an interval of 1 ms, and always in a DCC chat, every line goes at once. Otherwise
// the play timer sends one line per tick, skipping ticks while the connection's send
// queue still holds lines back, and stops at the end of the file. A closed window or an
// ended session stops it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "irc/command_processor.h"
#include "net/event_loop.h"
#include "windows/message_window.h"

namespace torva::windows {

// The interval of a delay text in milliseconds: 0 (or less) is 1, an empty or unreadable
// text 1000.
int PlayInterval(std::string_view delay);

// Reads a file one line at a time through a fixed buffer. A line longer than `max_line`
// keeps its first `max_line` bytes; the rest of it is skipped, never stored.
class PlayFileReader {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  explicit PlayFileReader(std::size_t max_line = irc::kMaxCommandLine) : max_line_(max_line) {}
  ~PlayFileReader() { Close(); }
  PlayFileReader(const PlayFileReader&) = delete;
  PlayFileReader& operator=(const PlayFileReader&) = delete;

  // Opens the file; false with the errno value in error() when it cannot be opened.
  bool Open(const std::string& path);
  void Close();
  bool is_open() const { return fd_ >= 0; }

  // The next line that is not empty (a trailing CR removed) into `line`; false at the
  // end of the file or on a read error (error() tells which).
  bool NextLine(std::string& line);

  int error() const { return error_; }
  // Bytes taken from the file so far.
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  bool Fill();

  std::size_t max_line_;
  int fd_ = -1;
  int error_ = 0;
  std::uint64_t bytes_read_ = 0;
  std::size_t pos_ = 0, end_ = 0;
  std::array<char, kBufferSize> buffer_{};
};

class PlayQueue : public std::enable_shared_from_this<PlayQueue> {
 public:
  // The queue of `window`; its timer runs on the loop of the processor's server window.
  static std::shared_ptr<PlayQueue> Create(const std::shared_ptr<MessageWindow>& window,
                                           irc::CommandProcessor& processor);
  ~PlayQueue();
  PlayQueue(const PlayQueue&) = delete;
  PlayQueue& operator=(const PlayQueue&) = delete;

  // How a line reaches a DCC chat's connection (none: a chat window sends nothing).
  std::function<void(std::string_view line)> dcc_send;

  // Plays `file` (as given by the user) in place of whatever played; false when it
  // could not be read, after "Error reading file <name> : <errno>" in the server window.
  bool PlayFile(std::string_view file, std::string_view delay, bool notices);
  void Pause();
  // Goes on after Pause, when lines remain.
  void Resume();
  // Ends playing: the line held is dropped and the file closed.
  void Stop();

  // Lines remain and go out as the timer ticks.
  bool playing() const { return timer_ != 0 && !paused_; }
  bool paused() const { return paused_; }
  // A line waits to be sent.
  bool has_line() const { return has_line_; }
  int interval_ms() const { return interval_; }
  const PlayFileReader& reader() const { return reader_; }
  const std::weak_ptr<MessageWindow>& window() const { return window_; }

 private:
  PlayQueue(const std::shared_ptr<MessageWindow>& window, irc::CommandProcessor& processor);

  // Reads the line to send next; false (the play ended) at the end or on an error.
  bool ReadAhead();
  // Sends the line held; false when the play can go no further.
  bool SendHeld();
  void StartTimer();
  void CancelTimer();
  void Tick();
  void ReadError();

  std::weak_ptr<MessageWindow> window_;
  irc::CommandProcessor& processor_;
  net::EventLoop& loop_;
  PlayFileReader reader_;
  std::string name_;  // the file as the user named it
  std::string line_;  // the line to send next
  std::string command_;
  bool has_line_ = false;
  bool notices_ = false;
  bool paused_ = false;
  int interval_ = 1000;
  net::EventLoop::TimerId timer_ = 0;
};

}  // namespace torva::windows
