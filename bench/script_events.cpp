// What the user's events cost an incoming channel line: a channel window with its member
// list shows a message from a member, with events off, with an events file of 1,000
// event lines over 10 levels and 1,000 user entries where no line matches the message,
// and with one where a line matches (its body empty, so the figure is the matching
// alone) and one with a one-command body. Three quarters of the lines are ON TEXT lines
// of the message's channel, each with its own pattern, and the sender's level is the
// fifth, so a message that matches nothing is compared with 375 of them. Reported as
// time per line; the differences to events off are what events add.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "irc/command_processor.h"
#include "irc/server_window.h"
#include "net/poll_loop.h"
#include "script/command_language.h"
#include "windows/message_window.h"

namespace {

using namespace torva;

constexpr int kLevels = 10;
constexpr int kUsersPerLevel = 100;
constexpr int kLinesPerLevel = 100;

// What the handler of a matching line does.
enum class Handler { kNone, kEmptyBody, kOneCommand };

// A level's user entries: nick masks, host masks and full masks, some with channel lists.
std::vector<std::string> Users(int level) {
  std::vector<std::string> users;
  for (int i = 0; i < kUsersPerLevel; ++i) {
    const std::string n = std::to_string(level * kUsersPerLevel + i);
    switch (i % 4) {
      case 0: users.push_back("user" + n + "!*@*"); break;
      case 1: users.push_back("*!*@host" + n + ".example"); break;
      case 2: users.push_back("nick" + n + "!ident" + n + "@*.isp" + n + ".example"); break;
      default: users.push_back("*!*@gw" + n + ".example:#big,#other"); break;
    }
  }
  return users;
}

// The words of the ON TEXT patterns: numbered words (a byte the message lacks passes a
// line over at once), or words made only of the message's own letters, which have to be
// searched for.
enum class Patterns { kNumbered, kMessageLetters };

std::string PatternWord(Patterns patterns, const std::string& n, int i) {
  static const char* const kWords[] = {"devil", "honey", "bright", "sliver", "tiger", "ghost", "lobby", "ridge"};
  if (patterns == Patterns::kNumbered) return "word" + n;
  return std::string(kWords[i % 8]) + " " + kWords[i / 8 % 8];
}

// A level's event lines: every kind of event, most of them ON TEXT with patterns the
// benchmark's message does not match.
std::vector<std::string> Lines(int level, Handler handler, Patterns patterns) {
  static const char* const kOthers[] = {"ON JOIN:#big:/notice $nick welcome", "ON PART:#:/msg # bye $nick",
                                        "ON KICK:*:#big:/msg # ouch",         "ON NOTICE:*secret*:#:/echo $0",
                                        "ON ACTION:*dances*:#big:/me dances", "VERSION:/notice $nick no"};
  std::vector<std::string> lines;
  for (int i = 0; i < kLinesPerLevel; ++i) {
    const std::string n = std::to_string(level * kLinesPerLevel + i);
    if (i % 4 == 3)
      lines.emplace_back(kOthers[i / 4 % std::size(kOthers)]);
    else
      lines.push_back("ON TEXT:*" + PatternWord(patterns, n, i) + "*:#big:/msg # heard word" + n + " from $nick");
  }
  // The benchmark's sender has the fifth level; its first line matches when asked.
  if (level == 4 && handler == Handler::kEmptyBody) lines.insert(lines.begin(), "ON TEXT:hello*:#big:");
  if (level == 4 && handler == Handler::kOneCommand)
    lines.insert(lines.begin(), "ON TEXT:hello*:#big:/quote PRIVMSG # :hi $nick");
  return lines;
}

struct Channel {
  net::PollLoop loop;
  std::unique_ptr<irc::ServerWindow> server;
  std::unique_ptr<irc::CommandProcessor> processor;
  std::unique_ptr<script::CommandLanguage> language;
  std::shared_ptr<windows::MessageWindow> window;

  Channel(bool events, Handler handler, Patterns patterns) {
    irc::SessionSettings s;
    s.nick = "me";
    server = std::make_unique<irc::ServerWindow>(
        loop, [] { return std::unique_ptr<irc::SessionTransport>(); }, std::move(s));
    server->SetNewNick("me");
    processor = std::make_unique<irc::CommandProcessor>(*server);
    language = std::make_unique<script::CommandLanguage>(*processor);
    server->SetCommandExecutor(
        [this](irc::ServerWindow&, std::string_view line) { processor->ExecuteLine(nullptr, line); });
    window = windows::MessageWindow::Create(*server, windows::WindowKind::kChannel, "#big", {});
    std::vector<std::string> names{"@me"};
    for (int i = 0; i < 200; ++i) names.push_back("member" + std::to_string(i));
    window->SetMembers(names);
    if (!events) return;
    auto file = std::make_shared<script::EventsFile>();
    file->events.SetEnabled(true);
    for (int l = 0; l < kLevels; ++l) {
      script::UserLevel& level = file->events.AddLevel("level" + std::to_string(l));
      level.SetUsers(Users(l));
      level.SetEventLines(Lines(l, handler, patterns));
    }
    language->events().Bind(std::move(file));
    server->SetEventSink(&language->events());
  }
  ~Channel() { server->SetEventSink(nullptr); }
};

// First argument 0: events off; 1: no line matches; 2: a line with an empty body matches;
// 3: a line whose body sends one line matches. Second: the patterns' words (Patterns).
void BM_ChannelLineWithEvents(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const Handler handler = mode == 2 ? Handler::kEmptyBody : mode == 3 ? Handler::kOneCommand : Handler::kNone;
  Channel c(mode != 0, handler, static_cast<Patterns>(state.range(1)));
  // A member of the fifth level (its host mask "*!*@host401.example").
  const std::string nick = "someone", address = "ident@host401.example";
  const std::string text = "hello everybody, how is the evening going";
  for (auto _ : state) c.window->ShowMessageLine(windows::kCodePrivmsg, nick, text, address);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChannelLineWithEvents)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

}  // namespace
