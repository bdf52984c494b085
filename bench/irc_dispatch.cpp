// A recorded mixed server stream (channel text, joins, parts, quits, nick changes, modes,
// notices and numeric replies) read from the connection, parsed, dispatched into three
// channel windows and the server window, each with a text view: from bytes on the socket
// to rows in the text views. Reported as lines per second.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/irc/fake_transport.h"
#include "../tests/support/display_recording_canvas.h"
#include "../tests/support/manual_loop.h"
#include "display/text_scroller.h"
#include "irc/dispatch.h"
#include "irc/server_window.h"
#include "text/cp874.h"
#include "windows/connection.h"
#include "windows/message_window.h"

using namespace torva;
using namespace torva::text::literals;

namespace {

// A text view of a window: every display line becomes rows.
struct ScrollerView : windows::MessageWindowView, irc::ServerWindowView {
  explicit ScrollerView(display::Canvas& canvas) : view(canvas) {
    view.SetTextFont({"Bench", 9, 0});
    view.SetBounds(600, 400);
    view.SetMaxLines(1000);
  }
  void AddLine(std::string_view line) override { view.AddLine(line); }
  display::TextScroller view;
};

std::string Nick(int i) { return "user" + std::to_string(i); }
std::string Prefix(int i) {
  return ":" + Nick(i) + "!~u" + std::to_string(i) + "@host" + std::to_string(i % 37) + ".example.net";
}

// One recorded stretch of traffic; the members it adds it also removes, so it can be
// replayed any number of times over the same windows.
std::string RecordedStream(int* line_count) {
  const char* channels[] = {"#alpha", "#beta", "#gamma"};
  const std::string thai = std::string("สวัสดีครับทุกคนวันนี้อากาศดีมาก"_cp874);
  std::string s;
  int lines = 0;
  auto add = [&](const std::string& l) {
    s += l;
    s += "\r\n";
    ++lines;
  };
  for (int round = 0; round < 50; ++round) {
    const std::string ch = channels[round % 3];
    const int guest = 1000 + round;
    add(Prefix(guest) + " JOIN :" + ch);
    for (int i = 0; i < 12; ++i) {
      const int who = (round * 13 + i) % 150;
      const std::string chan = channels[(round + i) % 3];
      if (i % 4 == 3) {
        add(Prefix(who) + " PRIVMSG " + chan + " :" + thai + " " + std::to_string(i));
      } else {
        add(Prefix(who) + " PRIVMSG " + chan + " :some ordinary channel chatter, line " + std::to_string(i) +
            " of round " + std::to_string(round));
      }
    }
    add(Prefix(round % 150) + " MODE " + ch + " +v " + Nick(guest));
    add(Prefix(round % 150) + " NOTICE " + ch + " :a notice to everybody in " + ch);
    add(Prefix(guest) + " NICK :" + Nick(guest) + "x");
    add(":" + Nick(guest) + "x!~g@guest.example.net MODE " + ch + " -v " + Nick(guest) + "x");
    add(":irc.bench.test 352 me " + ch + " ~u host.example irc.bench.test " + Nick(round) + " H :0 Real Name");
    add(":irc.bench.test 332 me " + ch + " :topic of the channel, round " + std::to_string(round));
    add(":irc.bench.test 333 me " + ch + " " + Nick(round) + " 1700000000");
    if (round % 2) {
      add(":" + Nick(guest) + "x!~g@guest.example.net PART " + ch + " :bye");
    } else {
      add(":" + Nick(guest) + "x!~g@guest.example.net QUIT :Quit: gone");
    }
  }
  *line_count = lines;
  return s;
}

void BM_DispatchMixedStream(benchmark::State& state) {
  torva::testing::RecordingCanvas canvas;
  canvas.record = false;
  torva::testing::ManualLoop loop;
  torva::testing::FakeNet net;
  ScrollerView server_view(canvas);
  std::vector<std::unique_ptr<ScrollerView>> views;

  // The views of the connection: a text view per window.
  struct Views final : windows::ConnectionViews {
    display::Canvas* canvas = nullptr;
    ScrollerView* server_view = nullptr;
    std::vector<std::unique_ptr<ScrollerView>>* views = nullptr;
    irc::ServerWindowView* ServerTextView() override { return server_view; }
    windows::MessageWindowView* CreateWindowView(windows::WindowKind, std::string_view) override {
      views->push_back(std::make_unique<ScrollerView>(*canvas));
      return views->back().get();
    }
  } connection_views;
  connection_views.canvas = &canvas;
  connection_views.server_view = &server_view;
  connection_views.views = &views;
  // Nothing is written: logging is off.
  windows::ConnectionList connections(
      {.loop = loop,
       .transports = [&] { return std::make_unique<torva::testing::FakeTransport>(net); },
       .data_dir = platform::DataDir(std::filesystem::temp_directory_path())});
  irc::SessionSettings settings;
  settings.connection_entry = "Bench:irc.bench.test:6667";
  settings.nick = "me";
  irc::ServerWindow& server = connections.Open(settings, connection_views).server();
  server.ConnectOrCancel();
  net.AcceptConnect();
  std::string login = ":irc.bench.test 001 me :Welcome\r\n:irc.bench.test 376 me :End\r\n";
  for (const char* ch : {"#alpha", "#beta", "#gamma"}) {
    login += std::string(":me!~me@client JOIN :") + ch + "\r\n";
    // Servers split NAMES into lines of at most 512 bytes.
    for (int first = 0; first < 150; first += 30) {
      std::string names = std::string(":irc.bench.test 353 me = ") + ch + " :" + (first == 0 ? "@me " : "");
      for (int i = first; i < first + 30; ++i) names += std::string(i % 10 == 0 ? "@" : "") + Nick(i) + " ";
      login += names + "\r\n";
    }
    login += std::string(":irc.bench.test 366 me ") + ch + " :End\r\n";
  }
  net.Deliver(login);
  if (!server.logged_in() || server.windows().size() != 3) {
    state.SkipWithError("session did not come up");
    return;
  }

  auto count_members = [&] {
    std::size_t members = 0;
    for (const auto& w : server.windows())
      if (auto* m = dynamic_cast<windows::MessageWindow*>(w.get())) members += m->members().size();
    return static_cast<double>(members);
  };
  const double members_before = count_members();
  int lines = 0;
  const std::string stream = RecordedStream(&lines);
  constexpr std::size_t kChunk = 4096;  // what one socket read hands over
  std::int64_t total_lines = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += kChunk) net.Deliver(stream.substr(at, kChunk));
    total_lines += lines;
    net.TakeSentLines();
  }
  state.SetItemsProcessed(total_lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(stream.size()) * state.iterations());
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(total_lines), benchmark::Counter::kIsRate);
  int rows = server_view.view.TextCount();
  for (const auto& v : views) rows += v->view.TextCount();
  state.counters["rows_held"] = rows;
  // The stream leaves the member lists as it found them.
  state.counters["members_before"] = members_before;
  state.counters["members_after"] = count_members();
}
BENCHMARK(BM_DispatchMixedStream)->Unit(benchmark::kMillisecond);

}  // namespace
