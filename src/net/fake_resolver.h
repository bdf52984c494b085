#pragma once
// A resolver answering from a table, for tests and for running without a name server.
// Answers are posted to the loop; with Hold(true) they wait until Release().

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/liveness.h"
#include "net/resolver.h"

namespace torva::net {

class FakeResolver final : public Resolver {
 public:
  explicit FakeResolver(EventLoop& loop);
  ~FakeResolver() override;

  void AddHost(std::string name, Ipv4 address);
  void AddService(std::string name, std::uint16_t port);
  void SetLocalHostName(std::string name) { local_name_ = std::move(name); }
  // While held, requests stay unanswered (in flight) until Release.
  void Hold(bool hold) { hold_ = hold; }
  // Answers every held request (posted to the loop, in request order).
  void Release();
  std::size_t PendingCount() const { return waiting_.size(); }
  // Every name and address asked for, in order.
  const std::vector<std::string>& Queries() const { return queries_; }

  RequestId ResolveHost(std::string name, HostCallback done) override;
  RequestId ReverseLookup(Ipv4 address, NameCallback done) override;
  void Cancel(RequestId id) override;
  std::uint16_t ServiceToPort(std::string_view name) override;
  std::string PortToService(std::uint16_t port) override;
  std::string LocalHostName() override { return local_name_; }

 private:
  struct Waiting {
    RequestId id;
    std::function<void()> answer;
  };
  RequestId Queue(std::function<void()> answer);
  void PostAnswer(RequestId id);

  EventLoop& loop_;
  bool hold_ = false;
  RequestId next_id_ = 1;
  std::map<std::string, Ipv4> hosts_;
  std::map<std::string, std::uint16_t> services_;
  std::string local_name_ = "localhost";
  std::deque<Waiting> waiting_;
  std::vector<std::string> queries_;
  Liveness alive_;
};

}  // namespace torva::net
