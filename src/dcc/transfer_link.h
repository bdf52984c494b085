#pragma once
// What a file transfer needs from the connection it belongs to: lines in the server
// window, CTCP to the peer through the server, the user's events, programs to start,
// and the jobs list.

#include <cstdint>
#include <string>
#include <string_view>

#include "display/categories.h"
#include "net/sockets.h"

namespace torva::dcc {

class JobManager;

class TransferLink {
 public:
  virtual ~TransferLink() = default;
  virtual void Show(display::Category category, std::string_view text) = 0;
  virtual void ShowSeparator() = 0;
  // A protocol line to the server (through the paced queue).
  virtual void SendLine(std::string_view line) = 0;
  // "PRIVMSG nick :" byte 1, payload, byte 1.
  void SendCtcp(std::string_view nick, std::string_view payload);
  // One of the DCC events (irc/event_ids.h) with the file's full path and its variables,
  // one "name=value" a line, lines separated by CR. False: a handler asks that the
  // summary line is not shown.
  virtual bool RaiseEvent(int /*event_id*/, std::string_view /*nick*/, std::string_view /*address*/,
                          std::string_view /*path*/, std::string_view /*variables*/) {
    return true;
  }
  // Starts `program` with the file as its argument (the extension map's program).
  virtual void RunProgram(std::string_view /*program*/, std::string_view /*path*/) {}
  // Our address as peers reach it (the local address of the server connection).
  virtual std::uint32_t LocalAddress() = 0;
  virtual net::SocketLayer& sockets() = 0;
  virtual JobManager& jobs() = 0;
};

// The settings a transfer is made with.
struct TransferSettings {
  int file_time_out = 30;              // seconds: connecting, and a send offer nobody takes
  int buffer_size = 1024;              // the block size of SEND (1024 when 0, at most 8192)
  bool fill_spaces = true;             // offered names: spaces become '_' (else quoted)
  std::size_t read_size = 256 * 1024;  // bytes read from the socket or file at a time
};

// The SEND block size for a buffer-size setting.
constexpr int SendBlockSize(int buffer_size, bool tsend) {
  if (tsend) return 4096;
  if (buffer_size <= 0) return 1024;
  return buffer_size > 8192 ? 8192 : buffer_size;
}

// Time left as hours (unpadded), minutes and seconds (two digits): "1:02:03", "0:00:09".
std::string TimeLeftText(std::uint64_t seconds);
// A byte count for people: "512 bytes", "12.5 KB" (from 10 KiB), "3.0 MB" (from 1 MiB).
std::string SizeText(std::uint64_t bytes);

}  // namespace torva::dcc
