#pragma once
// A scripted TCP peer on a free loopback port, run on its own thread: it accepts
// connections one at a time, records what it receives and sends whatever the test queues
// or its answer table says. It stands in for a server in tests of what no real server sends
// (split lines, NUL bytes, bursts, hostile replies, silence, resets). Methods are safe to
// call from the test thread.
//
//   ScriptedServer server;
//   server.WakeOnActivity([&loop] { loop.Post([] {}); });   // waits need no polling
//   server.Answer("USER ", ":srv 001 me :Welcome\r\n:srv 376 me :End\r\n");
//   server.Answer("WHOIS bob", ":srv 311 me bob u h * :Bob\r\n:srv 318 me bob :End\r\n");

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback.h"

namespace torva::testing {

class ScriptedServer {
 public:
  ScriptedServer();
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t port() const { return port_; }

  // Bytes to send to the connected client (kept until one connects), in order. Each call
  // is written with a separate send, so the client sees separate reads when it keeps up.
  void Send(const std::string& bytes);
  // Sends `count` bytes of `fill` in pieces, without holding them all in memory.
  void SendFill(char fill, std::size_t count);
  // Hangs up on the current client (after sending what is queued).
  void Disconnect();
  // Aborts the current connection: the client sees a reset, not an orderly close.
  void Reset();
  // Stops accepting (the listener is closed: later connects are refused).
  void StopListening();

  // Everything received from all clients, and from the current one.
  std::string received() const;
  std::string received_current() const;
  int connections() const;
  bool client_connected() const;

  // The lines received from all clients, without CR LF.
  std::vector<std::string> ReceivedLines() const;

  // Called on the server thread for each received line (without CR LF); what it returns is
  // sent back at once (an auto-responder, e.g. registration replies).
  void SetResponder(std::function<std::string(const std::string& line)> responder);
  // What the server does after answering a line.
  enum class Then { kStay, kClose, kReset };
  // The answer table, consulted before the responder: a received line that starts with
  // `prefix` is answered with `reply` (the first matching row wins; rows stay for later
  // connections), then the connection stays, is closed or is reset. An empty reply
  // answers with silence.
  void Answer(std::string prefix, std::string reply, Then then = Then::kStay);
  void ClearAnswers();
  // Called on the server thread after each accepted connection, received chunk and hang-up
  // (for example to post to the client's event loop, which then wakes and looks).
  void WakeOnActivity(std::function<void()> wake);

 private:
  struct Chunk {
    std::string bytes;
    std::size_t fill_count = 0;  // > 0: that many copies of bytes[0] instead
  };

  void Run();
  // Writes all bytes to the client, waiting for room; false when the client is gone or the
  // server stops meanwhile.
  bool WriteAll(int client, std::string_view bytes);
  bool WriteChunk(int client, const Chunk& chunk);
  // The answer to one received line (called with mu_ held); `then` is set when the
  // answer ends the connection.
  std::string Respond(const std::string& line, Then& then);

  int listen_fd_ = -1;
  WakePipe wake_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::string outgoing_;
  std::vector<Chunk> chunks_;
  bool disconnect_ = false;
  bool reset_ = false;
  bool stop_listening_ = false;
  bool stop_ = false;
  std::string received_;
  std::string received_current_;
  std::string line_buffer_;
  int connections_ = 0;
  bool connected_ = false;
  std::function<std::string(const std::string&)> responder_;
  struct AnswerRow {
    std::string prefix, reply;
    Then then;
  };
  std::vector<AnswerRow> answers_;
  std::function<void()> wake_client_;
};

}  // namespace torva::testing
