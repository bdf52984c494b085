#pragma once
// Event-driven non-blocking TCP components. Every network user of the program (server
// session, DCC, file server, ident, finger, fetcher) holds a ClientSocket or a
// ServerSocket; their events arrive on the loop thread, one at a time.
//
// Readiness rules the callers rely on:
// - OnRead is announced once and again only after the handler has called Receive.
// - Reading comes in slices: within one loop pass a socket hands out at most
//   kReadSliceBytes, and no more once kReadSliceMs have gone by since the pass's first
//   Receive. Past that Receive returns 0 as if nothing were waiting, and the readiness of
//   the next pass announces OnRead again, so a reader that loops until Receive returns 0
//   gives the loop back after a bounded slice (paints, input, timers and other sockets get
//   their turn) and loses nothing. A closing socket hands out everything.
// - OnWrite is announced once after connect/accept and again only after a Send could not
//   take everything (the output buffer was full) and the buffer has drained.
// - OnDisconnect comes only after all received data has been offered through OnRead.
// - While a lookup of a component is in flight its socket events are queued and replayed
//   afterwards in arrival order, one per loop pass. Queued events name the socket object,
//   never the descriptor, so a reused descriptor never receives a stale event.
// - A handler may close or destroy its own socket or component.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/event_loop.h"
#include "net/liveness.h"
#include "net/resolver.h"
#include "net/socket_error.h"

namespace torva::net {

// What a component is doing, as its progress events report it.
enum class SocketProgress : int {
  kIdle = 0,
  kLookUp = 1,
  kConnecting = 2,
  kConnected = 3,
  kListening = 4,
  kReading = 5,
  kWriting = 6,
  kClosed = 7,
  kTimedOut = 8,
  kAccepted = 9,
  kError = 10,
};

// Which readiness events a socket reports to its owner (a bit set).
using SocketEventMask = unsigned;
inline constexpr SocketEventMask kNotifyRead = 1, kNotifyWrite = 2, kNotifyOutOfBand = 4;
constexpr SocketEventMask kReadAndWrite = kNotifyRead | kNotifyWrite;

class SocketLayer;
class SocketComponent;
class TcpSocket;

using SocketHandler = std::function<void(SocketComponent& sender, TcpSocket& socket)>;
// `socket` is null for SocketProgress::kError and for events of a component without a socket.
using ProgressHandler = std::function<void(SocketComponent& sender, SocketProgress icode, TcpSocket* socket)>;
using TimeOutHandler = std::function<void(SocketComponent& sender, TcpSocket* socket)>;
// An SocketError raised while handling an event, or an asynchronous failure with no
// event of its own (a listen whose host lookup failed).
using SocketErrorHandler = std::function<void(SocketComponent& sender, TcpSocket* socket, const std::string& message)>;
// Makes the socket object for a connection (the "socket class" of Open and Listen).
using SocketFactory = std::function<std::unique_ptr<TcpSocket>(SocketComponent& owner)>;

// What a readiness notification announces.
enum class Readiness : std::uint8_t { Read, Write, Connect, Close, Accept };

// The state shared by all components on one loop: the loop, the resolver, the ticker and
// time-out chain, and the sockets still closing gracefully. Outlives its components.
class SocketLayer {
 public:
  SocketLayer(EventLoop& loop, Resolver& resolver, std::int64_t tick_ms = 1000);
  ~SocketLayer();
  SocketLayer(const SocketLayer&) = delete;
  SocketLayer& operator=(const SocketLayer&) = delete;

  EventLoop& Loop() const { return loop_; }
  Resolver& Lookups() const { return resolver_; }
  int ComponentCount() const { return components_; }
  int TimeOutCount() const { return chain_count_; }
  // Set when the program begins to close: socket events are no longer delivered.
  bool ApplicationClosing() const { return closing_; }
  void SetApplicationClosing(bool closing) { closing_ = closing; }
  // Sockets whose close is still sending the last bytes or awaiting the peer's FIN.
  std::size_t LingeringCount() const { return lingering_.size(); }
  // Longest a graceful close may take before the descriptor is closed anyway.
  void SetLingerLimitMs(std::int64_t ms) { linger_limit_ms_ = ms; }

 private:
  friend class SocketComponent;
  friend class TcpSocket;
  struct Lingering;

  void Link(SocketComponent& c);
  void Unlink(SocketComponent& c);
  void Tick();
  // Takes over a connected descriptor: sends `pending`, then FIN, then waits for the
  // peer's FIN (discarding input) so that close never turns into a reset.
  void CloseGracefully(int fd, const char* pending, std::size_t size);
  void LingerReady(std::uint64_t key, unsigned ready);
  void FinishLinger(std::uint64_t key);

  EventLoop& loop_;
  Resolver& resolver_;
  std::int64_t tick_ms_;
  EventLoop::TimerId ticker_ = 0;
  SocketComponent* head_ = nullptr;
  int chain_count_ = 0;
  int components_ = 0;
  bool closing_ = false;
  std::int64_t linger_limit_ms_ = 10000;
  std::uint64_t next_linger_ = 1;
  std::vector<std::unique_ptr<Lingering>> lingering_;
  std::vector<std::pair<SocketComponent*, Liveness::Token>> expired_;  // reused by Tick
};

// One operating-system socket. Owned by a component; events go through the owner.
class TcpSocket {
 public:
  explicit TcpSocket(SocketComponent& owner);
  virtual ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Starts an outgoing connection; the outcome arrives as the owner's OnConnect. A host
  // name is looked up first, asynchronously; a failed lookup reaches OnConnect too.
  void Connect(const std::string& host, SocketEventMask options, std::uint16_t port, const std::string& service,
               const std::string& address);
  void Listen(const std::string& host, std::uint16_t port, const std::string& service, const std::string& address,
              int backlog);
  // Offers remaining input to the owner's OnRead, then closes gracefully; output still
  // buffered is sent first. Harmless without a socket.
  virtual void Close();

  // Takes up to `length` bytes: sends what the system accepts now and keeps the rest in
  // the output buffer. Returns the count taken; less than `length` (0 included) means
  // the buffer is full and OnWrite follows when it has drained. 0 when not connected.
  std::size_t Send(const void* buffer, std::size_t length);
  std::size_t SendString(std::string_view s);
  // Bytes read, 0 when nothing is waiting or this pass's slice is used up. Re-arms OnRead.
  std::size_t Receive(void* buffer, std::size_t size);
  static constexpr std::size_t kReadSliceBytes = 64 * 1024;
  static constexpr std::int64_t kReadSliceMs = 4;
  // Other bounds for the slice (tests).
  void SetReadSlice(std::size_t bytes, std::int64_t ms) {
    slice_limit_ = bytes > 0 ? bytes : 1;
    slice_ms_ = ms;
  }
  std::string ReceiveString();  // up to 255 bytes
  std::size_t BytesAvailable();

  Ipv4 LocalAddress() const;
  std::string LocalAddressText() const;
  std::uint16_t LocalPort() const;
  std::string PeerAddressText() const;  // "?" unless connected
  Ipv4 PeerAddress() const;
  std::uint16_t PeerPort() const;

  int LastError() const { return last_error_; }
  // The message of the last failure reported through an event ("Error 10061
  // (Connection refused) connecting"); empty after success.
  const std::string& LastErrorText() const { return last_error_text_; }
  int Handle() const { return fd_; }
  bool Connected() const { return connected_; }
  std::size_t LastSent() const { return last_sent_; }
  bool Linger() const { return linger_; }
  void SetLinger(bool linger) { linger_ = linger; }
  std::size_t PendingOutput() const { return out_.size() - out_head_; }
  void SetSendBufferLimit(std::size_t bytes) { out_limit_ = bytes; }
  SocketComponent& Owner() const { return owner_; }

  // When `result` is negative: LastError from errno; returns quietly when it is
  // `tolerated`, raises otherwise. On success LastError becomes 0.
  void CheckError(long result, int tolerated, int context);

 protected:
  // Close is always graceful: a zero linger time (a reset on close) is never set.
  virtual void ApplyLinger() {}

 private:
  friend class SocketComponent;
  friend class ClientSocket;
  friend class ServerSocket;

  void StartConnect(Ipv4 address, std::uint16_t port);
  void ConnectOutcome(int error);
  void AdoptAccepted(int fd, SocketEventMask options);
  void OnReady(unsigned ready);
  void Flush();
  void UpdateEvents();
  void ReleaseDescriptor();  // closes the descriptor without events
  void FailSend(int error);
  void NoteEvent(Readiness event, int error);
  std::uint16_t PortFor(const std::string& service, std::uint16_t port) const;
  void ResolveAddress(const std::string& address, Ipv4& out) const;

  SocketComponent& owner_;
  Liveness alive_;
  int fd_ = -1;
  EventLoop::WatchId watch_ = 0;
  SocketEventMask options_ = kReadAndWrite;
  bool connected_ = false;
  bool connecting_ = false;
  bool listening_ = false;
  bool read_armed_ = false;
  bool closing_ = false;
  bool write_blocked_ = false;
  bool linger_ = true;
  int last_error_ = 0;
  std::string last_error_text_;
  std::size_t last_sent_ = 0;
  std::vector<char> out_;
  std::size_t out_head_ = 0;
  std::size_t out_limit_ = 64 * 1024;
  // The read slice of the current loop pass.
  bool slice_open_ = false;
  std::size_t slice_bytes_ = 0;
  std::int64_t slice_start_ms_ = 0;
  std::size_t slice_limit_ = kReadSliceBytes;
  std::int64_t slice_ms_ = kReadSliceMs;
};

// The base of both components: addressing, events, lookups, time-outs, the deferred queue.
class SocketComponent {
 public:
  explicit SocketComponent(SocketLayer& layer);
  virtual ~SocketComponent();
  SocketComponent(const SocketComponent&) = delete;
  SocketComponent& operator=(const SocketComponent&) = delete;

  const std::string& Address() const { return address_; }
  void SetAddress(std::string address);  // clears Host
  const std::string& Host() const { return host_; }
  void SetHost(std::string host);  // clears Address
  std::uint16_t Port() const { return port_; }
  void SetPort(std::uint16_t port);  // also sets Service from the service database
  const std::string& Service() const { return service_; }
  void SetService(std::string service);  // also sets Port (0 when unknown)
  int TimeOut() const { return timeout_; }
  void SetTimeOut(int seconds) { timeout_ = seconds < 0 ? 0 : seconds; }
  bool TimedOut() const { return timed_out_; }
  bool Cancelled() const { return cancelled_; }
  // Setting it ends the component's lookups in flight with error 10053.
  void SetCancelled(bool cancelled);

  ProgressHandler OnInfo;
  SocketHandler OnDisconnect;
  SocketHandler OnRead;
  SocketHandler OnWrite;
  TimeOutHandler OnTimeOut;
  SocketErrorHandler OnError;

  // Lookups: the callback runs on a later loop pass, only while the component lives.
  // `message` is the full error text when `error` is not 0.
  struct LookupResult {
    int error = 0;
    std::string message;
    Ipv4 address = 0;
    std::string name;
  };
  using LookupCallback = std::function<void(const LookupResult&)>;
  void ResolveHost(std::string name, LookupCallback done);
  void ReverseLookup(std::string_view dotted, LookupCallback done);
  void PeerHostName(const TcpSocket& socket, LookupCallback done);
  // The first address of this machine's name; "0.0.0.0" (address 0) when not found.
  void LocalHostAddress(LookupCallback done);
  std::uint16_t ServiceToPort(std::string_view name) const;
  std::string PortToService(std::uint16_t port) const;
  std::string LocalHostName() const;
  bool LookupInFlight() const { return !lookups_.empty(); }
  std::size_t DeferredCount() const { return deferred_.size(); }

  void StartTimeOut();
  void StopTimeOut();
  bool TimeOutRunning() const { return in_chain_; }

  SocketLayer& Layer() const { return layer_; }

 protected:
  virtual void SocketReleased(TcpSocket& socket);
  virtual void HandleSocketEvent(TcpSocket& socket, Readiness event, int error) = 0;
  virtual void DoDisconnect(TcpSocket& socket) = 0;
  // The socket passed to OnTimeOut.
  virtual TcpSocket* MainSocket() = 0;
  void DoInfo(TcpSocket* socket, SocketProgress code);
  void DoRead(TcpSocket& socket);
  void DoWrite(TcpSocket& socket);
  virtual void DoTimeOut(TcpSocket* socket);
  void DiscardDeferred() { deferred_.clear(); }
  Liveness::Token Alive() const { return alive_.token(); }
  // A readiness notification from one of this component's sockets: handled now, or
  // queued while a lookup is in flight or earlier events wait.
  void Notify(TcpSocket& socket, Readiness event, int error);
  // Hands the socket to SocketReleased on a later pass, if both still exist then.
  void PostReleased(TcpSocket& socket);
  // Reports an SocketError raised by a handler or an asynchronous step.
  void ReportError(TcpSocket* socket, const std::string& message);

 private:
  friend class SocketLayer;
  friend class TcpSocket;

  struct Deferred {
    Liveness::Token socket_alive;
    TcpSocket* socket;
    Readiness event;
    int error;
  };
  struct Lookup {
    std::uint64_t key;
    Resolver::RequestId request;
    int context;
    LookupCallback done;
  };

  void Dispatch(TcpSocket& socket, Readiness event, int error, bool replayed);
  void ScheduleDrain();
  void DrainOne();
  std::uint64_t BeginLookup(int context, LookupCallback done);
  void FinishLookup(std::uint64_t key, int error, Ipv4 address, std::string name);
  void FailLookups(int error);
  void PostResult(LookupCallback done, LookupResult result);
  void SetResolvedAddress(std::string dotted) { address_ = std::move(dotted); }

  SocketLayer& layer_;
  Liveness alive_;
  std::string address_ = "0.0.0.0";
  std::string host_;
  std::uint16_t port_ = 0;
  std::string service_;
  int timeout_ = 0;
  bool timed_out_ = false;
  bool cancelled_ = false;
  // Time-out chain.
  SocketComponent* prev_ = nullptr;
  SocketComponent* next_ = nullptr;
  int countdown_ = 0;
  bool in_chain_ = false;
  std::vector<Lookup> lookups_;
  std::uint64_t next_lookup_ = 1;
  std::deque<Deferred> deferred_;
  bool drain_posted_ = false;
};

// One outgoing connection.
class ClientSocket : public SocketComponent {
 public:
  explicit ClientSocket(SocketLayer& layer);
  ~ClientSocket() override;

  SocketEventMask Options() const { return options_; }
  void SetOptions(SocketEventMask options) { options_ = options; }
  SocketHandler OnConnect;  // success or failure: read Socket.LastError() (0 = connected)

  // Replaces the socket object and connects it. Raises "Socket Already opened" while
  // connected, and whatever Connect raises at once.
  void Open(const SocketFactory& factory = {});
  // Raises "Socket not open" without a socket object.
  void Close();
  bool Connected() const { return socket_ && socket_->Connected(); }
  TcpSocket* Socket() const { return socket_.get(); }

 protected:
  void HandleSocketEvent(TcpSocket& socket, Readiness event, int error) override;
  void DoDisconnect(TcpSocket& socket) override;
  virtual void DoConnect(TcpSocket& socket);
  TcpSocket* MainSocket() override { return socket_.get(); }

 private:
  SocketEventMask options_ = kReadAndWrite;
  std::unique_ptr<TcpSocket> socket_;
};

// The accepted connections of a server component, in order of acceptance.
class AcceptedConnections {
 public:
  std::size_t Count() const { return items_.size(); }
  TcpSocket& operator[](std::size_t i) const { return *items_[i]; }
  bool Contains(const TcpSocket& s) const;

 private:
  friend class ServerSocket;
  std::vector<std::unique_ptr<TcpSocket>> items_;
};

// One listening socket and its accepted connections.
class ServerSocket : public SocketComponent {
 public:
  explicit ServerSocket(SocketLayer& layer);
  ~ServerSocket() override;

  int MaxConnections() const { return max_connections_; }
  void SetMaxConnections(int n) { max_connections_ = n; }
  SocketEventMask ClientOptions() const { return client_options_; }
  void SetClientOptions(SocketEventMask options) { client_options_ = options; }
  SocketHandler OnAccept;

  void Listen(int backlog = 5, SocketFactory factory = {});
  void Close();     // the listening socket only
  void CloseAll();  // every connection, then the listening socket
  const AcceptedConnections& Connections() const { return connections_; }
  std::size_t ConnectionCount() const { return connections_.Count(); }
  TcpSocket& ListeningSocket() const { return *listener_; }

 protected:
  void HandleSocketEvent(TcpSocket& socket, Readiness event, int error) override;
  void DoDisconnect(TcpSocket& socket) override;
  void SocketReleased(TcpSocket& socket) override;
  virtual void DoAccept(TcpSocket& listener);
  TcpSocket* MainSocket() override { return listener_.get(); }

 private:
  void ArmListener();

  int max_connections_ = 16;
  SocketEventMask client_options_ = kReadAndWrite;
  std::unique_ptr<TcpSocket> listener_;
  SocketFactory factory_;
  AcceptedConnections connections_;
};

}  // namespace torva::net
