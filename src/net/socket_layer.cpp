/*
 * Implements the services all components share. A doubly linked chain of components counts down
 * their time-outs, driven by one repeating ticker timer that exists only while the chain is
 * non-empty. Graceful close takes over a descriptor: it sends the leftover bytes, sends FIN, then
 * discards input until the peer's FIN or the linger limit, and finally closes. Callbacks find
 * their lingering record by key, so a watch or timer firing after the record is gone does nothing.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "net/sockets.h"

namespace torva::net {

// `pending` holds the bytes not yet sent at hand-over, and `sent` counts how many of them have
// gone since.
struct SocketLayer::Lingering {
  std::uint64_t key;
  int fd;
  EventLoop::WatchId watch = 0;
  EventLoop::TimerId limit = 0;
  std::vector<char> pending;
  std::size_t sent = 0;
};

namespace {
// Reads and discards; true once the peer's FIN (or an error) has been seen.
bool DiscardInput(int fd) {
  char sink[4096];
  for (;;) {
    // n == 0 is the peer's FIN and falls through to return true, as does any error other than
    // would-block or EINTR.
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n < 0 && errno == EINTR) continue;
    return true;
  }
}

// Sends from `data`; returns false on a hard error.
bool SendSome(int fd, const char* data, std::size_t size, std::size_t& sent) {
  // `sent` is both read and updated, so a later call resumes where this one stopped. Would-block
  // returns true with sent < size, and a 0-byte send returns false.
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}
}  // namespace

SocketLayer::SocketLayer(EventLoop& loop, Resolver& resolver, std::int64_t tick_ms)
    : loop_(loop), resolver_(resolver), tick_ms_(tick_ms) {}

// Lingering descriptors are closed at once here, without waiting for the peer.
SocketLayer::~SocketLayer() {
  if (ticker_) loop_.CancelTimer(ticker_);
  for (auto& l : lingering_) {
    loop_.Unwatch(l->watch);
    loop_.CancelTimer(l->limit);
    ::close(l->fd);
  }
}

void SocketLayer::Link(SocketComponent& c) {
  c.prev_ = nullptr;
  c.next_ = head_;
  if (head_) head_->prev_ = &c;
  head_ = &c;
  c.in_chain_ = true;
  // The ticker runs only while some countdown does.
  if (chain_count_++ == 0) ticker_ = loop_.AddTimer(tick_ms_, true, [this] { Tick(); });
}

void SocketLayer::Unlink(SocketComponent& c) {
  // Unlinking a component that is not in the chain does nothing, so callers need not check first.
  if (!c.in_chain_) return;
  if (c.prev_)
    c.prev_->next_ = c.next_;
  else
    head_ = c.next_;
  if (c.next_) c.next_->prev_ = c.prev_;
  c.prev_ = c.next_ = nullptr;
  c.in_chain_ = false;
  if (--chain_count_ == 0 && ticker_) {
    loop_.CancelTimer(ticker_);
    ticker_ = 0;
  }
}

void SocketLayer::Tick() {
  // Expired entries are taken out of the chain first and fired afterwards: a handler may
  // destroy its own component or another one.
  expired_.clear();
  for (SocketComponent* c = head_; c;) {
    SocketComponent* next = c->next_;
    // A component linked with countdown 0 expires on the next tick. With the 1000 ms default, a
    // countdown of 3 expires on the third tick.
    if (c->countdown_ > 0) --c->countdown_;
    if (c->countdown_ == 0) {
      Unlink(*c);
      // The liveness token taken here reveals whether the component is destroyed before its turn
      // in the firing loop below.
      expired_.emplace_back(c, c->alive_.token());
    }
    c = next;
  }
  for (auto& [c, alive] : expired_) {
    if (!alive.alive() || c->in_chain_) continue;  // gone, or restarted by a handler
    c->DoTimeOut(c->MainSocket());
  }
  expired_.clear();
}

void SocketLayer::CloseGracefully(int fd, const char* pending, std::size_t size) {
  std::size_t sent = 0;
  // A hard send error closes at once.
  if (!SendSome(fd, pending, size, sent)) {
    ::close(fd);  // the peer is gone: nothing left to save
    return;
  }
  // If everything was sent, FIN follows. When the peer's FIN has already arrived, the descriptor
  // closes without lingering.
  if (sent == size) {
    ::shutdown(fd, SHUT_WR);
    if (DiscardInput(fd)) {
      ::close(fd);
      return;
    }
  }
  auto l = std::make_unique<Lingering>();
  l->key = next_linger_++;
  l->fd = fd;
  // Only the unsent tail is copied.
  if (sent < size) l->pending.assign(pending + sent, pending + size);
  const std::uint64_t key = l->key;
  // The watch asks for write readiness while bytes remain and read readiness once only the peer's
  // FIN is awaited.
  l->watch = loop_.Watch(fd, l->pending.empty() ? kIoRead : kIoWrite,
                         [this, key](unsigned ready) { LingerReady(key, ready); });
  // This one-shot timer ends the linger even if the peer never answers.
  l->limit = loop_.AddTimer(linger_limit_ms_, false, [this, key] { FinishLinger(key); });
  lingering_.push_back(std::move(l));
}

void SocketLayer::LingerReady(std::uint64_t key, unsigned ready) {
  auto it = std::find_if(lingering_.begin(), lingering_.end(), [key](auto& l) { return l->key == key; });
  if (it == lingering_.end()) return;
  Lingering& l = **it;
  if (!l.pending.empty()) {
    if (!SendSome(l.fd, l.pending.data(), l.pending.size(), l.sent)) return FinishLinger(key);
    // A partial send waits for the next write readiness.
    if (l.sent < l.pending.size()) return;
    // With all bytes out, FIN is sent and the watch switches to reading.
    l.pending = {};
    ::shutdown(l.fd, SHUT_WR);
    loop_.SetEvents(l.watch, kIoRead);
    return;
  }
  if ((ready & (kIoRead | kIoError)) && DiscardInput(l.fd)) FinishLinger(key);
}

void SocketLayer::FinishLinger(std::uint64_t key) {
  auto it = std::find_if(lingering_.begin(), lingering_.end(), [key](auto& l) { return l->key == key; });
  // Both the watch and the limit timer can reach this point, and the second caller finds no
  // record.
  if (it == lingering_.end()) return;
  loop_.Unwatch((*it)->watch);
  loop_.CancelTimer((*it)->limit);
  ::close((*it)->fd);
  lingering_.erase(it);
}

}  // namespace torva::net
