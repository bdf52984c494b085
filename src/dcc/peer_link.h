#pragma once
// The data connection of one transfer: either we connect to the peer, or we listen and
// take the first peer that connects (the listener closes then). Both give the same events.
//
//   dcc::PeerLink link(layer);
//   link.on_read = [&] { while (std::size_t n = link.socket()->Receive(buf, size)) ...; };
//   link.Connect(address, port, 30);

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/sockets.h"

namespace torva::dcc {

class PeerLink {
 public:
  explicit PeerLink(net::SocketLayer& layer) : layer_(layer) {}
  ~PeerLink();
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;

  std::function<void()> on_connected;  // connected, or the peer was accepted
  std::function<void()> on_read;
  std::function<void()> on_write;
  std::function<void()> on_closed;                    // the peer closed
  std::function<void(const std::string&)> on_failed;  // connect or socket failure
  std::function<void()> on_timed_out;

  // Connects to address:port; failures arrive through on_failed.
  void Connect(std::uint32_t address, std::uint16_t port, int timeout_seconds);
  // Listens on a port the system picks; false (and `error`) when that fails.
  bool Listen(std::string* error);
  std::uint16_t listening_port() const { return listening_port_; }

  // The data socket once connected.
  net::TcpSocket* socket() const { return data_; }
  bool connected() const { return data_ && data_->Connected(); }
  // Closes gracefully: output still buffered is sent first.
  void Close();

  net::SocketLayer& layer() const { return layer_; }

 private:
  void Wire(net::SocketComponent& c);

  net::SocketLayer& layer_;
  std::unique_ptr<net::ClientSocket> client_;
  std::unique_ptr<net::ServerSocket> server_;
  net::TcpSocket* data_ = nullptr;
  std::uint16_t listening_port_ = 0;
};

}  // namespace torva::dcc
