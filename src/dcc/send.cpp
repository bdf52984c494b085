/*
 * Runs one outgoing file transfer over a PeerLink. Begin opens the file, listens unless the offer
 * is passive, and sends the offer. The peer then connects, or ConnectTo reaches it after a passive
 * answer, and ResumeAt may move the start point before that. SendBlocks reads the file with pread
 * at position_ and hands the data to the socket. SEND sends one block per call, driven by the
 * acknowledgements that OnRead assembles. TSEND sends byte- and time-bounded slices, driven by
 * write events and posted continuations. Finish counts success as a connected peer with every byte
 * sent.
 */
#include "dcc/send.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "irc/event_ids.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::dcc {

using text::Cat;
using namespace text::literals;

FileSend::FileSend(TransferLink& link, Params params)
    : Transfer(link, params.nick, params.path, params.settings), params_(std::move(params)) {
  block_ = SendBlockSize(settings_.buffer_size, params_.tsend);
}

std::uint64_t FileSend::WidenAck(std::uint32_t ack, std::uint64_t sent) {
  constexpr std::uint64_t kWrap = 1ull << 32;
  // The high bits are taken from sent. If that lands above sent, the previous 4 GiB span is used.
  // For example, with sent at 4294967552 and ack at 4294967040, v is first 8589934336 and ends as
  // 4294967040. With sent at 300 and ack at 500, v stays 500, above sent.
  std::uint64_t v = (sent & ~(kWrap - 1)) | ack;
  if (v > sent && v >= kWrap) v -= kWrap;
  return v;
}

bool FileSend::Begin() {
  // created_ms_ is the start of the time-out that Expired measures.
  created_ms_ = link_.sockets().Loop().NowMs();
  const std::string path = path_.string();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // When the open itself succeeded but fstat failed, the line still reads "not a regular file".
    link_.Show(display::kErrorMessage, Cat({path, ": ", fd_ < 0 ? std::strerror(errno) : "not a regular file"}));
    return false;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  // The buffer must hold a whole SEND block, even when read_size is smaller.
  buffer_.resize(std::max<std::size_t>(settings_.read_size, static_cast<std::size_t>(block_)));
  peer_.on_connected = [this] { OnConnected(); };
  peer_.on_read = [this] { OnRead(); };
  peer_.on_write = [this] {
    // SEND advances only on acknowledgements. Write events drive TSEND alone.
    if (params_.tsend) SendBlocks();
  };
  peer_.on_closed = [this] { Finish(); };
  peer_.on_failed = [this](const std::string& message) {
    link_.Show(display::kErrorMessage, message);
    Finish();
  };
  peer_.on_timed_out = [this] {
    link_.Show(display::kErrorMessage, "Connection Timed Out");
    Finish();
  };
  std::uint16_t port = 0;
  // A passive offer listens on nothing and announces port 0. The peer answers with its own port,
  // which arrives through ConnectTo.
  if (!params_.passive) {
    std::string error;
    if (!peer_.Listen(&error)) {
      link_.Show(display::kErrorMessage, Cat({"DCC:", error}));
      return false;
    }
    port = peer_.listening_port();
  }
  offered_name_ = OfferedName(path_, settings_.fill_spaces);
  shown_name_ = text::LowerAZ(path_.filename().string());
  link_.SendCtcp(nick_, SendPayload(params_.tsend, offered_name_, link_.LocalAddress(), port, size_, params_.token));
  job_id_ = link_.jobs().Start(Direction::kSend, size_, nick_, path, [this] { Cancel(); });
  return true;
}

bool FileSend::ResumeAt(std::uint64_t position) {
  // A position equal to the size is allowed. Any request after a peer has connected is refused.
  if (finished_ || peer_.connected() || position > size_) return false;
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
    link_.Show(display::kErrorMessage, "Error finding resume position in file.");
    Finish();
    return false;
  }
  position_ = position;
  // acknowledged_ moves with position_, so the acknowledgement window starts at the resume point
  // rather than at 0.
  acknowledged_ = position;
  link_.Show(display::kNote, Cat({"DCC resume of ", shown_name_, " to ", nick_, " at ", std::to_string(position)}));
  // A passive transfer answers with port 0, since listening_port() gives 0 for it.
  link_.SendCtcp(nick_, AcceptPayload(offered_name_, listening_port(), position, params_.token));
  return true;
}

void FileSend::ConnectTo(std::uint32_t address, std::uint16_t port) {
  if (finished_ || peer_.connected()) return;
  peer_.Connect(address, port, settings_.file_time_out);
}

bool FileSend::Expired(std::int64_t now_ms) const {
  // Only whole seconds count. Created at 1000 ms, at 31500 ms with a 30-second time-out, 30 ≥ 30
  // makes the offer expired.
  return !finished_ && !peer_.connected() && (now_ms - created_ms_) / 1000 >= settings_.file_time_out;
}

void FileSend::OnConnected() {
  peer_came_ = true;
  // An empty file has nothing to send. Finish succeeds because position_ 0 equals size_ 0.
  if (size_ == 0) return Finish();
  // TSEND starts when the socket reports it can write.
  if (!params_.tsend) SendBlocks();
}

void FileSend::SendBlocks() {
  // sending_ keeps a call made from inside the loop, through a socket event, from starting a
  // second loop.
  if (sending_ || finished_) return;
  net::TcpSocket* s = peer_.socket();
  if (!s) return;
  MarkStarted();
  sending_ = true;
  const std::int64_t slice_start = link_.sockets().Loop().NowMs();
  std::size_t slice = 0;
  bool socket_full = false;
  for (;;) {
    const std::size_t want = params_.tsend ? buffer_.size() : static_cast<std::size_t>(block_);
    // pread at position_ does not depend on the file offset. After a partial Send, position_
    // advances only by what was taken, so the remainder is read again next time.
    const ssize_t n = ::pread(fd_, buffer_.data(), want, static_cast<off_t>(position_));
    if (n < 0) {
      if (errno == EINTR) continue;
      link_.Show(display::kErrorMessage, Cat({path_.string(), ": ", std::strerror(errno)}));
      sending_ = false;
      return Finish();
    }
    if (n == 0) {
      end_of_file_ = true;
      break;
    }
    const std::size_t taken = s->Send(buffer_.data(), static_cast<std::size_t>(n));
    position_ += taken;
    slice += taken;
    if (taken < static_cast<std::size_t>(n)) {
      socket_full = true;  // OnWrite follows when the buffer has drained
      break;
    }
    if (!params_.tsend) break;
    if (position_ >= size_) break;
    // A TSEND pass stops after 1 MiB or 4 ms, so other sockets on the loop still get their turn.
    if (slice >= kSliceBytes || link_.sockets().Loop().NowMs() - slice_start >= kSliceMs) break;
  }
  sending_ = false;
  if (params_.tsend) acknowledged_ = position_;
  ReportProgress();
  if (!params_.tsend) return;
  if (position_ >= size_ || end_of_file_) return Finish();
  // The slice is used up and the socket still takes more: go on in a later pass.
  if (!socket_full && !continuation_posted_) {
    continuation_posted_ = true;
    link_.sockets().Loop().Post([this, alive = alive_.token()] {
      if (!alive.alive()) return;
      continuation_posted_ = false;
      SendBlocks();
    });
  }
}

void FileSend::OnRead() {
  net::TcpSocket* s = peer_.socket();
  unsigned char bytes[512];
  while (s && !finished_) {
    const std::size_t n = s->Receive(bytes, sizeof bytes);
    if (n == 0) break;
    if (params_.tsend) continue;  // nothing is expected; whatever comes is dropped
    // A 4-byte frame may be split across reads. ack_have_ carries the bytes already collected into
    // the next call.
    for (std::size_t i = 0; i < n && !finished_; ++i) {
      ack_[ack_have_++] = bytes[i];
      if (ack_have_ < 4) continue;
      ack_have_ = 0;
      const std::uint32_t v = (std::uint32_t{ack_[0]} << 24) | (std::uint32_t{ack_[1]} << 16) |
                              (std::uint32_t{ack_[2]} << 8) | std::uint32_t{ack_[3]};
      acknowledged_ = WidenAck(v, position_);
      // The transfer ends on an acknowledgement above what was sent, one covering the whole size,
      // an empty file, or a file that ended early.
      if (acknowledged_ > position_ || acknowledged_ >= size_ || size_ == 0 || end_of_file_) return Finish();
      // A new block goes out only when at most one block is unacknowledged. For example, with a
      // block of 1024, 3072 sent and 2048 acknowledged, a block goes out, taking the total to
      // 4096.
      if (position_ < size_ && position_ - acknowledged_ <= static_cast<std::uint64_t>(block_)) SendBlocks();
      // SendBlocks may have finished the transfer and dropped the socket, so the socket is fetched
      // again before the next byte.
      s = peer_.socket();
      if (!s) return;
    }
  }
  ReportProgress();
}

void FileSend::Cancel() {
  if (!finished_) Finish();
}

void FileSend::Finish() {
  // position_ is captured before EndTransfer, so the failure variables report the bytes that were
  // actually sent.
  const bool success = peer_came_ && position_ == size_;
  const std::uint64_t sent = position_;
  if (!EndTransfer(success)) return;
  const std::string path = path_.string();
  std::string vars = Cat({"filename=", shown_name_, "\r", "-filename=", path_.filename().string(), "\r",
                          "filesize=", std::to_string(size_), "\r", "rate=", std::to_string(Rate())});
  if (!succeeded_)
    vars += Cat({"\r", "sent=", std::to_string(sent), "\r", "ack=", std::to_string(acknowledged_), "\r",
                 "percent=", PercentText()});
  // The event's result decides whether the line is shown at all.
  const bool show = link_.RaiseEvent(succeeded_ ? irc::kOnDccSent : irc::kOnDccSendFail, nick_, "", path, vars);
  if (!show) return;
  link_.Show(display::kNote, Cat({"ส่ง DCC ไฟล์"_cp874, shown_name_, " ", " หา "_cp874, nick_, " ",
                                  succeeded_ ? Cat({"เสร็จสิ้นสมบูรณ์"_cp874, "      "}) : std::string("ล้มเหลว"_cp874)}));
}

}  // namespace torva::dcc
