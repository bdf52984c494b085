// File transfer throughput over loopback: receiving and sending through the transfer
// classes on the event loop, against a plain blocking recv-and-write loop on the same
// machine. The far end is a plain blocking socket in a thread of its own.
//
//   build/dev/bench/dcc_bench --benchmark_counters_tabular=true

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dcc/jobs.h"
#include "dcc/receive.h"
#include "dcc/send.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"

namespace {

using namespace torva;

constexpr std::uint64_t kBytes = 128ull * 1024 * 1024;

// Creates the scratch directory once, on first call, through a function-local static, so every
// benchmark in the run shares it; mkdtemp replaces the six X's with a unique suffix.
std::filesystem::path BenchDir() {
  static const std::filesystem::path dir = [] {
    char tmpl[] = "/tmp/torva-dcc-bench-XXXXXX";
    return std::filesystem::path(::mkdtemp(tmpl));
  }();
  return dir;
}

int ListenLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 1);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// Retries connect on the same descriptor, yielding the thread between tries, until it returns 0.
int ConnectLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  while (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::this_thread::yield();
  return fd;
}

// Writes `bytes` to the socket, then reads whatever comes back until the peer closes.
void PlainSend(int fd, std::uint64_t bytes) {
  // 256 KiB blocks, the last send clipped to what remains; 128 MiB is exactly 512 full blocks.
  std::vector<char> block(256 * 1024, 'x');
  while (bytes > 0) {
    const ssize_t n = ::send(fd, block.data(), std::min<std::uint64_t>(bytes, block.size()), MSG_NOSIGNAL);
    // A zero or failed send ends the loop early, and the receiver then sees fewer bytes than
    // asked.
    if (n <= 0) break;
    bytes -= static_cast<std::uint64_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  while (::recv(fd, sink, sizeof sink, 0) > 0) {}
  ::close(fd);
}

// Reads until the peer closes; with `ack`, answers every read with the 4-byte count.
void PlainReceive(int fd, bool ack) {
  std::vector<char> buf(256 * 1024);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    total += static_cast<std::uint64_t>(n);
    if (ack) {
      // The acknowledgement is the running total cut to 32 bits in network byte order: reads of
      // 1024 and then 1024 bytes send 1024 and then 2048.
      const std::uint32_t v = htonl(static_cast<std::uint32_t>(total));
      ::send(fd, &v, 4, MSG_NOSIGNAL);
    }
  }
  ::close(fd);
}

// The transfer's environment: its own poll loop, resolver and socket layer, declared in that order
// because each is built from the one before; display calls are dropped, the last outgoing line is
// kept and the local address is 127.0.0.1.
struct BenchLink final : dcc::TransferLink {
  net::PollLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  dcc::JobManager job_list;
  void Show(display::Category, std::string_view) override {}
  void ShowSeparator() override {}
  void SendLine(std::string_view line) override { last_line = line; }
  std::uint32_t LocalAddress() override { return 0x7F000001; }
  net::SocketLayer& sockets() override { return layer; }
  dcc::JobManager& jobs() override { return job_list; }
  std::string last_line;
};

void BM_TransferReceive(benchmark::State& state) {
  const auto target = BenchDir() / "received.bin";
  for (auto _ : state) {
    // Removes the previous iteration's file so each receive starts with no target on disk.
    std::filesystem::remove(target);
    BenchLink link;
    std::uint16_t port = 0;
    const int listener = ListenLoopback(port);
    // The peer accepts in its own thread and streams kBytes to whoever connects to the offered
    // loopback port.
    std::thread sender([&] {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      PlainSend(fd, kBytes);
    });
    dcc::FileReceive::Params p;
    p.nick = "peer";
    p.offer.type = dcc::DccType::kSend;
    p.offer.address = 0x7F000001;
    p.offer.port = port;
    p.offer.size = kBytes;
    p.offer.size_known = true;
    p.path = target;
    dcc::FileReceive r(link, p);
    r.Begin();
    // Runs the event loop until the receive reports finished, with 120000 as the loop's bound.
    link.loop.RunUntil([&] { return r.finished(); }, 120000);
    sender.join();
    ::close(listener);
    if (!r.succeeded()) state.SkipWithError("transfer failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_TransferReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same sender, while this side does blocking recv into a buffer and write to a file,
// with no event loop.
void BM_PlainRecvAndWrite(benchmark::State& state) {
  const auto target = BenchDir() / "plain.bin";
  for (auto _ : state) {
    std::uint16_t port = 0;
    const int listener = ListenLoopback(port);
    std::thread sender([&] {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      PlainSend(fd, kBytes);
    });
    const int sock = ConnectLoopback(port);
    // O_TRUNC empties the file each iteration, as the remove does for the transfer receive.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buf(256 * 1024);  // as large as the transfer's reads
    std::uint64_t total = 0;
    // Stops at kBytes, at end of stream or error, or on a short write; any stop before kBytes is
    // reported below as an error.
    while (total < kBytes) {
      const ssize_t n = ::recv(sock, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      if (::write(out, buf.data(), static_cast<std::size_t>(n)) != n) break;
      total += static_cast<std::uint64_t>(n);
    }
    ::close(out);
    ::close(sock);
    // Joined after the socket is closed, because PlainSend's drain loop only returns once this
    // side closes.
    sender.join();
    ::close(listener);
    if (total != kBytes) state.SkipWithError("short");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_PlainRecvAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sending a file: TSEND (arg 1) fills the socket; SEND (arg 0) waits for acks with the
// block size of range(1).
void BM_TransferSend(benchmark::State& state) {
  // range(0) picks the mode and range(1) the transfer's buffer size; SEND mode moves a quarter of
  // kBytes, 32 MiB.
  const bool tsend = state.range(0) == 1;
  const int block = static_cast<int>(state.range(1));
  const std::uint64_t bytes = tsend ? kBytes : kBytes / 4;
  const auto source = BenchDir() / "source.bin";
  // The source file is reused across cases and rewritten only when missing or of the other size:
  // the TSEND case leaves 128 MiB, the first SEND case rewrites it to 32 MiB, and the second
  // reuses that.
  if (!std::filesystem::exists(source) || std::filesystem::file_size(source) != bytes) {
    std::filesystem::remove(source);
    const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    std::vector<char> chunk(1 << 20, 'y');
    // Fills with 1 MiB chunks of 'y', the last clipped to what remains; a failed write stops the
    // filling.
    for (std::uint64_t left = bytes; left > 0; left -= std::min<std::uint64_t>(left, chunk.size()))
      if (::write(fd, chunk.data(), std::min<std::uint64_t>(left, chunk.size())) < 0) break;
    ::close(fd);
  }
  for (auto _ : state) {
    BenchLink link;
    dcc::FileSend::Params p;
    p.nick = "peer";
    p.path = source;
    p.tsend = tsend;
    p.settings.buffer_size = block;
    dcc::FileSend s(link, p);
    s.Begin();
    // The port is taken after Begin has the sender listening; the peer acknowledges each read only
    // in SEND mode.
    std::thread receiver([&, port = s.listening_port()] { PlainReceive(ConnectLoopback(port), !tsend); });
    link.loop.RunUntil([&] { return s.finished(); }, 120000);
    receiver.join();
    if (!s.succeeded()) state.SkipWithError("transfer failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
// One TSEND case with 4096-byte blocks, and two SEND cases comparing 1024- and 8192-byte blocks.
BENCHMARK(BM_TransferSend)
    ->Args({1, 4096})
    ->Args({0, 1024})
    ->Args({0, 8192})
    ->ArgNames({"tsend", "block"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Supplies main for the benchmarks registered above.
BENCHMARK_MAIN();
