// A CTCP flood read from the connection: queries from many hosts at once, some hosts
// repeating themselves, with the flood guard on. Most queries end in the guard or beyond
// the answer budget, which is what a flood costs. Reported as queries per second.

#include <benchmark/benchmark.h>

#include <string>

#include "../tests/irc/fake_transport.h"
#include "../tests/support/manual_loop.h"
#include "irc/ctcp.h"
#include "irc/dispatch.h"
#include "irc/server_window.h"

using namespace torva;

namespace {

// 400 hosts, each asking twice (the second is a flood), in one stretch of bytes.
std::string FloodStream(int round, int* count) {
  std::string s;
  *count = 0;
  for (int repeat = 0; repeat < 2; ++repeat) {
    for (int i = 0; i < 400; ++i) {
      s += ":n" + std::to_string(i) + "!u@10." + std::to_string(round % 200) + "." + std::to_string(i / 250) + "." +
           std::to_string(i % 250) + " PRIVMSG me :\x01" + (i % 3 ? "VERSION" : "PING 1717243200 1") + "\x01\r\n";
      ++*count;
    }
  }
  return s;
}

void BM_CtcpFlood(benchmark::State& state) {
  testing::ManualLoop loop;
  testing::FakeNet net;
  irc::CtcpHandler ctcp;
  irc::DispatchSetup setup;
  setup.ctcp = &ctcp;
  irc::ServerDispatcher dispatcher(std::move(setup));
  irc::SessionSettings settings;
  settings.connection_entry = "Bench:irc.bench.test:6667";
  settings.nick = "me";
  settings.options.enable_ctcp_control = true;
  irc::ServerWindow::Hooks hooks;
  hooks.dispatcher = &dispatcher;
  irc::ServerWindow server(
      loop, [&] { return std::make_unique<testing::FakeTransport>(net); }, settings, hooks);
  server.ConnectOrCancel();
  net.AcceptConnect();
  net.Deliver(":irc.bench.test 001 me :Welcome\r\n:irc.bench.test 376 me :End\r\n");
  std::string streams[4];
  int count = 0;
  for (int r = 0; r < 4; ++r) streams[r] = FloodStream(r, &count);
  if (!server.logged_in()) {
    state.SkipWithError("session did not come up");
    return;
  }
  constexpr std::size_t kChunk = 4096;  // what one socket read hands over
  std::int64_t queries = 0;
  std::size_t answers = 0;
  int round = 0;
  for (auto _ : state) {
    const std::string& stream = streams[round++ % 4];
    for (std::size_t at = 0; at < stream.size(); at += kChunk) net.Deliver(stream.substr(at, kChunk));
    loop.Advance(1500);  // the next stretch comes while the earlier hosts are still tracked
    answers += net.TakeSentLines().size();
    queries += count;
  }
  state.SetItemsProcessed(queries);
  state.counters["answers_per_stretch"] = static_cast<double>(answers) / static_cast<double>(state.iterations());
  state.counters["hosts_tracked"] = static_cast<double>(ctcp.flood_guard().size());
}
BENCHMARK(BM_CtcpFlood)->Unit(benchmark::kMicrosecond);

}  // namespace
