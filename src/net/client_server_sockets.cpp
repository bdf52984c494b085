/*
 * Client and server socket components that take readiness events from their TcpSocket objects and
 * turn them into user callbacks. A client holds at most one socket and makes a new one on each
 * Open. A server holds a listening socket and an AcceptedConnections list of accepted sockets,
 * capped by max_connections_. HandleSocketEvent ignores sockets the component does not hold,
 * records the event on the socket and routes it to the read, write, connect or disconnect step.
 * Liveness tokens are taken before each callback and tested after it, because a handler may
 * destroy the socket or the component.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "net/sockets.h"

namespace torva::net {

namespace {

// A null factory means a plain TcpSocket. Otherwise the factory may supply a derived socket bound
// to the same owner.
std::unique_ptr<TcpSocket> Make(const SocketFactory& factory, SocketComponent& owner) {
  return factory ? factory(owner) : std::make_unique<TcpSocket>(owner);
}

}  // namespace

// --- client ----------------------------------------------------------------------------

ClientSocket::ClientSocket(SocketLayer& layer) : SocketComponent(layer) {}
ClientSocket::~ClientSocket() = default;

void ClientSocket::Open(const SocketFactory& factory) {
  // Only a connected socket makes Open throw. A closed or failed socket is dropped and replaced.
  if (socket_ && socket_->Connected()) throw SocketError(std::string(SockErrorText(kCtxAlreadyOpened)));
  socket_.reset();
  socket_ = Make(factory, *this);
  socket_->Connect(Host(), options_, Port(), Service(), Address());
}

void ClientSocket::Close() {
  DiscardDeferred();
  if (!socket_) throw SocketError(std::string(SockErrorText(kCtxNotOpen)));
  StopTimeOut();
  socket_->Close();
}

void ClientSocket::HandleSocketEvent(TcpSocket& socket, Readiness event, int error) {
  // Events from a socket this client no longer holds, such as one replaced by Open, are dropped.
  if (&socket != socket_.get()) return;
  socket.NoteEvent(event, error);
  switch (event) {
    case Readiness::Read: return DoRead(socket);
    case Readiness::Write: return DoWrite(socket);
    case Readiness::Connect: return DoConnect(socket);
    case Readiness::Close: return DoDisconnect(socket);
    case Readiness::Accept: return;
  }
}

void ClientSocket::DoConnect(TcpSocket& socket) {
  StopTimeOut();
  const int error = socket.last_error_;
  const Liveness::Token alive = socket.alive_.token();
  if (error == 0) {
    socket.connected_ = true;
    socket.read_armed_ = true;
    socket.UpdateEvents();
    DoInfo(&socket, SocketProgress::kConnected);
    // The DoInfo handler may have destroyed the socket, and OnConnect is then skipped.
    if (!alive.alive()) return;
  }
  // OnConnect runs for a failed connect as well, with the error held in the socket's last_error_.
  if (OnConnect) OnConnect(*this, socket);
  if (error != 0 || !(socket.options_ & kNotifyWrite)) return;
  // Write readiness follows a connect once, as its own event.
  Layer().Loop().Post([this, weak = alive] {
    // socket_ is checked again because a Close or a new Open may run between the post and this
    // pass.
    if (weak.alive() && socket_.get() && socket_->connected_) Notify(*socket_, Readiness::Write, 0);
  });
}

void ClientSocket::DoDisconnect(TcpSocket& socket) {
  // The time-out is stopped only for a connected socket, but OnDisconnect runs in every case.
  if (socket.Connected()) StopTimeOut();
  if (OnDisconnect) OnDisconnect(*this, socket);
}

// --- server ----------------------------------------------------------------------------

bool AcceptedConnections::Contains(const TcpSocket& s) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == &s; });
}

ServerSocket::ServerSocket(SocketLayer& layer)
    : SocketComponent(layer), listener_(std::make_unique<TcpSocket>(*this)) {}

ServerSocket::~ServerSocket() = default;

void ServerSocket::Listen(int backlog, SocketFactory factory) {
  factory_ = std::move(factory);
  listener_->Listen(Host(), Port(), Service(), Address(), backlog);
}

void ServerSocket::Close() {
  DiscardDeferred();
  StopTimeOut();
  listener_->Close();
}

void ServerSocket::CloseAll() {
  DiscardDeferred();
  const auto alive = Alive();
  // Handlers run during each close may change the list: walk a snapshot of live tokens.
  std::vector<std::pair<TcpSocket*, Liveness::Token>> open;
  open.reserve(connections_.Count());
  for (const auto& c : connections_.items_) open.emplace_back(c.get(), c->alive_.token());
  for (auto& [s, token] : open) {
    if (!alive.alive()) return;
    if (token.alive()) s->Close();
  }
  if (!alive.alive()) return;
  listener_->Close();
  StopTimeOut();
}

void ServerSocket::ArmListener() {
  TcpSocket& l = *listener_;
  // Read interest comes back only while the listener is listening, has a watch and is under the
  // limit. A negative max_connections_ counts as 0, so nothing is accepted.
  if (l.listening_ && l.watch_ && connections_.Count() < static_cast<std::size_t>(std::max(max_connections_, 0)))
    Layer().Loop().SetEvents(l.watch_, kIoRead);
}

void ServerSocket::HandleSocketEvent(TcpSocket& socket, Readiness event, int error) {
  if (&socket == listener_.get()) {
    if (event == Readiness::Accept) DoAccept(socket);
    return;
  }
  // An event for a connection that is no longer listed is reported as an error with no socket.
  if (!connections_.Contains(socket)) return DoInfo(nullptr, SocketProgress::kError);
  socket.NoteEvent(event, error);
  switch (event) {
    case Readiness::Read: return DoRead(socket);
    case Readiness::Write: return DoWrite(socket);
    case Readiness::Close: return DoDisconnect(socket);
    case Readiness::Connect:
    case Readiness::Accept: return;
  }
}

void ServerSocket::DoAccept(TcpSocket& listener) {
  // At the limit the pending connection stays queued in the system, unwatched, until a
  // connection is released.
  if (connections_.Count() >= static_cast<std::size_t>(std::max(max_connections_, 0))) return;
  // Nonblocking and close-on-exec are set in the accept call itself.
  const int fd = ::accept4(listener.fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // Nothing made, nothing holds a slot.
    listener.last_error_ = SockErrorFromErrno(errno);
    return ArmListener();
  }
  auto socket = Make(factory_, *this);
  TcpSocket& s = *socket;
  s.AdoptAccepted(fd, client_options_);
  // The connection is listed before any callback runs, so HandleSocketEvent accepts its events.
  connections_.items_.push_back(std::move(socket));
  ArmListener();
  const Liveness::Token alive = s.alive_.token();
  DoInfo(&s, SocketProgress::kAccepted);
  // If the DoInfo handler destroyed the socket, OnAccept is skipped.
  if (!alive.alive()) return;
  if (OnAccept) OnAccept(*this, s);
  if (!alive.alive() || !(client_options_ & kNotifyWrite)) return;
  Layer().Loop().Post([this, alive, p = &s] {
    if (alive.alive() && p->connected_) Notify(*p, Readiness::Write, 0);
  });
}

void ServerSocket::DoDisconnect(TcpSocket& socket) {
  if (!socket.Connected()) return;
  StopTimeOut();
  const Liveness::Token alive = socket.alive_.token();
  if (OnDisconnect) OnDisconnect(*this, socket);
  // The release is posted rather than done here, because the caller is still inside this socket's
  // event. It is skipped when OnDisconnect destroyed the socket.
  if (alive.alive()) PostReleased(socket);
}

void ServerSocket::SocketReleased(TcpSocket& socket) {
  // Found by object; a second release of the same connection finds nothing.
  auto& items = connections_.items_;
  auto it = std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.get() == &socket; });
  if (it == items.end()) return;
  auto gone = std::move(*it);
  items.erase(it);
  // The socket is erased from the list before it is destroyed, then the freed slot can re-arm the
  // listener.
  gone.reset();
  ArmListener();
}

}  // namespace torva::net
