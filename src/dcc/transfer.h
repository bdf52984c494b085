#pragma once
// One file transfer over a direct connection to a peer: what receiving and sending have
// in common (the peer, the file, the job, the rate, finishing once).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dcc/jobs.h"
#include "dcc/peer_link.h"
#include "dcc/transfer_link.h"
#include "net/liveness.h"

namespace torva::dcc {

class Transfer {
 public:
  Transfer(TransferLink& link, std::string nick, std::filesystem::path path, TransferSettings settings);
  virtual ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Ends the transfer as failed unless it has ended.
  virtual void Cancel() = 0;

  const std::string& nick() const { return nick_; }
  const std::filesystem::path& path() const { return path_; }
  const std::string& job_id() const { return job_id_; }
  bool finished() const { return finished_; }
  bool succeeded() const { return succeeded_; }
  // Bytes of the file present at the peer or here, from the start of the file.
  std::uint64_t position() const { return position_; }
  std::uint64_t size() const { return size_; }
  bool connected() const { return peer_.connected(); }
  // Bytes per second since the data began to flow.
  std::uint64_t Rate() const;

  // Runs on a later loop pass after the transfer ended (its owner may destroy it then).
  std::function<void(Transfer&)> on_finished;

 protected:
  // Records the job's progress, at most a few times a second.
  void ReportProgress(bool force = false);
  void MarkStarted();
  // Marks the transfer ended, closes the file and the connection, ends the job and
  // schedules on_finished. Returns false when it had already ended.
  bool EndTransfer(bool success);
  std::string PercentText() const;

  TransferLink& link_;
  std::string nick_;
  std::filesystem::path path_;
  TransferSettings settings_;
  PeerLink peer_;
  int fd_ = -1;
  std::string job_id_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t start_position_ = 0;
  std::int64_t start_ms_ = -1;
  std::int64_t last_report_ms_ = 0;
  bool finished_ = false;
  bool succeeded_ = false;
  std::vector<char> buffer_;
  net::Liveness alive_;
};

}  // namespace torva::dcc
