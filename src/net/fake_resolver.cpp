/*
 * A Resolver that answers from in-memory host and service tables instead of a name server. Each
 * request records its query, works out its answer at once and parks it in waiting_. The answer is
 * posted to the loop unless Hold is on; Release posts every parked answer. Cancel removes a parked
 * answer, and a posted answer that no longer finds its entry does nothing.
 */
#include "net/fake_resolver.h"

#include <algorithm>

#include "net/address.h"
#include "net/event_loop.h"
#include "net/socket_error.h"
#include "text/ascii_case.h"

namespace torva::net {

FakeResolver::FakeResolver(EventLoop& loop) : loop_(loop) {}
FakeResolver::~FakeResolver() = default;

// Names are lowered through LowerAZ, so lookups ignore letter case.
void FakeResolver::AddHost(std::string name, Ipv4 address) { hosts_[text::LowerAZ(name)] = address; }

void FakeResolver::AddService(std::string name, std::uint16_t port) { services_[text::LowerAZ(name)] = port; }

Resolver::RequestId FakeResolver::Queue(std::function<void()> answer) {
  const RequestId id = next_id_++;
  waiting_.push_back(Waiting{id, std::move(answer)});
  // Even without a hold, the answer goes through the loop and is never called from inside the
  // request.
  if (!hold_) PostAnswer(id);
  return id;
}

void FakeResolver::PostAnswer(RequestId id) {
  loop_.Post([this, alive = alive_.token(), id] {
    // The token stops a late answer from touching a resolver that has been destroyed.
    if (!alive.alive()) return;
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [id](const Waiting& w) { return w.id == id; });
    if (it == waiting_.end()) return;  // cancelled
    auto answer = std::move(it->answer);
    // The entry is erased before the call, so the callback may queue or cancel requests without
    // disturbing the deque.
    waiting_.erase(it);
    answer();
  });
}

void FakeResolver::Release() {
  // An id that is already posted and posted again here is answered once, because only the first
  // run finds its entry.
  for (const auto& w : waiting_) PostAnswer(w.id);
}

Resolver::RequestId FakeResolver::ResolveHost(std::string name, HostCallback done) {
  queries_.push_back(name);
  Ipv4 address = 0;
  int error = 0;
  // Dotted text is answered directly, without consulting hosts_.
  if (!ParseDotted(name, address)) {
    const auto it = hosts_.find(text::LowerAZ(name));
    if (it == hosts_.end())
      error = kErrHostNotFound;
    else
      address = it->second;
  }
  return Queue([done = std::move(done), error, address] { done(error, address); });
}

Resolver::RequestId FakeResolver::ReverseLookup(Ipv4 address, NameCallback done) {
  queries_.push_back(DottedText(address));
  std::string name;
  // Names are visited in map order, so the alphabetically first name with this address wins.
  for (const auto& [n, a] : hosts_)
    if (a == address) {
      name = n;
      break;
    }
  const int error = name.empty() ? kErrHostNotFound : 0;
  return Queue([done = std::move(done), error, name] { done(error, name); });
}

void FakeResolver::Cancel(RequestId id) {
  std::erase_if(waiting_, [id](const Waiting& w) { return w.id == id; });
}

std::uint16_t FakeResolver::ServiceToPort(std::string_view name) {
  const auto it = services_.find(text::LowerAZ(name));
  return it != services_.end() ? it->second : BuiltInServicePort(name);
}

std::string FakeResolver::PortToService(std::uint16_t port) {
  for (const auto& [n, p] : services_)
    if (p == port) return n;
  return std::string(BuiltInServiceName(port));
}

}  // namespace torva::net
