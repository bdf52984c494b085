#pragma once
// A scripted TCP peer on a free loopback port, run on its own thread: it accepts
// connections one at a time, records what it receives and sends whatever the test queues.
// It stands in for a server in tests of what no real server sends (split lines, NUL bytes,
// bursts, odd replies). Methods are safe to call from the test thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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
  // Hangs up on the current client (after sending what is queued).
  void Disconnect();
  // Stops accepting (the listener is closed: later connects are refused).
  void StopListening();

  // Everything received from all clients, and from the current one.
  std::string received() const;
  std::string received_current() const;
  int connections() const;
  bool client_connected() const;

  // Called on the server thread for each received line (without CR LF); what it returns is
  // sent back at once (an auto-responder, e.g. registration replies).
  void SetResponder(std::function<std::string(const std::string& line)> responder);

 private:
  void Run();

  int listen_fd_ = -1;
  WakePipe wake_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::string outgoing_;
  std::vector<std::string> chunks_;
  bool disconnect_ = false;
  bool stop_listening_ = false;
  bool stop_ = false;
  std::string received_;
  std::string received_current_;
  std::string line_buffer_;
  int connections_ = 0;
  bool connected_ = false;
  std::function<std::string(const std::string&)> responder_;
};

}  // namespace torva::testing
