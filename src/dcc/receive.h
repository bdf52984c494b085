#pragma once
// Receiving one offered file: the target is created (or, to resume, opened at its end and
// a resume asked for), the peer is connected (or, for a passive offer, we listen and
// offer back), every byte that arrives is written, and the running count is acknowledged
// in 4-byte frames unless the offer was TSEND.
//
//   dcc::FileReceive r(link, {.nick = "ann", .offer = offer, .path = target});
//   if (r.Begin()) ...   // false: an error line was shown, no job was made

#include <array>

#include "dcc/offer.h"
#include "dcc/transfer.h"

namespace torva::dcc {

class FileReceive final : public Transfer {
 public:
  struct Params {
    std::string nick;
    std::string address;  // the sender's user@host (for the events)
    Offer offer;          // SEND or TSEND
    std::filesystem::path path;
    bool resume = false;
    bool overwrite = false;  // a fresh download may replace an existing file
    std::string program;     // run on the file after a complete download
    TransferSettings settings;
  };

  // Bytes one loop pass reads from the peer at most (within the socket layer's time bound).
  static constexpr std::size_t kReadSliceBytes = 1024 * 1024;

  FileReceive(TransferLink& link, Params params);

  // Opens the target and connects, or asks to resume. False after an error line.
  bool Begin();
  // The peer accepted our resume request: starts at `position` when it is what we asked.
  bool StartAt(std::uint64_t position);
  void Cancel() override;

  const Offer& offer() const { return params_.offer; }
  bool waiting_for_accept() const { return waiting_accept_; }
  bool tsend() const { return params_.offer.type == DccType::kTsend; }
  // Acknowledgement bytes not yet handed to the socket (tests).
  std::size_t pending_ack_bytes() const { return ack_len_; }

 private:
  void Start();
  void OnRead();
  void QueueAck();
  void FlushAcks();
  void Finish(bool peer_closed);
  bool WriteAll(const char* data, std::size_t size);

  Params params_;
  bool started_ = false;
  bool waiting_accept_ = false;
  bool failed_ = false;
  // Acknowledgements waiting for the socket: at most a partly sent frame and one whole one.
  std::array<unsigned char, 8> ack_{};
  std::size_t ack_len_ = 0;
};

}  // namespace torva::dcc
