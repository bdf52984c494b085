// Bursts that once grew quadratic: 20,000 private messages from distinct nicks with
// logging on (new query windows are rate-limited, the rest goes to the collector; log
// descriptors stay within their budget), and finding a window by name among 20,000.
// Reported as operations per second.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/irc/fake_transport.h"
#include "../tests/support/manual_loop.h"
#include "irc/dispatch.h"
#include "irc/server_window.h"
#include "windows/connection.h"
#include "windows/front_end.h"
#include "windows/log_file.h"
#include "windows/message_window.h"

using namespace torva;

namespace {

// Each iteration builds a fresh connection and logs in with timing paused, so only delivering the
// burst is measured, and teardown is paused too.
void BM_PrivateMessageBurst(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The process id in the name keeps the log directory apart from other processes' runs.
  const auto dir = std::filesystem::temp_directory_path() / ("torva-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string burst;
  for (int i = 0; i < n; ++i)
    burst += ":nick" + std::to_string(i) + "!u@h" + std::to_string(i) + " PRIVMSG me :hello\r\n";
  std::size_t windows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    torva::testing::ManualLoop loop;
    torva::testing::FakeNet net;
    windows::ConnectionViews views;  // nothing shown: the cost is the session's own
    windows::ConnectionList connections(
        {.loop = loop,
         .transports = [&] { return std::make_unique<torva::testing::FakeTransport>(net); },
         .data_dir = platform::DataDir(dir)});
    irc::SessionSettings settings;
    settings.connection_entry = "Bench:irc.bench.test:6667";
    settings.nick = "me";
    // Private messages are logged into the bench directory, so the burst also opens log files
    // under the shared descriptor budget.
    settings.options.private_msg_dest = 1;
    settings.options.log_priv_msg = true;
    settings.options.log_directory = dir.string();
    irc::ServerWindow& server = connections.Open(std::move(settings), views).server();
    server.ConnectOrCancel();
    net.AcceptConnect();
    net.Deliver(":irc.bench.test 001 me :Welcome\r\n:irc.bench.test 376 me :End\r\n");
    state.ResumeTiming();
    // Fed in 16384-byte slices, each one Deliver call.
    for (std::size_t at = 0; at < burst.size(); at += 16384) net.Deliver(burst.substr(at, 16384));
    state.PauseTiming();
    // Window count and open descriptors are sampled before CloseAll, so they show the state at the
    // end of the burst; the counters keep only the last iteration's values.
    windows = server.windows().size();
    state.counters["log_descriptors"] = static_cast<double>(windows::LogDescriptorBudget::Shared().open_count());
    connections.CloseAll();
    state.ResumeTiming();
  }
  // Removed after all iterations, so every iteration's logs land in the one directory.
  std::filesystem::remove_all(dir);
  state.counters["windows"] = static_cast<double>(windows);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PrivateMessageBurst)->Arg(20000)->Unit(benchmark::kMillisecond);

// A window that only answers its name, so FindWindow's cost is the lookup among the added windows.
struct NamedWindow final : irc::SessionWindow {
  explicit NamedWindow(std::string n) : name(std::move(n)) {}
  std::string Name() const override { return name; }
  void AddLine(std::string_view) override {}
  void Close() override {}
  std::string name;
};

void BM_FindWindowAmongMany(benchmark::State& state) {
  torva::testing::ManualLoop loop;
  irc::SessionSettings settings;
  settings.connection_entry = "Bench:irc.bench.test:6667";
  irc::ServerWindow server(
      loop, [] { return std::unique_ptr<irc::SessionTransport>(); }, settings);
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.push_back("Nick" + std::to_string(i));
    // Nick0 to Nick(n-1) are added in order, and the lookups cycle through them, so early and late
    // entries are all looked up.
    server.AddWindow(std::make_shared<NamedWindow>(names.back()));
  }
  std::size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(server.FindWindow(names[next++ % names.size()], false));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindWindowAmongMany)->Arg(100)->Arg(20000);

// Lines written round-robin to more logs than the descriptor budget holds: every write
// reopens a file and closes another.
void BM_LogWritesBeyondTheBudget(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("torva-bench-logs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // A budget of 64 descriptors: the Arg(64) case fits within it, while Arg(1000) writes
  // round-robin to far more logs than it holds.
  windows::LogDescriptorBudget budget(64);
  std::vector<std::unique_ptr<windows::LogFile>> logs;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    logs.push_back(std::make_unique<windows::LogFile>(nullptr, nullptr, &budget));
    logs.back()->Start(dir / ("q" + std::to_string(i) + ".log"));
  }
  std::size_t next = 0;
  for (auto _ : state) logs[next++ % logs.size()]->WriteLine("\x14<nick> a private message line");
  // Reports how many descriptors the budget holds open after the run.
  state.counters["open"] = static_cast<double>(budget.open_count());
  state.SetItemsProcessed(state.iterations());
  // Logs are destroyed before their directory is removed.
  logs.clear();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LogWritesBeyondTheBudget)->Arg(64)->Arg(1000);

}  // namespace
