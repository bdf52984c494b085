/*
 * Wraps the data connection of one DCC transfer over the socket layer: Connect makes a client
 * socket, Listen a server socket, and Wire routes both components' events into the owner's
 * callbacks. Only events for the adopted socket in data_ reach on_read, on_write and on_closed.
 * data_ is set on a successful connect or the first accept, and cleared on disconnect or Close.
 */
#include "dcc/peer_link.h"

#include "net/address.h"

namespace torva::dcc {

// The callbacks are cleared before Close, so nothing that closing sets off can reach an owner that
// is being destroyed.
PeerLink::~PeerLink() {
  on_connected = nullptr;
  on_read = on_write = on_closed = on_timed_out = nullptr;
  on_failed = nullptr;
  Close();
}

void PeerLink::Wire(net::SocketComponent& c) {
  // Events for any socket other than data_ are dropped, including reads that arrive before a
  // connection is adopted.
  c.OnRead = [this](net::SocketComponent&, net::TcpSocket& s) {
    if (&s == data_ && on_read) on_read();
  };
  c.OnWrite = [this](net::SocketComponent&, net::TcpSocket& s) {
    if (&s == data_ && on_write) on_write();
  };
  c.OnDisconnect = [this](net::SocketComponent&, net::TcpSocket& s) {
    // data_ is cleared before on_closed runs, so the handler already sees socket() as null and
    // connected() as false.
    if (&s != data_) return;
    data_ = nullptr;
    if (on_closed) on_closed();
  };
  c.OnTimeOut = [this](net::SocketComponent&, net::TcpSocket*) {
    if (on_timed_out) on_timed_out();
  };
  c.OnError = [this](net::SocketComponent&, net::TcpSocket*, const std::string& message) {
    if (on_failed) on_failed(message);
  };
}

void PeerLink::Connect(std::uint32_t address, std::uint16_t port, int timeout_seconds) {
  client_ = std::make_unique<net::ClientSocket>(layer_);
  Wire(*client_);
  client_->OnConnect = [this](net::SocketComponent& c, net::TcpSocket& s) {
    // A finished attempt with an error is reported as a failure, and data_ stays null. The
    // time-out is stopped on both paths.
    if (s.LastError() != 0) {
      c.StopTimeOut();
      if (on_failed) on_failed(s.LastErrorText());
      return;
    }
    c.StopTimeOut();
    data_ = &s;
    if (on_connected) on_connected();
  };
  client_->SetAddress(net::DottedText(address));
  client_->SetPort(port);
  client_->SetTimeOut(timeout_seconds);
  try {
    client_->Open();
  } catch (const std::exception& e) {
    // The connection could not even be made.
    if (on_failed) on_failed(std::string("CREATE: ") + e.what());
  }
}

bool PeerLink::Listen(std::string* error) {
  server_ = std::make_unique<net::ServerSocket>(layer_);
  Wire(*server_);
  server_->SetMaxConnections(1);
  server_->OnAccept = [this](net::SocketComponent&, net::TcpSocket& s) {
    // Once a peer has been adopted, any further accept is ignored.
    if (data_) return;
    data_ = &s;
    server_->Close();  // the first peer only
    if (on_connected) on_connected();
  };
  server_->SetAddress("0.0.0.0");
  // Port 0 lets the system pick the port. The chosen port is read back only after Listen has
  // succeeded.
  server_->SetPort(0);
  try {
    server_->Listen(5);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  listening_port_ = server_->ListeningSocket().LocalPort();
  return true;
}

void PeerLink::Close() {
  // Exceptions from closing are swallowed, so the destructor can call this without throwing.
  try {
    if (data_) data_->Close();
    data_ = nullptr;
    if (server_) server_->Close();
  } catch (const std::exception&) {}
}

}  // namespace torva::dcc
