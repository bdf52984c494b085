/*
 * Lets tests drive a session without sockets. FakeNet is the shared state: the test keeps it, and
 * each FakeTransport holds it by reference, writing what the session opens and sends and reading
 * the incoming bytes and flags the test set. The session hands its callbacks over through
 * SetHandlers, and the peer actions call them, so a transport must exist and have its handlers set
 * before the test calls AcceptConnect or RefuseConnect. MakeTestServerWindow binds every transport
 * the window creates to the same FakeNet, which must outlive the window.
 */
#pragma once
// A scripted connection for session tests: records what the session opens and sends, and
// lets the test play the peer (connect results, incoming bytes, hang-ups).

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "irc/server_window.h"
#include "irc/session_transport.h"
#include "net/socket_error.h"

namespace torva::testing {

// Outlives any single transport, so records from earlier connections stay visible after a
// reconnect.
struct FakeNet {
  struct Open {
    std::string host;
    bool is_address;
    std::uint16_t port;
    int timeout;
  };
  std::vector<Open> opens;
  std::string sent;      // everything sent on every connection
  std::string incoming;  // bytes waiting to be read
  bool connected = false;
  bool cancelled = false;
  bool alive = false;  // a transport object exists
  std::string peer_name = "irc.peer.test";
  irc::SessionTransport::Handlers handlers;
  bool defer_peer_name = false;
  std::function<void(std::string)> pending_peer_name;

  // Peer actions.
  void AcceptConnect() {
    connected = true;
    // on_connect is called without a check, so this needs live handlers; an empty std::function
    // throws std::bad_function_call.
    handlers.on_connect(0, "");
  }
  void RefuseConnect() {
    connected = false;
    // The session gets both the numeric code and the full message text, as a real refused connect
    // would give them.
    handlers.on_connect(10061, "Error 10061 (Connection refused) connecting");
  }
  void Deliver(const std::string& bytes) {
    incoming += bytes;
    if (handlers.on_read) handlers.on_read();
  }
  void HangUp() {
    connected = false;
    if (handlers.on_disconnect) handlers.on_disconnect();
  }
  // The lines sent since the last call, each without CR LF.
  std::vector<std::string> TakeSentLines() {
    std::vector<std::string> lines;
    std::size_t pos;
    // A trailing partial line stays in `sent` for the next call: with "A\r\nB" this returns {"A"}
    // and leaves "B".
    while ((pos = sent.find("\r\n")) != std::string::npos) {
      lines.push_back(sent.substr(0, pos));
      sent.erase(0, pos + 2);
    }
    return lines;
  }
};

class FakeTransport final : public irc::SessionTransport {
 public:
  // Clears `cancelled` so a new connection does not inherit a cancel from the previous transport.
  explicit FakeTransport(FakeNet& net) : net_(net) {
    net_.alive = true;
    net_.cancelled = false;
  }
  // Emptying the handlers turns later Deliver and HangUp calls into no-ops instead of calls into a
  // destroyed session.
  ~FakeTransport() override {
    net_.alive = false;
    net_.connected = false;
    net_.handlers = {};
  }
  void SetHandlers(Handlers h) override { net_.handlers = std::move(h); }
  void Open(const std::string& host, bool is_address, std::uint16_t port, int timeout) override {
    net_.opens.push_back({host, is_address, port, timeout});
  }
  bool Connected() const override { return net_.connected; }
  // Takes at most `size` bytes from the front of `incoming`; returns 0 when nothing is waiting.
  std::size_t Receive(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, net_.incoming.size());
    std::memcpy(buffer, net_.incoming.data(), n);
    net_.incoming.erase(0, n);
    return n;
  }
  void Send(std::string_view bytes) override {
    // Like a socket that is not connected, this throws 10057 and leaves `sent` unchanged.
    if (!net_.connected) throw net::SocketError(10057, net::kCtxSending);
    net_.sent.append(bytes);
  }
  void SetLinger(bool) override {}
  void SetCancelled() override { net_.cancelled = true; }
  bool Cancelled() const override { return net_.cancelled; }
  std::string LocalAddressText() const override { return "127.0.0.1"; }
  std::uint32_t LocalAddress() const override { return 0x7F000001; }
  std::uint16_t LocalPort() const override { return 40000; }
  std::string PeerAddressText() const override { return "127.0.0.1"; }
  // The port of the most recent Open, or 0 before any Open.
  std::uint16_t PeerPort() const override { return net_.opens.empty() ? 0 : net_.opens.back().port; }
  void PeerHostName(std::function<void(std::string)> done) override {
    // With `defer_peer_name` set, the test keeps the callback and finishes the lookup later by
    // calling `pending_peer_name`.
    if (net_.defer_peer_name) {
      net_.pending_peer_name = std::move(done);
      return;
    }
    done(net_.peer_name);
  }
  // Always succeeds at once, giving the loopback address that LocalAddress also reports.
  void ResolveHost(const std::string&, std::function<void(int, std::uint32_t)> done) override { done(0, 0x7F000001); }
  std::string LocalHostName() const override { return "client.local.test"; }
  std::string Description() const override { return "Fake sockets"; }

 private:
  FakeNet& net_;
};

// A server window of the test network ("TestNet:irc.test:6667", nick and user "me") whose
// connections are fake ones on `net`.
inline std::unique_ptr<irc::ServerWindow> MakeTestServerWindow(net::EventLoop& loop, FakeNet& net,
                                                               irc::ServerWindowHooks hooks) {
  irc::SessionSettings s;
  s.connection_entry = "TestNet:irc.test:6667";
  s.nick = "me";
  s.ident = "me";
  // The factory captures `net` by reference, so every transport the window creates shares it.
  return std::make_unique<irc::ServerWindow>(
      loop, [&net] { return std::make_unique<FakeTransport>(net); }, std::move(s), hooks);
}

}  // namespace torva::testing
