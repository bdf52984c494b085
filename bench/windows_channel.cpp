// A busy channel window: a 10,000-name NAMES reply, a 10,000-join burst with the auto-op
// and clone checks, and 5,000 quits. Reported as operations per second. And joins, parts
// and quits of up to 100,000 users sharing one host (a web gateway, a netsplit rejoin):
// the time per operation stays flat as the channel grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "irc/server_window.h"
#include "net/poll_loop.h"
#include "windows/message_window.h"

namespace {

using namespace torva;
using namespace torva::windows;

// Counts what a list widget would be told.
struct CountingView : MessageWindowView {
  std::size_t changes = 0;
  void MemberInserted(int, std::string_view d) override { changes += d.size(); }
  void MemberRemoved(int) override { ++changes; }
  void MembersReset(const MemberList& l) override { changes += l.size(); }
};

struct Channel {
  net::PollLoop loop;
  std::unique_ptr<irc::ServerWindow> server;
  CountingView view;
  std::shared_ptr<MessageWindow> window;
  std::size_t commands = 0;

  Channel() {
    irc::SessionSettings s;
    s.nick = "me";
    auto& o = s.options;
    o.enable_auto_op = true;
    o.auto_op_list = {"friend1!*@*", "*!*@trusted.example", "ops*!*@*",    "*!op@*", "admin!*@*.example",
                      "x?y!*@*",     "*!*@*.staff.example", "bot[0-9]!*@*"};
    server = std::make_unique<irc::ServerWindow>(
        loop, [] { return std::unique_ptr<irc::SessionTransport>(); }, std::move(s));
    server->SetNewNick("me");
    server->SetCommandExecutor([this](irc::ServerWindow&, std::string_view) { ++commands; });
    window = MessageWindow::Create(*server, WindowKind::kChannel, "#big", {&view});
  }
};

std::vector<std::string> Names(int n, std::string_view prefix) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(n) + 1);
  names.emplace_back("@me");
  for (int i = 0; i < n; ++i) {
    std::string s = i % 50 == 0 ? "@" : i % 7 == 0 ? "+" : "";
    s.append(prefix).append(std::to_string(i * 7919 % 1000003));
    names.push_back(std::move(s));
  }
  return names;
}

// Joiners: every third one shares a host with the two before it (clone events), some
// match an auto-op entry.
struct Joiner {
  std::string nick, address;
};
std::vector<Joiner> Joiners(int n) {
  std::vector<Joiner> j;
  j.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    j.push_back({(i % 100 == 0 ? "ops" : "guest") + std::to_string(i),
                 "u" + std::to_string(i) + "@dial" + std::to_string(i / 3) + ".isp.example"});
  return j;
}

void NamesReply(Channel& c, const std::vector<std::string>& names) {
  c.window->SetMembers(names);
  c.window->HandleChannelEvent(kCodeMode, "irc.example", "+o me", "irc.example");
}

void JoinBurst(Channel& c, const std::vector<Joiner>& joiners) {
  for (const auto& j : joiners) c.window->HandleChannelEvent(kCodeJoin, j.nick, "", j.address);
}

void Quits(Channel& c, const std::vector<Joiner>& joiners, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    c.window->HandleChannelEvent(kCodeQuit, joiners[i * 2].nick, ":Quit: bye", joiners[i * 2].address);
}

void BM_ChannelNamesReply(benchmark::State& state) {
  Channel c;
  const auto names = Names(10000, "member");
  for (auto _ : state) {
    c.window->SetMembers(names);
    benchmark::DoNotOptimize(c.window->members().size());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ChannelNamesReply)->Unit(benchmark::kMillisecond);

void BM_ChannelJoinBurst(benchmark::State& state) {
  const auto names = Names(10000, "member");
  const auto joiners = Joiners(10000);
  std::size_t commands = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto c = std::make_unique<Channel>();
    NamesReply(*c, names);
    state.ResumeTiming();
    JoinBurst(*c, joiners);
    state.PauseTiming();
    commands = c->commands;
    c.reset();
    state.ResumeTiming();
  }
  state.counters["auto-ops"] = static_cast<double>(commands);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ChannelJoinBurst)->Unit(benchmark::kMillisecond);

void BM_ChannelQuits(benchmark::State& state) {
  const auto names = Names(10000, "member");
  const auto joiners = Joiners(10000);
  for (auto _ : state) {
    state.PauseTiming();
    auto c = std::make_unique<Channel>();
    NamesReply(*c, names);
    JoinBurst(*c, joiners);
    state.ResumeTiming();
    Quits(*c, joiners, 5000);
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ChannelQuits)->Unit(benchmark::kMillisecond);

// The whole sequence: 10,000 names, 10,000 joins, 5,000 quits (25,000 operations).
void BM_ChannelBusyEvening(benchmark::State& state) {
  const auto names = Names(10000, "member");
  const auto joiners = Joiners(10000);
  for (auto _ : state) {
    state.PauseTiming();
    auto c = std::make_unique<Channel>();
    state.ResumeTiming();
    NamesReply(*c, names);
    JoinBurst(*c, joiners);
    Quits(*c, joiners, 5000);
    benchmark::DoNotOptimize(c->window->members().size());
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 25000);
}
BENCHMARK(BM_ChannelBusyEvening)->Unit(benchmark::kMillisecond);

// N users of one host join, then half of them part and the other half quit; the time
// per operation is the figure (flat in N when nothing is quadratic).
void BM_ChannelOneHostChurn(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Joiner> joiners;
  joiners.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) joiners.push_back({"web" + std::to_string(i * 7919 % 1000003), "u@gateway.example"});
  for (auto _ : state) {
    state.PauseTiming();
    auto c = std::make_unique<Channel>();
    c->window->SetMembers({"me"});
    state.ResumeTiming();
    JoinBurst(*c, joiners);
    for (int i = 0; i < n; ++i) {
      const auto& j = joiners[static_cast<std::size_t>(i)];
      c->window->HandleChannelEvent(i % 2 ? kCodeQuit : kCodePart, j.nick, ":bye", j.address);
    }
    benchmark::DoNotOptimize(c->window->members().size());
    state.PauseTiming();
    c.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_ChannelOneHostChurn)->Arg(5000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
