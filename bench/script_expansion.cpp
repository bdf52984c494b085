// Running a 10-line alias with parameters as an event or alias call does: the body
// fetched from the store, the parameter list built, the inlining and substitution
// passes, then the execution pass (expand-only, so the measure is the expansion and not
// the sending). Reported as alias runs per second.
#include <benchmark/benchmark.h>

#include "irc/command_processor.h"
#include "net/poll_loop.h"
#include "script/command_language.h"

namespace {

using namespace torva;

// Each iteration repeats the whole call path: fetch GREET's body, build parameters from the
// argument text, add nick and address, expand, then execute in expand-only mode.
void BM_ExpandTenLineAlias(benchmark::State& state) {
  net::PollLoop loop;
  irc::ServerWindow server(
      loop, [] { return std::unique_ptr<irc::SessionTransport>(); }, irc::SessionSettings{});
  irc::CommandProcessor processor(server);
  script::CommandLanguage language(processor);
  language.user_variables().Set("greeting", "hello there");
  // GREET's "/inner" line calls this alias, so the inlining pass has a nested alias to pull in.
  language.aliases().Set("INNER", {"/notice $nick $greeting $+ , $1 $+ !"});
  language.aliases().Set(
      "GREET", {"; a greeting in several steps", "/msg $1 $greeting from # ($2)", "/notice $nick *2",
                "/quote MODE $# +v $1", "/inner", "/msg $1 \\2bold\\2 and %1 again", "/describe # waves at $1 $+ ,$2",
                "/quote PRIVMSG $1 :$3 $4 $5 $6", "/msg $nick $unknown $address", "/quote NOTICE $2 :*3", "/msg # $0"});
  std::int64_t lines = 0;
  for (auto _ : state) {
    // ToScriptLines returns a new object, so every iteration starts again from the stored,
    // unexpanded lines.
    auto body = script::ToScriptLines(*language.aliases().Fetch("greet"));
    script::VariableList params = script::AliasCallParameters("bob carol and some more words here");
    params.Set("nick", "dave");
    params.Set("address", "dave@host.example");
    // A halted expansion is reported as an error, but the iteration still runs the execution pass.
    if (!language.ExpandLines(nullptr, body, "#channel", params)) state.SkipWithError("expansion halted");
    language.ExecuteLines(nullptr, body, "#channel", params, script::ExecuteMode::kExpandOnly);
    // body's size is taken after both passes, so the lines counter follows whatever the expansion
    // left.
    lines += static_cast<std::int64_t>(body.size());
    benchmark::DoNotOptimize(body.back().text().data());
  }
  state.SetItemsProcessed(state.iterations());
  // kIsRate divides the total by elapsed time, giving lines per second beside the runs per second
  // above.
  state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExpandTenLineAlias)->Iterations(100000);

// The same call path with a five-line STATUS body dense with identifier words, on a server whose
// settings carry a connection entry, nick and sound path.
void BM_ExpandAliasWithIdentifiers(benchmark::State& state) {
  net::PollLoop loop;
  irc::SessionSettings settings;
  settings.connection_entry = "BenchNet:irc.bench.example:6667";
  settings.nick = "benchuser";
  settings.options.sound_path = "C:\\torva\\sounds";
  irc::ServerWindow server(
      loop, [] { return std::unique_ptr<irc::SessionTransport>(); }, std::move(settings));
  irc::CommandProcessor processor(server);
  script::CommandLanguage language(processor);
  language.user_variables().Set("greeting", "hello there");
  // 18 identifier words among the other "$" words.
  language.aliases().Set("STATUS", {"/msg $1 $greeting from $me on $netid $server as $usermode",
                                    "/notice $1 it is $day $date $time", "/quote AWAY : $version $ME $+ @ $+ $host",
                                    "/msg $1 sounds in $soundpath topic: $topic $members $snick $audience",
                                    "/msg $1 $$me $Date $Server $unknown *2"});
  std::int64_t words = 0;
  for (auto _ : state) {
    auto body = script::ToScriptLines(*language.aliases().Fetch("status"));
    // params can be const here, since unlike GREET nothing is added to it after it is built.
    const script::VariableList params = script::AliasCallParameters("bob carol");
    if (!language.ExpandLines(nullptr, body, "#channel", params)) state.SkipWithError("expansion halted");
    language.ExecuteLines(nullptr, body, "#channel", params, script::ExecuteMode::kExpandOnly);
    // 18 is the identifier count stated above, added per run whatever the expansion produced, so
    // the counter reads as identifiers per second.
    words += 18;
    benchmark::DoNotOptimize(body.back().text().data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["identifiers"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExpandAliasWithIdentifiers)->Iterations(100000);

}  // namespace
