#pragma once
// Sending one file: the file is opened, a port is listened on, the offer goes out through
// the server, and the first peer that connects is served. SEND keeps at most two blocks
// ahead of the peer's 4-byte acknowledgements; TSEND fills the socket, a bounded slice
// per loop pass, without waiting for acknowledgements.
//
//   dcc::FileSend s(link, {.nick = "ann", .path = file});
//   if (s.Begin()) ...   // false: an error line was shown and no offer was sent

#include <array>

#include "dcc/offer.h"
#include "dcc/transfer.h"

namespace torva::dcc {

class FileSend final : public Transfer {
 public:
  struct Params {
    std::string nick;
    std::filesystem::path path;
    bool tsend = false;
    // Offer passively: port 0 and a token; the peer listens and answers with its port.
    bool passive = false;
    std::string token;
    TransferSettings settings;
  };
  // Bytes one TSEND pass hands to the socket at most before it yields to the loop.
  static constexpr std::size_t kSliceBytes = 1024 * 1024;
  static constexpr std::int64_t kSliceMs = 4;

  FileSend(TransferLink& link, Params params);

  bool Begin();
  // A resume request for our port before anyone connected: continue from `position`
  // and answer with the accept line. False when it cannot be honoured.
  bool ResumeAt(std::uint64_t position);
  // The answer to a passive offer: the peer listens at address:port.
  void ConnectTo(std::uint32_t address, std::uint16_t port);
  void Cancel() override;
  // Nobody has connected within the file time-out.
  bool Expired(std::int64_t now_ms) const;

  std::uint16_t listening_port() const { return params_.passive ? 0 : peer_.listening_port(); }
  const std::string& offered_name() const { return offered_name_; }
  const std::string& token() const { return params_.token; }
  bool passive() const { return params_.passive; }
  bool tsend() const { return params_.tsend; }
  std::uint64_t acknowledged() const { return acknowledged_; }
  int block_size() const { return block_; }

  // The 64-bit count a 32-bit acknowledgement stands for: the value nearest `sent` not
  // above it with those low 32 bits (above `sent` only when no such value exists).
  static std::uint64_t WidenAck(std::uint32_t ack, std::uint64_t sent);

 private:
  void OnConnected();
  void OnRead();
  void SendBlocks();
  void Finish();

  Params params_;
  std::string offered_name_;
  std::string shown_name_;
  int block_ = 1024;
  std::int64_t created_ms_ = 0;
  std::uint64_t acknowledged_ = 0;
  bool end_of_file_ = false;
  bool peer_came_ = false;  // a peer connected: an offer nobody took never succeeds
  bool sending_ = false;
  bool continuation_posted_ = false;
  std::array<unsigned char, 4> ack_{};
  std::size_t ack_have_ = 0;
};

}  // namespace torva::dcc
