/*
 * Base behaviour shared by client and server components: address and service settings, a time-out
 * linked into the layer's chain, and name lookups through the layer's resolver. Socket events
 * enter through Notify. While a lookup is running or earlier events still wait, events are queued
 * in deferred_; DrainOne replays them one per loop pass once no lookup remains. Lookup answers,
 * cancellation and time-out all end in FinishLookup, which stops the time-out and restarts
 * draining when the last lookup ends. Posted work captures Alive() and socket tokens, and does
 * nothing once either has ended.
 */
#include <algorithm>

#include "net/address.h"
#include "net/sockets.h"

namespace torva::net {

// The layer counts live components, and the destructor takes this one back off.
SocketComponent::SocketComponent(SocketLayer& layer) : layer_(layer) { ++layer_.components_; }

SocketComponent::~SocketComponent() {
  StopTimeOut();
  // Cancelling each pending request keeps resolver callbacks from reaching a destroyed component.
  for (const auto& l : lookups_) layer_.resolver_.Cancel(l.request);
  --layer_.components_;
}

void SocketComponent::SetAddress(std::string address) {
  address_ = std::move(address);
  // Address and host exclude each other: setting one clears the other.
  host_.clear();
}

void SocketComponent::SetHost(std::string host) {
  host_ = std::move(host);
  address_.clear();
}

void SocketComponent::SetPort(std::uint16_t port) {
  port_ = port;
  // Port and service are kept in step, so a port the resolver does not know leaves service_ empty.
  service_ = PortToService(port);
}

void SocketComponent::SetService(std::string service) {
  port_ = ServiceToPort(service);
  service_ = std::move(service);
}

std::uint16_t SocketComponent::ServiceToPort(std::string_view name) const {
  // An empty service name gives port 0 without asking the resolver.
  return name.empty() ? 0 : layer_.resolver_.ServiceToPort(name);
}

std::string SocketComponent::PortToService(std::uint16_t port) const { return layer_.resolver_.PortToService(port); }

std::string SocketComponent::LocalHostName() const { return layer_.resolver_.LocalHostName(); }

// --- time-outs -------------------------------------------------------------------------

void SocketComponent::StartTimeOut() {
  // No countdown starts without a positive timeout_ and an OnTimeOut handler.
  if (timeout_ <= 0 || !OnTimeOut) return;
  layer_.Unlink(*this);  // a restart begins a fresh countdown instead of corrupting the chain
  layer_.Link(*this);
  countdown_ = timeout_;
  timed_out_ = false;
  cancelled_ = false;
}

void SocketComponent::StopTimeOut() { layer_.Unlink(*this); }

void SocketComponent::DoTimeOut(TcpSocket* socket) {
  const auto alive = Alive();
  DoInfo(socket, SocketProgress::kTimedOut);
  // Each handler may destroy the component, so the token is checked after each one.
  if (!alive.alive()) return;
  timed_out_ = true;
  if (OnTimeOut) OnTimeOut(*this, socket);
  if (!alive.alive()) return;
  // A lookup that ran out of time ends with "timed out".
  FailLookups(kErrTimedOut);
}

// --- events ----------------------------------------------------------------------------

void SocketComponent::DoInfo(TcpSocket* socket, SocketProgress code) {
  if (OnInfo) OnInfo(*this, code, socket);
}

void SocketComponent::DoRead(TcpSocket& socket) {
  if (OnRead) OnRead(*this, socket);
}

void SocketComponent::DoWrite(TcpSocket& socket) {
  if (OnWrite) OnWrite(*this, socket);
}

void SocketComponent::ReportError(TcpSocket* socket, const std::string& message) {
  if (OnError) OnError(*this, socket, message);
}

void SocketComponent::SocketReleased(TcpSocket&) {}

void SocketComponent::Notify(TcpSocket& socket, Readiness event, int error) {
  // Events are dropped while the layer is closing.
  if (layer_.closing_) return;
  if (!lookups_.empty() || !deferred_.empty()) {
    // Order is kept: once anything waits, everything after it waits too.
    deferred_.push_back(Deferred{socket.alive_.token(), &socket, event, error});
    if (lookups_.empty()) ScheduleDrain();
    return;
  }
  Dispatch(socket, event, error, false);
}

void SocketComponent::Dispatch(TcpSocket& socket, Readiness event, int error, bool replayed) {
  const auto alive = Alive();
  const Liveness::Token socket_alive = socket.alive_.token();
  // Only SocketError is caught. It goes to OnError with the socket, or with null if the handler
  // destroyed that socket.
  try {
    HandleSocketEvent(socket, event, error);
  } catch (const SocketError& e) {
    // A replayed event's failure has no caller left to tell.
    if (!replayed && alive.alive()) ReportError(!socket_alive.alive() ? nullptr : &socket, e.what());
  }
}

void SocketComponent::ScheduleDrain() {
  // drain_posted_ keeps at most one drain queued at a time.
  if (drain_posted_) return;
  drain_posted_ = true;
  layer_.loop_.Post([this, alive = Alive()] {
    if (!alive.alive()) return;
    // The flag is cleared before DrainOne, so the drain can schedule the next one.
    drain_posted_ = false;
    DrainOne();
  });
}

void SocketComponent::DrainOne() {
  if (!lookups_.empty()) return;  // the lookup's end schedules the drain again
  while (!deferred_.empty()) {
    // The event is copied out before the pop, since Dispatch may queue further events.
    Deferred d = deferred_.front();
    deferred_.pop_front();
    if (!d.socket_alive.alive()) continue;    // its socket is gone: nothing to deliver
    // The next drain is scheduled before dispatching. This gives one event per loop pass, and the
    // rest follow whatever this dispatch does.
    if (!deferred_.empty()) ScheduleDrain();  // one per loop pass
    Dispatch(*d.socket, d.event, d.error, true);
    return;
  }
}

void SocketComponent::PostReleased(TcpSocket& socket) {
  layer_.loop_.Post([this, alive = Alive(), socket_alive = socket.alive_.token(), s = &socket] {
    if (!alive.alive() || !socket_alive.alive()) return;
    SocketReleased(*s);
  });
}

// --- lookups ---------------------------------------------------------------------------

std::uint64_t SocketComponent::BeginLookup(int context, LookupCallback done) {
  const std::uint64_t key = next_lookup_++;
  // request stays 0 until the resolver returns an id. Each new lookup restarts the countdown.
  lookups_.push_back(Lookup{key, 0, context, std::move(done)});
  StartTimeOut();
  return key;
}

void SocketComponent::FinishLookup(std::uint64_t key, int error, Ipv4 address, std::string name) {
  auto it = std::find_if(lookups_.begin(), lookups_.end(), [key](const Lookup& l) { return l.key == key; });
  if (it == lookups_.end()) return;
  // The lookup is moved out and erased before its callback, so done may start new lookups.
  Lookup l = std::move(*it);
  lookups_.erase(it);
  if (lookups_.empty()) {
    StopTimeOut();
    if (!deferred_.empty()) ScheduleDrain();
  }
  LookupResult r;
  r.error = error;
  if (error) r.message = SockErrorMessage(error, l.context);
  r.address = address;
  r.name = std::move(name);
  l.done(r);
}

void SocketComponent::FailLookups(int error) {
  const auto alive = Alive();
  // FinishLookup erases the front entry each time, so the loop ends. It also stops if a callback
  // destroyed the component.
  while (!lookups_.empty() && alive.alive()) {
    const Lookup& l = lookups_.front();
    layer_.resolver_.Cancel(l.request);
    FinishLookup(l.key, error, 0, {});
  }
}

void SocketComponent::SetCancelled(bool cancelled) {
  cancelled_ = cancelled;
  // Clearing the flag, or having no lookups, posts nothing.
  if (!cancelled || lookups_.empty()) return;
  // Not from inside the setter: the owner may be in the middle of something.
  layer_.loop_.Post([this, alive = Alive()] {
    // cancelled_ is checked again, since it may have been cleared before this runs.
    if (alive.alive() && cancelled_) FailLookups(kErrConnAborted);
  });
}

void SocketComponent::PostResult(LookupCallback done, LookupResult result) {
  layer_.loop_.Post([alive = Alive(), done = std::move(done), result = std::move(result)] {
    if (alive.alive()) done(result);
  });
}

void SocketComponent::ResolveHost(std::string name, LookupCallback done) {
  const std::uint64_t key = BeginLookup(kCtxFindingAddress, std::move(done));
  const auto request =
      layer_.resolver_.ResolveHost(std::move(name), [this, alive = Alive(), key](int error, Ipv4 address) {
        if (alive.alive()) FinishLookup(key, error, address, {});
      });
  // The answer never comes from inside the request call, so the entry is still there.
  for (auto& l : lookups_)
    if (l.key == key) l.request = request;
}

void SocketComponent::ReverseLookup(std::string_view dotted, LookupCallback done) {
  Ipv4 address = 0;
  const bool parsed = ParseDotted(dotted, address);
  if (parsed && address == 0) {
    LookupResult r;
    r.error = kCtxReverseZero;
    r.message = std::string(SockErrorText(kCtxReverseZero));
    return PostResult(std::move(done), std::move(r));
  }
  // Unparsable text fails with host not found. The result is posted, so done never runs inside
  // this call.
  if (!parsed) {
    LookupResult r;
    r.error = kErrHostNotFound;
    r.message = SockErrorMessage(kErrHostNotFound, kCtxFindingHost);
    return PostResult(std::move(done), std::move(r));
  }
  const std::uint64_t key = BeginLookup(kCtxFindingHost, std::move(done));
  const auto request =
      layer_.resolver_.ReverseLookup(address, [this, alive = Alive(), key, address](int error, std::string name) {
        if (alive.alive()) FinishLookup(key, error, address, std::move(name));
      });
  for (auto& l : lookups_)
    if (l.key == key) l.request = request;
}

void SocketComponent::PeerHostName(const TcpSocket& socket, LookupCallback done) {
  // An unconnected socket gets an error posted instead of a lookup.
  if (!socket.Connected()) {
    LookupResult r;
    r.error = 10057;
    r.message = SockErrorMessage(10057, kCtxGetPeerName);
    return PostResult(std::move(done), std::move(r));
  }
  ReverseLookup(DottedText(socket.PeerAddress()), std::move(done));
}

void SocketComponent::LocalHostAddress(LookupCallback done) {
  ResolveHost(LocalHostName(), [done = std::move(done)](const LookupResult& r) {
    LookupResult out = r;
    if (r.error) out.address = 0;
    out.name = DottedText(out.address);
    done(out);
  });
}

}  // namespace torva::net
