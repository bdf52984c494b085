// Typed text through the input line and the command processor: a pasted 4 KB text cut
// into message lines, single messages echoed into a channel window, and a mass op of 40
// names (of 300 members). Reported as bytes or commands per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "irc/server_window.h"
#include "net/poll_loop.h"
#include "windows/input_line.h"
#include "windows/input_line_commands.h"
#include "windows/member_actions.h"

namespace {

using namespace torva;
using namespace torva::windows;

// A session whose transport factory yields an empty pointer, with the command set installed and a
// channel window #bench holding 301 members: @me plus member0 to member299.
struct Session {
  net::PollLoop loop;
  std::unique_ptr<irc::ServerWindow> server;
  std::unique_ptr<WindowCommands> commands;
  std::shared_ptr<MessageWindow> window;

  Session() {
    irc::SessionSettings s;
    s.nick = "me";
    server = std::make_unique<irc::ServerWindow>(
        loop, [] { return std::unique_ptr<irc::SessionTransport>(); }, std::move(s));
    server->SetNewNick("me");
    commands = std::make_unique<WindowCommands>(*server);
    commands->Install();
    window = MessageWindow::Create(*server, WindowKind::kChannel, "#bench");
    std::vector<std::string> names{"@me"};
    for (int i = 0; i < 300; ++i) names.push_back("member" + std::to_string(i));
    window->SetMembers(names);
  }
};

// Repeats a sentence carrying two \x02 codes and cuts it to exactly `size` bytes, so the cut may
// fall inside a word.
std::string Paste(std::size_t size) {
  std::string s;
  while (s.size() < size) s += "word\x02 bold\x02 and a longer stretch of plain text, ";
  s.resize(size);
  return s;
}

void BM_SplitPastedText(benchmark::State& state) {
  const std::string text = Paste(4096);
  for (auto _ : state) benchmark::DoNotOptimize(SplitTypedText(text, "#bench"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitPastedText);

void BM_TypedMessage(benchmark::State& state) {
  Session s;
  // The input line feeds the channel window and the session's command processor, so each line goes
  // through the same path as typed text.
  InputLine input(*s.window, s.commands->processor());
  for (auto _ : state) input.HandleInput("a typical line of chat text, neither short nor long", false);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TypedMessage);

void BM_MassOp40(benchmark::State& state) {
  Session s;
  std::string names;
  // Builds " member0" through " member39", forty of the 300 members; items count each name, so the
  // rate is names per second.
  for (int i = 0; i < 40; ++i) names += " member" + std::to_string(i);
  const std::string line = "/massop #bench" + names;
  // Run with a null window; the channel is named in the line itself.
  for (auto _ : state) s.commands->processor().ExecuteLine(nullptr, line);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 40));
}
BENCHMARK(BM_MassOp40);

}  // namespace
