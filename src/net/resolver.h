#pragma once
// Name lookups behind an interface: the program uses the system's resolver on a worker
// thread, tests use FakeResolver so that nothing ever asks a real name server.
// Results are always delivered on the loop thread, never from inside the request call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace torva::net {

class EventLoop;

// IPv4 addresses are kept in host order throughout the layer.
using Ipv4 = std::uint32_t;

class Resolver {
 public:
  using RequestId = std::uint64_t;
  // `error` is a socket error number (0 = found).
  using HostCallback = std::function<void(int error, Ipv4 address)>;
  using NameCallback = std::function<void(int error, std::string name)>;

  virtual ~Resolver() = default;

  // Forward lookup of a host name or dotted address: its first IPv4 address.
  virtual RequestId ResolveHost(std::string name, HostCallback done) = 0;
  // Reverse lookup: the host name of an address.
  virtual RequestId ReverseLookup(Ipv4 address, NameCallback done) = 0;
  // The callback of a cancelled request is never called.
  virtual void Cancel(RequestId id) = 0;

  // Service database ("tcp"); a small built-in table serves names the system lacks.
  // These read a local file only, so they answer at once. 0 / empty when unknown.
  virtual std::uint16_t ServiceToPort(std::string_view name) = 0;
  virtual std::string PortToService(std::uint16_t port) = 0;
  // This machine's host name; empty when it cannot be had.
  virtual std::string LocalHostName() = 0;
};

// The built-in service table: finger 79, http 80, ident 113, irc 6667.
std::uint16_t BuiltInServicePort(std::string_view name);
std::string_view BuiltInServiceName(std::uint16_t port);

// getaddrinfo/getnameinfo on a worker thread, results posted to `loop`. The worker never
// touches the loop or the callbacks after the resolver is destroyed.
std::unique_ptr<Resolver> MakeSystemResolver(EventLoop& loop);

}  // namespace torva::net
