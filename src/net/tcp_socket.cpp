/*
 * Wraps one non-blocking IPv4 TCP descriptor for a SocketComponent owner, carrying out connect,
 * listen, accept, send, receive and close through the owner's event loop. Readiness from the
 * loop's watch arrives in OnReady, which turns it into a single Connect, Accept, Read, Write or
 * Close notification to the owner. Reads are announced once and armed again only by Receive.
 * Output the kernel refuses is queued in out_ (starting at out_head_) up to out_limit_, and Flush
 * drains it on write readiness. Owner callbacks may destroy or reset the socket, so methods take
 * an alive_ token before calling out and check it afterwards.
 */
#include "net/sockets.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/address.h"

namespace torva::net {

namespace {

// Errors a non-blocking connect may report at once on loopback although they are the
// outcome of the attempt; they are reported through OnConnect like a later failure.
bool IsConnectOutcome(int err) {
  return err == ECONNREFUSED || err == ETIMEDOUT || err == EHOSTUNREACH || err == ENETUNREACH || err == ECONNRESET;
}

// Reads the pending error of a finished non-blocking connect, 0 on success. If getsockopt itself
// fails, its errno is returned instead.
int SocketErrorOf(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  return err;
}

}  // namespace

TcpSocket::TcpSocket(SocketComponent& owner) : owner_(owner) {}

TcpSocket::~TcpSocket() {
  // No events from here on: the owner may be half destroyed.
  if (fd_ < 0) return;
  // A connected socket hands its descriptor and unsent output to the layer's CloseGracefully
  // instead of closing outright. fd_ is set to -1 first so nothing here closes it again.
  owner_.layer_.loop_.Unwatch(watch_);
  watch_ = 0;
  if (connected_) {
    const int fd = fd_;
    fd_ = -1;
    owner_.layer_.CloseGracefully(fd, out_.data() + out_head_, PendingOutput());
  } else {
    ReleaseDescriptor();
  }
}

// A non-negative result clears last_error_. A failure is recorded in last_error_ and thrown with
// `context`, unless its mapped code equals `tolerated`.
void TcpSocket::CheckError(long result, int tolerated, int context) {
  if (result >= 0) {
    last_error_ = 0;
    return;
  }
  last_error_ = SockErrorFromErrno(errno);
  if (last_error_ == tolerated) return;
  throw SocketError(last_error_, context);
}

// Returns the object to its unopened state. Each step checks what is still held, so calling it
// again does nothing harmful.
void TcpSocket::ReleaseDescriptor() {
  if (watch_) owner_.layer_.loop_.Unwatch(watch_);
  watch_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connected_ = connecting_ = listening_ = read_armed_ = write_blocked_ = false;
  out_.clear();
  out_head_ = 0;
}

// An empty service keeps `port`. A named service must map to a nonzero port through the owner,
// otherwise kErrNoData is thrown.
std::uint16_t TcpSocket::PortFor(const std::string& service, std::uint16_t port) const {
  if (service.empty()) return port;
  const std::uint16_t p = owner_.ServiceToPort(service);
  if (p == 0) throw SocketError(kErrNoData, kCtxGetServByName);
  return p;
}

// Only dotted numeric text is accepted here. Host names go through the owner's ResolveHost in
// Connect and Listen.
void TcpSocket::ResolveAddress(const std::string& address, Ipv4& out) const {
  if (address.empty()) throw SocketError(std::string(SockErrorText(kCtxNoAddress)));
  if (!ParseDotted(address, out)) throw SocketError(10022, kCtxConnecting);
}

// --- connect ---------------------------------------------------------------------------

void TcpSocket::Connect(const std::string& host, SocketEventMask options, std::uint16_t port,
                        const std::string& service, const std::string& address) {
  // A connected socket must be closed first. Any other earlier state, such as a failed attempt, is
  // released.
  if (connected_) throw SocketError(10056, kCtxNone);
  ReleaseDescriptor();  // a socket left over from a failed attempt is not leaked
  last_error_ = 0;
  last_error_text_.clear();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  CheckError(fd_, 0, kCtxCreating);
  options_ = options;
  const auto alive = alive_.token();
  // DoInfo calls into the owner, which may close or destroy this socket. Hence both checks
  // afterwards.
  owner_.DoInfo(this, SocketProgress::kLookUp);
  if (!alive.alive() || fd_ < 0) return;

  // With no host, the literal address is connected at once. A failure releases the descriptor, if
  // the socket still exists, and is thrown to the caller.
  if (host.empty()) {
    Ipv4 ip = 0;
    try {
      ResolveAddress(address, ip);
      StartConnect(ip, PortFor(service, port));
    } catch (...) {
      if (alive.alive()) ReleaseDescriptor();
      throw;
    }
    return;
  }
  // The lookup's outcome, good or bad, reaches the caller through OnConnect.
  connecting_ = true;
  owner_.ResolveHost(host, [this, alive, port, service](const SocketComponent::LookupResult& r) {
    if (!alive.alive() || !connecting_) return;  // closed or replaced meanwhile
    if (r.error) {
      last_error_text_ = r.message;
      return ConnectOutcome(r.error);
    }
    owner_.SetResolvedAddress(DottedText(r.address));
    try {
      StartConnect(r.address, PortFor(service, port));
    } catch (const SocketError& e) {
      if (!alive.alive()) return;
      last_error_text_ = e.what();
      // The exception may carry no code, so a fixed fallback code is reported in that case.
      ConnectOutcome(e.Error() ? e.Error() : 10022);
    }
  });
}

void TcpSocket::StartConnect(Ipv4 address, std::uint16_t port) {
  ApplyLinger();
  owner_.cancelled_ = false;
  const auto alive = alive_.token();
  connecting_ = true;
  // Write readiness signals that the connect finished, whether it succeeded or failed. OnReady
  // reads the result from SO_ERROR.
  watch_ = owner_.layer_.loop_.Watch(fd_, kIoWrite, [this](unsigned ready) { OnReady(ready); });
  // The countdown covers the whole attempt, until it completes or fails.
  owner_.StartTimeOut();
  owner_.DoInfo(this, SocketProgress::kConnecting);
  // DoInfo may have closed the socket or started another attempt.
  if (!alive.alive() || !connecting_) return;
  const sockaddr_in sa = MakeSockAddr(address, port);
  // Even an immediate success goes through ConnectOutcome, so the owner hears of it on a later
  // pass and never from inside Connect.
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return ConnectOutcome(0);
  const int err = errno;
  // For EINPROGRESS or EINTR the connect carries on in the background, and its result arrives as
  // write readiness.
  if (err == EINPROGRESS || err == EINTR) return;
  if (IsConnectOutcome(err)) return ConnectOutcome(SockErrorFromErrno(err));
  // Any other error is a set-up failure. It is thrown directly after releasing the descriptor and
  // stopping the timer.
  ReleaseDescriptor();
  owner_.StopTimeOut();
  last_error_ = SockErrorFromErrno(err);
  throw SocketError(last_error_, kCtxConnecting);
}

// Delivered on a later pass, as the platform would.
void TcpSocket::ConnectOutcome(int error) {
  // Events are switched off so OnReady cannot report the same connect a second time. The posted
  // notification carries a fresh token, so it is dropped if the socket is gone first.
  connecting_ = false;
  if (watch_) owner_.layer_.loop_.SetEvents(watch_, 0);
  owner_.layer_.loop_.Post([this, alive = alive_.token(), error] {
    if (alive.alive()) owner_.Notify(*this, Readiness::Connect, error);
  });
}

// --- listen and accept -----------------------------------------------------------------

void TcpSocket::Listen(const std::string& host, std::uint16_t port, const std::string& service,
                       const std::string& address, int backlog) {
  ReleaseDescriptor();
  last_error_ = 0;
  last_error_text_.clear();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  CheckError(fd_, 0, kCtxCreating);
  // Shared by the immediate path and the lookup path. Any failure inside releases the descriptor
  // before rethrowing, so a failed Listen leaves nothing open.
  auto finish = [this, port, service, backlog](Ipv4 ip) {
    try {
      const int one = 1;
      ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      ApplyLinger();
      const sockaddr_in sa = MakeSockAddr(ip, PortFor(service, port));
      CheckError(::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0, kCtxBinding);
      CheckError(::listen(fd_, backlog), 0, kCtxListening);
    } catch (...) {
      ReleaseDescriptor();
      throw;
    }
    // listening_ and the read watch are set only after bind and listen have both succeeded.
    listening_ = true;
    watch_ = owner_.layer_.loop_.Watch(fd_, kIoRead, [this](unsigned ready) { OnReady(ready); });
    owner_.DoInfo(this, SocketProgress::kListening);
  };
  if (host.empty()) {
    Ipv4 ip = 0;
    try {
      ResolveAddress(address, ip);
    } catch (...) {
      ReleaseDescriptor();
      throw;
    }
    return finish(ip);
  }
  owner_.ResolveHost(host, [this, alive = alive_.token(), finish](const SocketComponent::LookupResult& r) {
    // A late answer is ignored if the socket died, was released, or is already listening.
    if (!alive.alive() || fd_ < 0 || listening_) return;
    try {
      // A lookup error is turned into a SocketError so it takes the same path as a bind or listen
      // failure. Nobody is waiting on a throw here, so it is recorded and reported to the owner
      // instead.
      if (r.error) throw SocketError(r.message, r.error);
      owner_.SetResolvedAddress(DottedText(r.address));
      finish(r.address);
    } catch (const SocketError& e) {
      if (!alive.alive()) return;
      ReleaseDescriptor();
      last_error_ = e.Error();
      last_error_text_ = e.what();
      owner_.ReportError(this, e.what());
    }
  });
}

// Takes over a descriptor that was already accepted. Reads are armed at once so the first data is
// announced.
void TcpSocket::AdoptAccepted(int fd, SocketEventMask options) {
  fd_ = fd;
  options_ = options;
  connected_ = true;
  read_armed_ = true;
  watch_ = owner_.layer_.loop_.Watch(fd_, kIoRead, [this](unsigned ready) { OnReady(ready); });
}

// --- readiness -------------------------------------------------------------------------

void TcpSocket::UpdateEvents() {
  // Listening and connecting sockets are skipped. Their events are set by StartConnect, Listen and
  // OnReady.
  if (!watch_ || !connected_) return;
  unsigned events = 0;
  if (read_armed_) events |= kIoRead;
  // Write interest is kept only while output is queued. Otherwise an always-writable socket would
  // wake the loop on every pass.
  if (PendingOutput()) events |= kIoWrite;
  owner_.layer_.loop_.SetEvents(watch_, events);
}

void TcpSocket::OnReady(unsigned ready) {
  EventLoop& loop = owner_.layer_.loop_;
  if (listening_) {
    // Not watched again until the accept has been handled.
    loop.SetEvents(watch_, 0);
    return owner_.Notify(*this, Readiness::Accept, 0);
  }
  if (connecting_) {
    // Connect readiness. SO_ERROR is 0 on success and otherwise holds the reason the attempt
    // failed.
    const int err = SocketErrorOf(fd_);
    connecting_ = false;
    loop.SetEvents(watch_, 0);
    return owner_.Notify(*this, Readiness::Connect, SockErrorFromErrno(err));
  }
  if (!connected_) return;
  const auto alive = alive_.token();
  if (ready & kIoWrite) {
    Flush();
    // Flush may notify Write, and the owner may destroy the socket in response.
    if (!alive.alive()) return;
  }
  if (!(ready & (kIoRead | kIoError)) || !read_armed_) return;
  char probe;
  // Peeking one byte tells data (n > 0) apart from end of stream (n == 0) or an error, without
  // consuming anything the owner will read.
  const ssize_t n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  // A spurious wake leaves reads armed.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  const int err = n < 0 ? SockErrorFromErrno(errno) : 0;
  read_armed_ = false;  // announced once; Receive arms it again
  UpdateEvents();
  if (n > 0) {
    // Read is announced only when kNotifyRead is among the options. Either way, reads stay
    // disarmed until Receive.
    if (options_ & kNotifyRead) owner_.Notify(*this, Readiness::Read, 0);
    return;
  }
  // End of stream or error: everything before it has already been read.
  owner_.Notify(*this, Readiness::Close, err);
}

// Sends from out_head_ until the kernel refuses or the queue is empty. A drained queue is cleared
// so out_head_ starts again at 0. Write is notified only if an earlier Send had to refuse bytes.
void TcpSocket::Flush() {
  std::size_t left = PendingOutput();
  while (left) {
    const ssize_t n = ::send(fd_, out_.data() + out_head_, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      // The peer is gone; its close is announced through the read side.
      last_error_ = SockErrorFromErrno(errno);
      out_.clear();
      out_head_ = 0;
      write_blocked_ = false;
      UpdateEvents();
      return;
    }
    // The head advances instead of erasing. Send compacts the vector later.
    out_head_ += static_cast<std::size_t>(n);
    left -= static_cast<std::size_t>(n);
  }
  if (left == 0) {
    out_.clear();
    out_head_ = 0;
  }
  UpdateEvents();
  if (left == 0 && write_blocked_) {
    write_blocked_ = false;
    owner_.Notify(*this, Readiness::Write, 0);
  }
}

// The error of an event becomes LastError, with a message for failures.
void TcpSocket::NoteEvent(Readiness event, int error) {
  // On a connect failure, a more specific text that is already set is kept, such as one from the
  // lookup or from PortFor.
  last_error_ = error;
  if (event == Readiness::Connect) {
    if (!error)
      last_error_text_.clear();
    else if (last_error_text_.empty())
      last_error_text_ = SockErrorMessage(error, kCtxConnecting);
  } else if (event == Readiness::Close) {
    last_error_text_ = error ? SockErrorMessage(error, kCtxNone) : std::string();
  }
}

// --- data ------------------------------------------------------------------------------

std::size_t TcpSocket::Send(const void* buffer, std::size_t length) {
  owner_.DoInfo(this, SocketProgress::kWriting);
  if (fd_ < 0 || !connected_ || length == 0) return 0;
  const char* data = static_cast<const char*>(buffer);
  std::size_t sent = 0;
  // A direct send is tried only when nothing is queued, otherwise new bytes would overtake queued
  // ones. A hard error closes the socket and throws through FailSend.
  if (PendingOutput() == 0) {
    ssize_t n;
    do n = ::send(fd_, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) FailSend(SockErrorFromErrno(errno));
    sent = n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  last_error_ = 0;
  const std::size_t rest = length - sent;
  if (rest == 0) return length;
  // Keep what the system did not take, as far as the buffer allows.
  if (out_head_ > 0 && out_head_ * 2 >= out_.size()) {
    // Compaction happens only once the consumed prefix is at least half the vector. For example, a
    // head of 600 in 1000 bytes erases 600 and leaves 400 at the front.
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(out_head_));
    out_head_ = 0;
  }
  // With out_limit_ 4096 and 4000 pending, room is 96. Of 200 unsent bytes, 96 are queued, sent +
  // 96 is returned, write_blocked_ is set, and last_error_ becomes kErrWouldBlock.
  const std::size_t room = out_limit_ > PendingOutput() ? out_limit_ - PendingOutput() : 0;
  const std::size_t take = rest < room ? rest : room;
  out_.insert(out_.end(), data + sent, data + sent + take);
  if (take < rest) {
    write_blocked_ = true;
    last_error_ = kErrWouldBlock;
  }
  UpdateEvents();
  return sent + take;
}

void TcpSocket::FailSend(int error) {
  last_error_ = error;
  // Close runs owner callbacks that may overwrite last_error_, so it is set again before throwing.
  Close();
  last_error_ = error;
  throw SocketError(error, kCtxSending);
}

std::size_t TcpSocket::SendString(std::string_view s) {
  last_sent_ = Send(s.data(), s.size());
  return last_sent_;
}

std::size_t TcpSocket::Receive(void* buffer, std::size_t size) {
  owner_.DoInfo(this, SocketProgress::kReading);
  if (fd_ < 0 || !connected_ || size == 0) return 0;
  // Outside Close, reads are rationed per loop pass. A slice opens at the first Receive and closes
  // when the posted task runs. Within it, reading stops once slice_limit_ bytes or slice_ms_ have
  // been used.
  if (!closing_) {
    EventLoop& loop = owner_.layer_.loop_;
    if (!slice_open_) {
      // The slice lasts until the loop has finished this pass.
      slice_open_ = true;
      slice_bytes_ = 0;
      slice_start_ms_ = loop.NowMs();
      loop.Post([this, alive = alive_.token()] {
        if (alive.alive()) slice_open_ = false;
      });
    } else if (slice_bytes_ >= slice_limit_ || loop.NowMs() - slice_start_ms_ >= slice_ms_) {
      // The rest waits for the next pass, whose readiness announces it again.
      last_error_ = kErrWouldBlock;
      read_armed_ = true;
      UpdateEvents();
      return 0;
    }
    // For example, a slice_limit_ of 8192 with 8000 bytes already read caps this call at 192
    // bytes.
    size = std::min(size, slice_limit_ - slice_bytes_);
  }
  ssize_t n;
  do n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    const int error = SockErrorFromErrno(errno);
    last_error_ = error;
    Close();
    last_error_ = error;
    throw SocketError(error, kCtxReceiving);
  }
  // End of stream returns 0 with no error. An empty non-blocking read returns 0 with
  // kErrWouldBlock.
  last_error_ = n < 0 ? kErrWouldBlock : 0;
  if (n > 0) slice_bytes_ += static_cast<std::size_t>(n);
  // While closing, the watch is already gone, so reads are not armed again.
  if (!closing_) {
    read_armed_ = true;
    UpdateEvents();
  }
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string TcpSocket::ReceiveString() {
  char buf[255];
  // Reads at most 255 bytes per call.
  return std::string(buf, Receive(buf, sizeof buf));
}

std::size_t TcpSocket::BytesAvailable() {
  if (fd_ < 0) return 0;
  int count = 0;
  CheckError(::ioctl(fd_, FIONREAD, &count), 0, kCtxBytesAvailable);
  return count > 0 ? static_cast<std::size_t>(count) : 0;  // the full count, not 16 bits
}

// --- close -----------------------------------------------------------------------------

void TcpSocket::Close() {
  // closing_ stops re-entry from the DoRead callbacks below, including a Close that Receive calls
  // on error.
  if (fd_ < 0 || closing_) return;
  closing_ = true;
  const auto alive = alive_.token();
  // The owner may be destroyed inside DoRead independently of this socket, so both lifetimes are
  // checked.
  const auto owner_alive = owner_.Alive();
  if (watch_) owner_.layer_.loop_.Unwatch(watch_);
  watch_ = 0;
  // Offer what is left to the owner; stop when a pass consumes nothing.
  if (connected_) {
    try {
      // Offers data while bytes remain. For example, if 500 bytes are left and the owner reads
      // none, the count stays at 500 and the loop stops. An owner that never reads cannot make it
      // spin.
      for (std::size_t left = BytesAvailable(); left > 0;) {
        owner_.DoRead(*this);
        if (!alive.alive() || !owner_alive.alive()) return;
        if (fd_ < 0) break;
        const std::size_t now = BytesAvailable();
        if (now >= left) break;
        left = now;
      }
    } catch (const SocketError&) {
      // A read error during the drain is not passed on, and closing continues.
      if (!alive.alive() || !owner_alive.alive()) return;
    }
  }
  closing_ = false;
  // A callback during the drain may already have released the descriptor.
  if (fd_ < 0) return;
  const bool was_connected = connected_;
  connected_ = false;
  ApplyLinger();
  if (was_connected) {
    const int fd = fd_;
    fd_ = -1;
    // The layer takes the descriptor and the queued output. With fd_ at -1, ReleaseDescriptor
    // below only resets state and does not close anything.
    owner_.layer_.CloseGracefully(fd, out_.data() + out_head_, PendingOutput());
  }
  ReleaseDescriptor();
  owner_.StopTimeOut();
  last_sent_ = 0;
  owner_.DoInfo(this, SocketProgress::kClosed);
  if (!alive.alive() || !owner_alive.alive()) return;
  // Only reached if both the socket and its owner survived DoInfo.
  owner_.PostReleased(*this);
}

// --- addresses -------------------------------------------------------------------------

namespace {
// Only AF_INET results count. On false, callers give 0, empty text or "?".
bool SockName(int fd, bool peer, sockaddr_in& sa) {
  if (fd < 0) return false;
  socklen_t len = sizeof sa;
  auto* p = reinterpret_cast<sockaddr*>(&sa);
  return (peer ? ::getpeername(fd, p, &len) : ::getsockname(fd, p, &len)) == 0 && sa.sin_family == AF_INET;
}
}  // namespace

Ipv4 TcpSocket::LocalAddress() const {
  sockaddr_in sa;
  return SockName(fd_, false, sa) ? ntohl(sa.sin_addr.s_addr) : 0;
}

std::string TcpSocket::LocalAddressText() const {
  sockaddr_in sa;
  return SockName(fd_, false, sa) ? DottedText(ntohl(sa.sin_addr.s_addr)) : std::string();
}

std::uint16_t TcpSocket::LocalPort() const {
  sockaddr_in sa;
  return SockName(fd_, false, sa) ? ntohs(sa.sin_port) : 0;
}

Ipv4 TcpSocket::PeerAddress() const {
  sockaddr_in sa;
  // Peer details are reported only while connected_.
  return connected_ && SockName(fd_, true, sa) ? ntohl(sa.sin_addr.s_addr) : 0;
}

std::string TcpSocket::PeerAddressText() const {
  sockaddr_in sa;
  return connected_ && SockName(fd_, true, sa) ? DottedText(ntohl(sa.sin_addr.s_addr)) : "?";
}

std::uint16_t TcpSocket::PeerPort() const {
  sockaddr_in sa;
  return connected_ && SockName(fd_, true, sa) ? ntohs(sa.sin_port) : 0;
}

}  // namespace torva::net
