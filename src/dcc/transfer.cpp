/*
 * Shared transfer logic: progress reports to the job list, the byte rate since data began, and
 * ending exactly once, plus the size and time-left text helpers and TransferLink's CTCP framing.
 * EndTransfer closes the file and the peer, ends the job, and posts on_finished to a later loop
 * pass behind a liveness token taken from alive_.
 */
#include "dcc/transfer.h"

#include <unistd.h>

#include <cstdio>

namespace torva::dcc {

std::string TimeLeftText(std::uint64_t seconds) {
  char text[48];
  // Hours are not wrapped: 3723 seconds gives 1:02:03, and 90000 gives 25:00:00.
  std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

void TransferLink::SendCtcp(std::string_view nick, std::string_view payload) {
  std::string line;
  line.reserve(nick.size() + payload.size() + 12);
  line.append("PRIVMSG ").append(nick).append(" :\x01").append(payload).append("\x01");
  SendLine(line);
}

std::string SizeText(std::uint64_t bytes) {
  char text[32];
  // 1048576 bytes and up shows MB, 10240 and up shows KB: 15360 gives "15.0 KB", 9000 gives "9000
  // bytes".
  if (bytes >= 1024ull * 1024)
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  else if (bytes >= 10 * 1024)
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  else
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  return text;
}

Transfer::Transfer(TransferLink& link, std::string nick, std::filesystem::path path, TransferSettings settings)
    : link_(link), nick_(std::move(nick)), path_(std::move(path)), settings_(settings), peer_(link.sockets()) {}

Transfer::~Transfer() {
  if (fd_ >= 0) ::close(fd_);
}

void Transfer::MarkStarted() {
  // Only the first call counts, so the rate is measured from when data first flowed, and the bytes
  // a resume already had are excluded.
  if (start_ms_ >= 0) return;
  start_ms_ = link_.sockets().Loop().NowMs();
  start_position_ = position_;
}

std::uint64_t Transfer::Rate() const {
  if (start_ms_ < 0) return 0;
  const std::int64_t elapsed = link_.sockets().Loop().NowMs() - start_ms_;
  const std::uint64_t bytes = position_ - start_position_;
  // With no time elapsed, the byte count is scaled as if one millisecond had passed; 2000 bytes
  // over 500 ms gives 4000.
  return elapsed > 0 ? bytes * 1000 / static_cast<std::uint64_t>(elapsed) : bytes * 1000;
}

std::string Transfer::PercentText() const { return std::to_string(size_ > 0 ? position_ * 100 / size_ : 0); }

void Transfer::ReportProgress(bool force) {
  if (job_id_.empty()) return;
  const std::int64_t now = link_.sockets().Loop().NowMs();
  // Unforced reports are throttled to one per 250 ms; EndTransfer forces the final one.
  if (!force && now - last_report_ms_ < 250) return;
  last_report_ms_ = now;
  link_.jobs().Progress(job_id_, position_, Rate());
}

bool Transfer::EndTransfer(bool success) {
  if (finished_) return false;
  finished_ = true;
  succeeded_ = success;
  if (fd_ >= 0) {
    // A failed close turns a success into a failure, so the job ends failed; on a transfer that
    // had already failed, the close result is not reported.
    if (::close(fd_) != 0 && success) {
      link_.Show(display::kErrorMessage, std::string("Closing ") + path_.string() + " failed");
      succeeded_ = success = false;
    }
    fd_ = -1;
  }
  peer_.Close();
  if (!job_id_.empty()) {
    ReportProgress(true);
    link_.jobs().End(job_id_, success);
  }
  // Running the callback on a later pass lets the owner destroy the transfer inside it without the
  // current call returning into a destroyed object.
  link_.sockets().Loop().Post([this, alive = alive_.token()] {
    if (alive.alive() && on_finished) on_finished(*this);
  });
  return true;
}

}  // namespace torva::dcc
