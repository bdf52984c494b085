/*
 * Client and server components built on TSockCtrl that turn TZelqSocket readiness events into user
 * callbacks. TZELQClientSocket holds at most one socket and replaces it on each Open.
 * TZELQServerSocket holds a listening socket and a TSocketList of accepted sockets limited by
 * max_connections_. HandleSocketEvent drops events from sockets it does not hold, records the
 * event on the socket, then routes it to the read, write, connect or disconnect step. Before a
 * callback, each socket's alive_ is copied into a std::weak_ptr<char>, and expired() is checked
 * afterwards, since handlers may destroy the socket or component.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "net/zelq_socket.h"

namespace torva::net {

namespace {

// With no factory set, a plain TZelqSocket is made for this owner.
std::unique_ptr<TZelqSocket> Make(const SocketFactory& factory, TSockCtrl& owner) {
  return factory ? factory(owner) : std::make_unique<TZelqSocket>(owner);
}

}  // namespace

// --- client ----------------------------------------------------------------------------

TZELQClientSocket::TZELQClientSocket(SocketLayer& layer) : TSockCtrl(layer) {}
TZELQClientSocket::~TZELQClientSocket() = default;

void TZELQClientSocket::Open(const SocketFactory& factory) {
  // Open throws only when the current socket is connected. Any other old socket is destroyed
  // before the new one connects.
  if (socket_ && socket_->Connected()) throw ESockError(std::string(SockErrorText(kCtxAlreadyOpened)));
  socket_.reset();
  socket_ = Make(factory, *this);
  socket_->Connect(Host(), options_, Port(), Service(), Address());
}

void TZELQClientSocket::Close() {
  DiscardDeferred();
  if (!socket_) throw ESockError(std::string(SockErrorText(kCtxNotOpen)));
  StopTimeOut();
  socket_->Close();
}

void TZELQClientSocket::HandleSocketEvent(TZelqSocket& socket, SockEvent event, int error) {
  // A stale socket, for example one left from before a re-Open, has its events ignored.
  if (&socket != socket_.get()) return;
  socket.NoteEvent(event, error);
  switch (event) {
    case SockEvent::Read: return DoRead(socket);
    case SockEvent::Write: return DoWrite(socket);
    case SockEvent::Connect: return DoConnect(socket);
    case SockEvent::Close: return DoDisconnect(socket);
    case SockEvent::Accept: return;
  }
}

void TZELQClientSocket::DoConnect(TZelqSocket& socket) {
  StopTimeOut();
  const int error = socket.last_error_;
  // expired() after DoInfo means the handler destroyed the socket, so OnConnect is not called.
  const std::weak_ptr<char> alive = socket.alive_;
  if (error == 0) {
    socket.connected_ = true;
    socket.read_armed_ = true;
    socket.UpdateEvents();
    DoInfo(&socket, siConnected);
    if (alive.expired()) return;
  }
  if (OnConnect) OnConnect(*this, socket);
  // Write readiness is posted only after a successful connect, and only when csoWrite is set in
  // the socket's options.
  if (error != 0 || !(socket.options_ & csoWrite)) return;
  // Write readiness follows a connect once, as its own event.
  Layer().Loop().Post([this, weak = alive] {
    // socket_ is re-checked because Close or Open may run before this pass.
    if (!weak.expired() && socket_.get() && socket_->connected_) Notify(*socket_, SockEvent::Write, 0);
  });
}

void TZELQClientSocket::DoDisconnect(TZelqSocket& socket) {
  // The time-out is stopped only for a connected socket, while OnDisconnect runs either way.
  if (socket.Connected()) StopTimeOut();
  if (OnDisconnect) OnDisconnect(*this, socket);
}

// --- server ----------------------------------------------------------------------------

bool TSocketList::Contains(const TZelqSocket& s) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == &s; });
}

TZELQServerSocket::TZELQServerSocket(SocketLayer& layer)
    : TSockCtrl(layer), listener_(std::make_unique<TZelqSocket>(*this)) {}

TZELQServerSocket::~TZELQServerSocket() = default;

void TZELQServerSocket::Listen(int backlog, SocketFactory factory) {
  factory_ = std::move(factory);
  listener_->Listen(Host(), Port(), Service(), Address(), backlog);
}

void TZELQServerSocket::Close() {
  DiscardDeferred();
  StopTimeOut();
  listener_->Close();
}

void TZELQServerSocket::CloseAll() {
  DiscardDeferred();
  const auto alive = Alive();
  // Handlers run during each close may change the list: walk a snapshot of live tokens.
  std::vector<std::pair<TZelqSocket*, std::weak_ptr<char>>> open;
  open.reserve(connections_.Count());
  // Tokens are copied up front, and a connection closed by an earlier handler is skipped because
  // its token has expired.
  for (const auto& c : connections_.items_) open.emplace_back(c.get(), c->alive_);
  for (auto& [s, token] : open) {
    // A handler that destroys the server ends the walk.
    if (alive.expired()) return;
    if (!token.expired()) s->Close();
  }
  if (alive.expired()) return;
  listener_->Close();
  StopTimeOut();
}

void TZELQServerSocket::ArmListener() {
  TZelqSocket& l = *listener_;
  // With max_connections_ at 3 and three connections, read interest stays off. A negative limit
  // counts as 0.
  if (l.listening_ && l.watch_ && connections_.Count() < static_cast<std::size_t>(std::max(max_connections_, 0)))
    Layer().Loop().SetEvents(l.watch_, kIoRead);
}

void TZELQServerSocket::HandleSocketEvent(TZelqSocket& socket, SockEvent event, int error) {
  if (&socket == listener_.get()) {
    if (event == SockEvent::Accept) DoAccept(socket);
    return;
  }
  // Events for a socket missing from the list produce siError with no socket.
  if (!connections_.Contains(socket)) return DoInfo(nullptr, siError);
  socket.NoteEvent(event, error);
  switch (event) {
    case SockEvent::Read: return DoRead(socket);
    case SockEvent::Write: return DoWrite(socket);
    case SockEvent::Close: return DoDisconnect(socket);
    case SockEvent::Connect:
    case SockEvent::Accept: return;
  }
}

void TZELQServerSocket::DoAccept(TZelqSocket& listener) {
  // At the limit the pending connection stays queued in the system, unwatched, until a
  // connection is released.
  if (connections_.Count() >= static_cast<std::size_t>(std::max(max_connections_, 0))) return;
  const int fd = ::accept4(listener.fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // Nothing made, nothing holds a slot.
    listener.last_error_ = SockErrorFromErrno(errno);
    return ArmListener();
  }
  auto socket = Make(factory_, *this);
  TZelqSocket& s = *socket;
  // AdoptAccepted receives client_options_, which also decides whether a write notice is posted
  // below.
  s.AdoptAccepted(fd, client_options_);
  // Listing the socket first lets its events pass the Contains check.
  connections_.items_.push_back(std::move(socket));
  ArmListener();
  const std::weak_ptr<char> alive = s.alive_;
  DoInfo(&s, siAccepted);
  // If the siAccepted handler destroyed the socket, OnAccept is skipped.
  if (alive.expired()) return;
  if (OnAccept) OnAccept(*this, s);
  if (alive.expired() || !(client_options_ & csoWrite)) return;
  Layer().Loop().Post([this, alive, p = &s] {
    if (!alive.expired() && p->connected_) Notify(*p, SockEvent::Write, 0);
  });
}

void TZELQServerSocket::DoDisconnect(TZelqSocket& socket) {
  // Only a connected socket is handled here.
  if (!socket.Connected()) return;
  StopTimeOut();
  const std::weak_ptr<char> alive = socket.alive_;
  if (OnDisconnect) OnDisconnect(*this, socket);
  // The release runs on a later pass, after this event has unwound, and is skipped if OnDisconnect
  // destroyed the socket.
  if (!alive.expired()) PostReleased(socket);
}

void TZELQServerSocket::SocketReleased(TZelqSocket& socket) {
  // Found by object; a second release of the same connection finds nothing.
  auto& items = connections_.items_;
  auto it = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.get() == &socket; });
  // A release for a socket that is not listed does nothing.
  if (it == items.end()) return;
  auto gone = std::move(*it);
  items.erase(it);
  gone.reset();
  ArmListener();
}

}  // namespace torva::net
