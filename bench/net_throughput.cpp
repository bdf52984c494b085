// Bytes per second through a component client/server pair over loopback, against a plain
// blocking socket pair in the same run; and the event loop's cost per readiness event,
// against bare poll/read/write on the same pipe.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"

using namespace torva::net;

namespace {

// Each send asks for at most 64 KiB, and both receivers read into a buffer of the same size.
constexpr std::size_t kChunk = 64 * 1024;
// 4 << 20 is 4 MiB, which is 64 chunks of kChunk moved per benchmark iteration.
constexpr std::size_t kPerIteration = 4 << 20;

// Both ends run on one PollLoop in one thread: pump sends until a short write, OnWrite resumes it,
// and the server's OnRead drains into sink until Receive returns zero.
void BM_ComponentPairLoopback(benchmark::State& state) {
  PollLoop loop;
  FakeResolver resolver(loop);
  SocketLayer layer(loop, resolver);
  ServerSocket server(layer);
  ClientSocket client(layer);
  TcpSocket* accepted = nullptr;
  std::size_t received = 0, to_send = 0;
  // Static keeps the 64 KiB sink off the stack; nothing ever reads what lands in it.
  static char sink[kChunk];
  const std::string chunk(kChunk, 'x');

  server.SetAddress("127.0.0.1");
  server.OnAccept = [&](SocketComponent&, TcpSocket& s) { accepted = &s; };
  server.OnRead = [&](SocketComponent&, TcpSocket& s) {
    while (std::size_t n = s.Receive(sink, sizeof sink)) received += n;
  };
  // Fill the output buffer until it refuses, then wait for OnWrite.
  auto pump = [&](TcpSocket& s) {
    while (to_send > 0) {
      const std::size_t want = to_send < kChunk ? to_send : kChunk;
      const std::size_t n = s.Send(chunk.data(), want);
      to_send -= n;
      // A short send means the output buffer is full; the rest stays in to_send, and OnWrite calls
      // pump again when the socket takes more.
      if (n < want) break;
    }
  };
  client.OnWrite = [&](SocketComponent&, TcpSocket& s) { pump(s); };
  server.Listen();
  client.SetAddress("127.0.0.1");
  client.SetPort(server.ListeningSocket().LocalPort());
  client.Open();
  // Both the accept and the client's connect must complete before timing starts.
  loop.RunUntil([&] { return accepted && client.Connected(); }, 5000);
  if (!accepted) {
    state.SkipWithError("no connection");
    return;
  }
  // received is never reset, so target is cumulative: the third iteration waits for received >= 12
  // MiB.
  std::size_t target = 0;
  for (auto _ : state) {
    target += kPerIteration;
    to_send = kPerIteration;
    pump(*client.Socket());
    // A false return ends the benchmark with an error instead of reporting partial throughput.
    if (!loop.RunUntil([&] { return received >= target; }, 60000)) {
      state.SkipWithError("stalled");
      return;
    }
  }
  // This counts every byte that arrived, so it is at least iterations × 4 MiB.
  state.SetBytesProcessed(static_cast<std::int64_t>(received));
}
BENCHMARK(BM_ComponentPairLoopback)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same volume over plain blocking sockets: a second thread drains the server side with recv,
// while this thread sends and spins on the shared atomic count.
void BM_BlockingPairLoopback(benchmark::State& state) {
  const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed sockaddr leaves port 0, so bind picks a free port, and getsockname reads it back
  // into sa for connect.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  ::listen(lfd, 1);
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);
  const int cfd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(cfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    state.SkipWithError("connect");
    return;
  }
  // The listen backlog of 1 already holds the completed connection, so accept returns it without
  // blocking on the client.
  const int sfd = ::accept(lfd, nullptr, nullptr);
  std::atomic<std::size_t> received{0};
  std::thread reader([&] {
    static char sink[kChunk];
    for (;;) {
      const ssize_t n = ::recv(sfd, sink, sizeof sink, 0);
      // recv returns 0 once the client shuts down writing after the loop, which ends the thread;
      // an error ends it too.
      if (n <= 0) return;
      received.fetch_add(static_cast<std::size_t>(n), std::memory_order_relaxed);
    }
  });
  const std::string chunk(kChunk, 'x');
  std::size_t target = 0;
  for (auto _ : state) {
    target += kPerIteration;
    for (std::size_t sent = 0; sent < kPerIteration;) {
      // MSG_NOSIGNAL stops a broken connection from raising SIGPIPE; sent adds only what was
      // actually written, and any overshoot past 4 MiB carries into the next target.
      const ssize_t n = ::send(cfd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    while (received.load(std::memory_order_relaxed) < target) std::this_thread::yield();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(received.load()));
  ::shutdown(cfd, SHUT_WR);
  // The shutdown above lets the reader's recv see end of stream, so this join can return.
  reader.join();
  ::close(cfd);
  ::close(sfd);
  ::close(lfd);
}
BENCHMARK(BM_BlockingPairLoopback)->UseRealTime()->Unit(benchmark::kMillisecond);

// One readiness event per ping: the callback reads the byte and writes the next one.
constexpr int kPings = 10000;

// The callback writes back each byte it reads, so the pipe always holds one byte and every loop
// pass yields one readiness event until events reaches the cumulative target.
void BM_LoopReadinessEvent(benchmark::State& state) {
  PollLoop loop;
  int fds[2];
  if (::pipe(fds) != 0) return state.SkipWithError("pipe");
  long events = 0;
  loop.Watch(fds[0], kIoRead, [&](unsigned) {
    char c;
    if (::read(fds[0], &c, 1) == 1) ++events;
    [[maybe_unused]] auto w = ::write(fds[1], "x", 1);
  });
  // This priming byte starts the ping chain; without it the first RunUntil would see no readiness.
  [[maybe_unused]] auto w = ::write(fds[1], "x", 1);
  long target = 0;
  for (auto _ : state) {
    target += kPings;
    loop.RunUntil([&] { return events >= target; }, 60000);
  }
  state.SetItemsProcessed(events);
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(BM_LoopReadinessEvent)->Unit(benchmark::kMillisecond);

// The same pings with bare poll/read/write: the difference is the loop's own cost.
void BM_BarePollReadinessEvent(benchmark::State& state) {
  int fds[2];
  if (::pipe(fds) != 0) return state.SkipWithError("pipe");
  [[maybe_unused]] auto w = ::write(fds[1], "x", 1);
  long events = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPings; ++i) {
      pollfd p{fds[0], POLLIN, 0};
      ::poll(&p, 1, -1);
      char c;
      if (::read(fds[0], &c, 1) == 1) ++events;
      [[maybe_unused]] auto w2 = ::write(fds[1], "x", 1);
    }
  }
  state.SetItemsProcessed(events);
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(BM_BarePollReadinessEvent)->Unit(benchmark::kMillisecond);

}  // namespace
