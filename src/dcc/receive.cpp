/*
 * Runs one incoming file transfer over a PeerLink. Begin opens the target and wires the link's
 * events, then either starts at once or sends a resume request and waits for StartAt. Start
 * connects to the sender or, for a passive offer, listens and sends the offer back. OnRead writes
 * the bytes that arrive, clipped to the announced size, and queues a 4-byte running count, which
 * FlushAcks hands to the socket as it takes it. Finish settles success once, then raises the done
 * or fail event and shows the result.
 */
#include "dcc/receive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "irc/event_ids.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::dcc {

using text::Cat;
using namespace text::literals;

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

FileReceive::FileReceive(TransferLink& link, Params params)
    : Transfer(link, params.nick, params.path, params.settings), params_(std::move(params)) {
  // When the size is unknown, size_ stays 0, and every clipping and completion check below is
  // skipped.
  size_ = params_.offer.size_known ? params_.offer.size : 0;
}

bool FileReceive::Begin() {
  const std::string path = path_.string();
  // A resume opens the existing file without creating it. A fresh download uses O_EXCL, so an
  // existing file is refused unless overwrite selects O_TRUNC. O_NOFOLLOW refuses a symbolic link
  // as the final component.
  if (params_.resume) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    const int how = params_.overwrite ? O_TRUNC : O_EXCL;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | how | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  if (fd_ < 0) {
    link_.Show(display::kErrorMessage, Cat({path, ": ", ErrnoText(errno)}));
    return false;
  }
  struct stat st {};
  // The open may still succeed on a device or FIFO, so the descriptor is checked for a regular
  // file.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    link_.Show(display::kErrorMessage, Cat({path, ": not a regular file"}));
    return false;
  }
  if (params_.resume) {
    // The resume point is the current file length. For example, with 5000 bytes on disk and an
    // offered size of 5000, there is nothing left to fetch, and the transfer is refused.
    position_ = static_cast<std::uint64_t>(st.st_size);
    if (params_.offer.size_known && position_ >= params_.offer.size) {
      link_.Show(display::kErrorMessage, Cat({"Nothing to resume: ", path, " holds ", std::to_string(position_),
                                              " bytes of ", std::to_string(params_.offer.size)}));
      return false;
    }
    if (::lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0) {
      link_.Show(display::kErrorMessage, Cat({path, ": ", ErrnoText(errno)}));
      return false;
    }
  }
  // A zero or negative read_size falls back to 8191 bytes per Receive.
  buffer_.resize(settings_.read_size > 0 ? settings_.read_size : 8191);
  peer_.on_connected = [this] {
    MarkStarted();
    // A file takes larger slices than a text session; the time bound stays.
    if (net::TcpSocket* s = peer_.socket()) s->SetReadSlice(kReadSliceBytes, net::TcpSocket::kReadSliceMs);
  };
  peer_.on_read = [this] { OnRead(); };
  peer_.on_write = [this] { FlushAcks(); };
  peer_.on_closed = [this] { Finish(true); };
  peer_.on_failed = [this](const std::string& message) {
    link_.Show(display::kErrorMessage, message);
    failed_ = true;
    Finish(false);
  };
  peer_.on_timed_out = [this] {
    link_.Show(display::kErrorMessage, "Connection Timed Out");
    failed_ = true;
    Finish(false);
  };
  // The job is registered before any connection exists, so a cancel from the job list reaches
  // Cancel even while the resume answer is awaited.
  job_id_ = link_.jobs().Start(Direction::kReceive, size_, nick_, path, [this] { Cancel(); });
  if (params_.resume) {
    waiting_accept_ = true;
    link_.SendCtcp(nick_, ResumePayload(params_.offer.name, params_.offer.port, position_, params_.offer.token));
  } else {
    Start();
  }
  // Start can end the transfer at once, for example when a passive listen fails. In that case
  // false is returned, even though a job was made.
  return !finished_;
}

bool FileReceive::StartAt(std::uint64_t position) {
  // The accept must name exactly the position that was requested. For example, asking at 5000 and
  // getting an accept at 4000 gives false, and the transfer keeps waiting.
  if (!waiting_accept_ || started_ || finished_ || position != position_) return false;
  waiting_accept_ = false;
  Start();
  return true;
}

void FileReceive::Start() {
  // started_ makes a second call do nothing, for example a late accept after the transfer has
  // already started.
  if (started_) return;
  started_ = true;
  const Offer& o = params_.offer;
  if (!o.passive()) return peer_.Connect(o.address, o.port, settings_.file_time_out);
  // A passive offer: the sender cannot be reached, so we listen and tell it where.
  std::string error;
  if (!peer_.Listen(&error)) {
    link_.Show(display::kErrorMessage, Cat({"DCC:", error}));
    failed_ = true;
    Finish(false);
    return;
  }
  // The passive answer repeats the offer's name, size and token, with our address and the port the
  // system picked. A name with a space is quoted, as in the original offer.
  link_.SendCtcp(nick_, SendPayload(tsend(), o.name.find(' ') != std::string::npos ? Cat({"\"", o.name, "\""}) : o.name,
                                    link_.LocalAddress(), peer_.listening_port(), o.size, o.token));
}

bool FileReceive::WriteAll(const char* data, std::size_t size) {
  // write may take fewer bytes than given. The loop moves past what was written and retries after
  // EINTR, so the whole chunk lands or an error line is shown.
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      link_.Show(display::kErrorMessage, Cat({path_.string(), ": ", ErrnoText(errno)}));
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void FileReceive::OnRead() {
  if (finished_) return;
  MarkStarted();
  const bool known = params_.offer.size_known;
  while (net::TcpSocket* s = peer_.socket()) {
    const std::size_t n = s->Receive(buffer_.data(), buffer_.size());
    if (n == 0) break;
    // Bytes past the announced size are not part of the file.
    std::size_t keep = n;
    // With a size of 1000, a position of 900 and 300 bytes received, keep is 100, and the other
    // 200 bytes are discarded.
    if (known && position_ + keep > size_) keep = static_cast<std::size_t>(size_ - position_);
    if (keep > 0 && !WriteAll(buffer_.data(), keep)) {
      failed_ = true;
      return Finish(false);
    }
    position_ += keep;
    if (!tsend()) QueueAck();
    // Reaching the size ends the transfer here. Success then rests on position_ equalling size_,
    // not on the peer closing.
    if (known && position_ >= size_) return Finish(false);
  }
  ReportProgress();
}

void FileReceive::QueueAck() {
  // Only the low 32 bits of the count are sent, so past 4 GiB the acknowledged value wraps.
  const std::uint32_t v = static_cast<std::uint32_t>(position_);
  const unsigned char frame[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  // A part of a frame the socket took already must be completed first; whole frames
  // still waiting are replaced, since the newest count says all.
  const std::size_t partial = ack_len_ % 4;
  // partial is the unsent tail of a frame the socket already took part of. For example, with
  // ack_len_ 6 the partial tail is 2 bytes and one whole frame waits. That frame is dropped,
  // leaving 2, and the new one makes 6 again. The buffer therefore never holds more than 7 bytes.
  if (ack_len_ >= partial + 4) ack_len_ -= 4;
  std::memcpy(ack_.data() + ack_len_, frame, 4);
  ack_len_ += 4;
  FlushAcks();
}

void FileReceive::FlushAcks() {
  net::TcpSocket* s = peer_.socket();
  if (!s || ack_len_ == 0) return;
  const std::size_t taken = s->Send(ack_.data(), ack_len_);
  if (taken == 0) return;
  // The bytes the socket did not take are shifted to the front, so the partial frame stays first
  // in ack_.
  std::memmove(ack_.data(), ack_.data() + taken, ack_len_ - taken);
  ack_len_ -= taken;
}

void FileReceive::Cancel() {
  if (finished_) return;
  failed_ = true;
  Finish(false);
}

void FileReceive::Finish(bool peer_closed) {
  if (finished_) return;
  // The last acknowledgement goes out with the close.
  if (net::TcpSocket* s = peer_.socket(); s && ack_len_ > 0) {
    s->SetSendBufferLimit(s->PendingOutput() + ack_len_);
    FlushAcks();
  }
  const bool positive = params_.offer.size_known && size_ > 0;
  bool success;
  // A known size needs every byte, with no failure. An unknown size counts as complete only when
  // the peer closed the connection.
  if (params_.offer.size_known)
    success = !failed_ && position_ == size_;
  else
    success = !failed_ && peer_closed;
  // When EndTransfer gives false, nothing more is shown or raised. After it, succeeded_ holds the
  // verdict.
  if (!EndTransfer(success)) return;
  success = succeeded_;
  const std::string path = path_.string();
  // An unknown or zero size gets only a byte count line, with no event and no program run.
  if (!positive) {
    link_.Show(display::kNote, Cat({"DCC get of ", path, " from ", nick_, " Finished: ", std::to_string(position_),
                                    " bytes received"}));
    link_.ShowSeparator();
    return;
  }
  link_.Show(display::kNote, Cat({"DCC get of ", path, " from ", nick_, " ",
                                  success ? Cat({"เสร็จสิ้นสมบูรณ์"_cp874, "      "}) : std::string("ล้มเหลว"_cp874)}));
  // The event variables are name=value pairs separated by carriage returns. A failure also appends
  // the bytes received and the percentage.
  std::string vars = Cat({"fullfilename=", path, "\r", "filename=", path_.filename().string(), "\r",
                          "filesize=", std::to_string(size_), "\r", "rate=", std::to_string(Rate())});
  if (success) {
    link_.RaiseEvent(irc::kOnDccDone, nick_, params_.address, path, vars);
    if (!params_.program.empty()) link_.RunProgram(params_.program, path);
  } else {
    vars += Cat({"\r", "received=", std::to_string(position_), "\r", "percent=", PercentText()});
    link_.RaiseEvent(irc::kOnDccFail, nick_, params_.address, path, vars);
  }
}

}  // namespace torva::dcc
