// The system's resolver: blocking getaddrinfo/getnameinfo on one worker thread, answers
// posted back to the loop. The worker is detached and shares only `State` with the
// resolver, so destroying the resolver never waits on a slow name server.

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "net/address.h"
#include "net/event_loop.h"
#include "net/resolver.h"
#include "net/socket_error.h"
#include "text/ascii_case.h"

namespace torva::net {

namespace {

// Fallback table for ServiceToPort and PortToService, used when the system's services database has
// no tcp entry for a name or port.
constexpr struct {
  std::string_view name;
  std::uint16_t port;
} kBuiltInServices[] = {{"finger", 79}, {"http", 80}, {"ident", 113}, {"irc", 6667}};

}  // namespace

// Names are compared without regard to case, so "HTTP" gives 80. A name not in the table gives 0,
// which PortFor treats as no such service.
std::uint16_t BuiltInServicePort(std::string_view name) {
  for (const auto& s : kBuiltInServices)
    if (text::EqualsNoCase(s.name, name)) return s.port;
  return 0;
}

// Gives an empty view for a port not in the table. A returned view points into the static table,
// so it stays valid after the call.
std::string_view BuiltInServiceName(std::uint16_t port) {
  for (const auto& s : kBuiltInServices)
    if (s.port == port) return s.name;
  return {};
}

namespace {

// Shared between the loop thread and the detached worker. The resolver and the worker each hold a
// shared_ptr, so State lives until both have let go. `jobs` and `loop` are read and written only
// under `mutex`.
struct State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<Resolver::RequestId, std::function<void()>>> jobs;  // run on the worker
  EventLoop* loop = nullptr;                                               // null once the resolver is gone
  // Loop thread only: callbacks of requests not yet answered or cancelled.
  std::unordered_map<Resolver::RequestId, Resolver::HostCallback> host_waiters;
  std::unordered_map<Resolver::RequestId, Resolver::NameCallback> name_waiters;
};

// Takes one job at a time under the lock and runs it with the lock released, so a slow lookup
// never holds up Submit, Cancel or the destructor. Once `loop` is null the worker returns without
// running queued jobs, and its own shared_ptr then releases State.
void Worker(std::shared_ptr<State> state) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(state->mutex);
      // Woken either by a new job or by the destructor nulling `loop`. The predicate also covers
      // spurious wakeups.
      state->wake.wait(lock, [&] { return !state->jobs.empty() || !state->loop; });
      if (!state->loop) return;
      job = std::move(state->jobs.front().second);
      state->jobs.pop_front();
    }
    job();
  }
}

class SystemResolver final : public Resolver {
 public:
  explicit SystemResolver(EventLoop& loop) : state_(std::make_shared<State>()) {
    state_->loop = &loop;
    // The thread gets its own copy of the shared_ptr. Because it is detached, no one ever joins
    // it.
    std::thread(Worker, state_).detach();
  }
  ~SystemResolver() override {
    // Nulling `loop` and clearing the queue under the lock makes the worker return at its next
    // wake. A job already running still finishes, but its Answer then finds `loop` null and posts
    // nothing.
    std::lock_guard lock(state_->mutex);
    state_->loop = nullptr;
    state_->jobs.clear();
    state_->wake.notify_all();
  }

  RequestId ResolveHost(std::string name, HostCallback done) override {
    // Ids start at 1 and are shared by host and name requests, so Cancel can erase one id from
    // both waiter maps.
    const RequestId id = next_id_++;
    // The callback is registered before the job is queued, so an answer finds it unless it was
    // cancelled first.
    state_->host_waiters.emplace(id, std::move(done));
    Submit(id, [weak = Weak(), id, name = std::move(name)] {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* res = nullptr;
      const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
      // errno is saved at once, because freeaddrinfo and later calls may change it.
      const int saved = errno;
      Ipv4 address = 0;
      // Only the first IPv4 result is used, and it is converted to host byte order. On failure the
      // address stays 0.
      if (rc == 0 && res) address = ntohl(reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
      if (res) ::freeaddrinfo(res);
      const int error = SockErrorFromLookup(rc, saved);
      // Runs on the loop thread. A missing entry means the request was cancelled. The entry is
      // erased before the callback runs, so a callback that cancels or starts requests sees
      // consistent maps.
      Answer(weak, [id, error, address](State& s) {
        auto it = s.host_waiters.find(id);
        if (it == s.host_waiters.end()) return;
        auto cb = std::move(it->second);
        s.host_waiters.erase(it);
        cb(error, address);
      });
    });
    return id;
  }

  RequestId ReverseLookup(Ipv4 address, NameCallback done) override {
    const RequestId id = next_id_++;
    state_->name_waiters.emplace(id, std::move(done));
    Submit(id, [weak = Weak(), id, address] {
      const sockaddr_in sa = MakeSockAddr(address, 0);
      char host[NI_MAXHOST];
      // NI_NAMEREQD makes the call fail instead of returning the numeric address, so `name` is
      // empty whenever no name was found.
      const int rc =
          ::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD);
      const int saved = errno;
      const int error = SockErrorFromLookup(rc, saved);
      std::string name = rc == 0 ? std::string(host) : std::string();
      Answer(weak, [id, error, name = std::move(name)](State& s) mutable {
        auto it = s.name_waiters.find(id);
        if (it == s.name_waiters.end()) return;
        auto cb = std::move(it->second);
        s.name_waiters.erase(it);
        cb(error, std::move(name));
      });
    });
    return id;
  }

  // Erasing the waiter silences an answer even if it has already been posted. Removing the queued
  // job also saves the lookup if it has not started. A job already running is not stopped.
  void Cancel(RequestId id) override {
    state_->host_waiters.erase(id);
    state_->name_waiters.erase(id);
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->jobs, [id](const auto& j) { return j.first == id; });
  }

  std::uint16_t ServiceToPort(std::string_view name) override {
    const std::string n(name);
    servent entry, *found = nullptr;
    char buf[1024];
    // The system's tcp entry wins, and an empty name skips that search. servent holds the port in
    // network order, hence ntohs.
    if (!n.empty() && ::getservbyname_r(n.c_str(), "tcp", &entry, buf, sizeof buf, &found) == 0 && found)
      return ntohs(static_cast<std::uint16_t>(found->s_port));
    return BuiltInServicePort(name);
  }

  std::string PortToService(std::uint16_t port) override {
    servent entry, *found = nullptr;
    char buf[1024];
    if (::getservbyport_r(htons(port), "tcp", &entry, buf, sizeof buf, &found) == 0 && found) return found->s_name;
    return std::string(BuiltInServiceName(port));
  }

  std::string LocalHostName() override {
    char name[256];
    // A truncated name may lack its terminator, so the last byte is forced to 0.
    if (::gethostname(name, sizeof name) != 0) return {};
    name[sizeof name - 1] = 0;
    return name;
  }

 private:
  std::weak_ptr<State> Weak() const { return state_; }

  void Submit(RequestId id, std::function<void()> job) {
    std::lock_guard lock(state_->mutex);
    state_->jobs.emplace_back(id, std::move(job));
    // One worker, so notify_one is enough.
    state_->wake.notify_one();
  }

  // Worker side: hands `deliver` to the loop unless the resolver is gone.
  static void Answer(const std::weak_ptr<State>& weak, std::function<void(State&)> deliver) {
    // Locking fails only after the resolver and the worker have both released State.
    auto state = weak.lock();
    if (!state) return;
    std::lock_guard lock(state->mutex);
    if (!state->loop) return;
    // The posted task checks `loop` again under the lock, because the resolver may be destroyed
    // between posting and running. Only then does it touch the waiter maps.
    state->loop->Post([weak, deliver = std::move(deliver)] {
      // On the loop thread: the resolver may have gone since.
      if (auto s = weak.lock()) {
        bool live;
        {
          std::lock_guard l(s->mutex);
          live = s->loop != nullptr;
        }
        if (live) deliver(*s);
      }
    });
  }

  std::shared_ptr<State> state_;
  RequestId next_id_ = 1;
};

}  // namespace

std::unique_ptr<Resolver> MakeSystemResolver(EventLoop& loop) { return std::make_unique<SystemResolver>(loop); }

}  // namespace torva::net
