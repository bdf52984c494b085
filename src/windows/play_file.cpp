#include "windows/play_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "display/categories.h"
#include "irc/tokenizer.h"
#include "platform/data_dir.h"
#include "text/byte_string.h"

namespace torva::windows {

using text::Cat;

int PlayInterval(std::string_view delay) {
  irc::Trim(delay, irc::kSpace);
  const auto ms = irc::TryIntValue(delay);
  if (!ms) return 1000;
  return std::max(1, *ms);
}

// ---- reader -----------------------------------------------------------------------------

bool PlayFileReader::Open(const std::string& path) {
  Close();
  error_ = 0;
  bytes_read_ = 0;
  pos_ = end_ = 0;
  // Never wait on a pipe or device: the loop thread reads this.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error_ = errno;
  } else if (!S_ISREG(st.st_mode)) {
    // A device may never end (a line without end would hold the program).
    error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  if (error_ != 0) {
    Close();
    return false;
  }
  return true;
}

void PlayFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pos_ = end_ = 0;
}

bool PlayFileReader::Fill() {
  if (fd_ < 0) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    bytes_read_ += end_;
    return n > 0;
  }
}

bool PlayFileReader::NextLine(std::string& line) {
  for (;;) {
    line.clear();
    bool cut = false, started = false, ended = false;
    while (!ended) {
      if (pos_ == end_ && !Fill()) {
        if (error_ != 0 || !started) return false;
        break;  // the last line has no line feed
      }
      started = true;
      const char* start = buffer_.data() + pos_;
      const std::size_t available = end_ - pos_;
      const auto* lf = static_cast<const char*>(std::memchr(start, '\n', available));
      const std::size_t length = lf ? static_cast<std::size_t>(lf - start) : available;
      const std::size_t room = max_line_ - line.size();
      if (length > room) cut = true;
      line.append(start, std::min(length, room));
      pos_ += lf ? length + 1 : length;
      ended = lf != nullptr;
    }
    if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) return true;
  }
}

// ---- queue ------------------------------------------------------------------------------

PlayQueue::PlayQueue(const std::shared_ptr<MessageWindow>& window, irc::CommandProcessor& processor)
    : window_(window), processor_(processor), loop_(processor.server().loop()) {}

std::shared_ptr<PlayQueue> PlayQueue::Create(const std::shared_ptr<MessageWindow>& window,
                                             irc::CommandProcessor& processor) {
  return std::shared_ptr<PlayQueue>(new PlayQueue(window, processor));
}

PlayQueue::~PlayQueue() { CancelTimer(); }

bool PlayQueue::PlayFile(std::string_view file, std::string_view delay, bool notices) {
  Stop();
  const auto window = window_.lock();
  if (!window || window->closed()) return false;
  name_ = file;
  notices_ = notices;
  interval_ = PlayInterval(delay);
  if (!reader_.Open(platform::FindPathNoCase(platform::NameToPath(file)).string())) {
    ReadError();
    return false;
  }
  if (!ReadAhead()) return reader_.error() == 0;
  if (interval_ > 1 && !window->IsDccChat()) {
    StartTimer();
    return true;
  }
  // Everything at once; a sent line may have stopped this play or started another.
  while (SendHeld() && reader_.is_open()) {
    if (!ReadAhead()) break;
  }
  return reader_.error() == 0;
}

// The timer keeps running while paused, so that a window closed meanwhile still ends
// the play and closes the file.
void PlayQueue::Pause() {
  if (timer_) paused_ = true;
}

void PlayQueue::Resume() {
  if (paused_ && has_line_) paused_ = false;
}

void PlayQueue::Stop() {
  CancelTimer();
  reader_.Close();
  has_line_ = false;
  paused_ = false;
}

bool PlayQueue::ReadAhead() {
  has_line_ = reader_.NextLine(line_);
  if (has_line_) return true;
  if (reader_.error() != 0)
    ReadError();
  else
    Stop();
  return false;
}

bool PlayQueue::SendHeld() {
  const auto window = window_.lock();
  if (!has_line_ || !window || window->closed()) {
    Stop();
    return false;
  }
  has_line_ = false;
  if (window->IsDccChat()) {
    command_ = line_;
    if (dcc_send) dcc_send(command_);
    return true;
  }
  // Once the session has ended nothing more of the file goes out.
  if (!processor_.server().connected()) {
    Stop();
    return false;
  }
  // The colon keeps a line that itself starts with one, or with spaces, as it is.
  command_ = Cat({notices_ ? "/NOTICE " : "/PRIVMSG ", window->Name(), " :", line_});
  processor_.ExecuteLine(window.get(), command_);
  return true;
}

void PlayQueue::Tick() {
  const auto window = window_.lock();
  if (!window || window->closed()) {
    Stop();
    return;
  }
  if (paused_) return;
  // Lines still waiting in the paced send queue: this tick sends nothing.
  if (processor_.server().send_queue().size() > 0) return;
  if (SendHeld() && reader_.is_open()) ReadAhead();
}

void PlayQueue::StartTimer() {
  CancelTimer();
  timer_ = loop_.AddTimer(interval_, true, [weak = weak_from_this()] {
    if (const auto self = weak.lock()) self->Tick();
  });
}

void PlayQueue::CancelTimer() {
  if (timer_) loop_.CancelTimer(timer_);
  timer_ = 0;
}

void PlayQueue::ReadError() {
  processor_.server().Show(display::kErrorMessage,
                           Cat({"Error reading file ", name_, " : ", text::IntToStr(reader_.error())}));
  Stop();
}

}  // namespace torva::windows
