// torva-cli: the headless front end, for automation, integration tests and benchmarks.
//
//   torva-cli [--home DIR] [--profile FILE] [--server HOST[:PORTS]] [--nick NICK] [--alt-nick NICK]
//
// Opens one server window from the profile (or the options given) and connects. Every
// display line is printed on standard output as: window name, a tab, the display category
// (0 for none), a tab, the text in UTF-8 without formatting codes. Each line read on
// standard input is typed into the server window ("/JOIN #chan", "/MSG #chan text"; a word
// that is not a command goes to the server as it is). End of input disconnects with the
// log-off message and exits 0, as does /EXIT.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "config/default_servers.h"
#include "config/options.h"
#include "display/format_codes.h"
#include "irc/command_processor.h"
#include "irc/command_table.h"
#include "irc/ctcp.h"
#include "irc/dispatch.h"
#include "irc/dispatch_windows.h"
#include "irc/net_transport.h"
#include "irc/server_window.h"
#include "irc/session_profile.h"
#include "net/poll_loop.h"
#include "net/resolver.h"
#include "net/sockets.h"
#include "platform/data_dir.h"
#include "platform/desktop_launcher.h"
#include "platform/sound_player.h"
#include "script/command_language.h"
#include "text/cp874.h"
#include "windows/input_line_commands.h"
#include "windows/message_window.h"

using namespace torva;

namespace {

void Usage() {
  std::fputs("usage: torva-cli [--home DIR] [--profile FILE] [--server HOST[:PORTS]] [--nick NICK] [--alt-nick NICK]\n",
             stderr);
}

// One output line: name TAB category TAB text, text in UTF-8 with every code byte gone.
void PrintLine(std::string_view window, std::string_view display_line) {
  int category = 0;
  if (!display_line.empty() && static_cast<unsigned char>(display_line[0]) >= 1 &&
      static_cast<unsigned char>(display_line[0]) <= 20) {
    category = static_cast<unsigned char>(display_line[0]);
    display_line.remove_prefix(1);
  }
  std::string plain = display::StripCodes(display_line);
  std::erase_if(plain, [](char c) { return static_cast<unsigned char>(c) < 32; });
  std::string out = text::Cp874ToUtf8(window);
  out += '\t';
  out += std::to_string(category);
  out += '\t';
  out += text::Cp874ToUtf8(plain);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

class CliServerView : public irc::ServerWindowView {
 public:
  void SetWindow(const irc::ServerWindow* w) { window_ = w; }
  void AddLine(std::string_view line) override {
    const std::string name = window_ && !window_->ServerHost().empty() ? window_->ServerHost() : "status";
    PrintLine(name, line);
  }

 private:
  const irc::ServerWindow* window_ = nullptr;
};

// A conversation window's view: its lines under the window's name.
class CliWindowView : public windows::MessageWindowView {
 public:
  explicit CliWindowView(std::string name) : name_(std::move(name)) {}
  void AddLine(std::string_view line) override { PrintLine(name_, line); }

 private:
  std::string name_;
};

// Every conversation window, whether the server's traffic or a command opens it, gets a
// view that prints.
class CliWindows {
 public:
  windows::MessageWindowHooks HooksFor(std::string_view name) {
    views_.push_back(std::make_unique<CliWindowView>(std::string(name)));
    return windows::MessageWindowHooks{views_.back().get()};
  }

 private:
  std::vector<std::unique_ptr<CliWindowView>> views_;
};

class CliCommands : public windows::WindowCommands {
 public:
  CliCommands(irc::ServerWindow& server, CliWindows& views, platform::Launcher& launcher, irc::CtcpHandler& ctcp)
      : WindowCommands(server, windows::MessageWindowHooks{.launcher = &launcher}), views_(views), ctcp_(ctcp) {}

  // /EXIT ends the program as the end of input does; the frame's other commands have no
  // windows to act on here. The user's own SOUND and MEDIA requests are heard here too.
  bool exit_requested = false;
  bool RunDelegated(irc::ServerWindow& server, irc::SessionWindow* source, int id, std::string_view word,
                    std::string_view rest) override {
    if (id == irc::kCmdSound || id == irc::kCmdMedia) {
      ctcp_.sounds().Play(server, {.file = rest}, server.loop().NowMs());
      return true;
    }
    if (id != irc::kCmdExit) return WindowCommands::RunDelegated(server, source, id, word, rest);
    exit_requested = true;
    return true;
  }

 protected:
  std::shared_ptr<windows::MessageWindow> CreateWindow(windows::WindowKind kind, std::string name) override {
    auto hooks = views_.HooksFor(name);
    return windows::MessageWindow::Create(server_, kind, std::move(name), hooks);
  }

 private:
  CliWindows& views_;
  irc::CtcpHandler& ctcp_;
};

// Input from a terminal is UTF-8; bytes that are not are taken as code page 874 already.
std::string InputToCp874(std::string_view line) {
  return text::IsValidUtf8(line) ? text::Utf8ToCp874(line) : std::string(line);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string home, profile_name, server, nick, alt_nick;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--version") {
      std::puts("torva-cli 0.1.0");
      return 0;
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (arg == "--home") {
      ok = value(home);
    } else if (arg == "--profile") {
      ok = value(profile_name);
    } else if (arg == "--server") {
      ok = value(server);
    } else if (arg == "--nick") {
      ok = value(nick);
    } else if (arg == "--alt-nick") {
      ok = value(alt_nick);
    } else {
      ok = false;
    }
    if (!ok) {
      Usage();
      return 2;
    }
  }

  const platform::DataDir data_dir(platform::ChooseDataDir(home));
  std::string error;
  if (!data_dir.Ensure(&error)) {
    std::fprintf(stderr, "torva-cli: %s\n", error.c_str());
    return 1;
  }
  {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto candidates = config::ShippedFileCandidates(program.parent_path(), config::kServerListFile);
    config::InstallDefaultServerList(data_dir, candidates);
  }
  const auto profile = config::ProfilePath(profile_name, data_dir);
  irc::SessionSettings settings = irc::LoadSessionSettings(profile, data_dir);
  if (!server.empty()) settings.connection_entry = "CLI:" + server;
  if (!nick.empty()) settings.nick = text::Utf8ToCp874(nick);
  if (!alt_nick.empty()) settings.alternate_nick = text::Utf8ToCp874(alt_nick);
  if (settings.nick.empty()) settings.nick = "torva";

  net::PollLoop loop;
  auto resolver = net::MakeSystemResolver(loop);
  net::SocketLayer layer(loop, *resolver);
  CliServerView view;
  CliWindows window_views;
  irc::MessageWindowHost host;
  host.make_hooks = [&](irc::ServerWindow&, windows::WindowKind, std::string_view name) {
    return window_views.HooksFor(name);
  };
  irc::DispatchSetup dispatch;
  dispatch.host = &host;
  dispatch.data_dir = data_dir;
  irc::CommandProcessor* processor = nullptr;  // the LINKS flags live with the commands
  dispatch.links_request = [&] { return processor ? processor->links_request() : irc::LinksOptions{}; };
  platform::DesktopLauncher launcher;
  platform::LauncherSoundPlayer sound_player(launcher);
  irc::CtcpHandler ctcp({.sound_player = &sound_player, .opener = &launcher});
  dispatch.ctcp = &ctcp;
  irc::ServerDispatcher dispatcher(std::move(dispatch));
  script::AliasCallbacks alias_callbacks;  // aliases named by /CALLBACK
  irc::ServerWindow::Hooks hooks;
  hooks.view = &view;
  hooks.dispatcher = &dispatcher;
  hooks.callbacks = &alias_callbacks;
  irc::ServerWindow window(loop, irc::NetTransportFactory(layer), settings, hooks);
  view.SetWindow(&window);
  ctcp.Attach(window);
  CliCommands commands(window, window_views, launcher, ctcp);
  commands.processor().SetDispatcher(&dispatcher);
  commands.script().SetFileDirectory(data_dir.path());
  alias_callbacks.language = &commands.script();
  commands.Install();
  processor = &commands.processor();

  bool input_done = false;
  std::string pending;
  const auto stdin_watch = loop.Watch(STDIN_FILENO, net::kIoRead, [&](unsigned) {
    char buf[4096];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      input_done = true;
      return;
    }
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t lf;
    while ((lf = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) commands.processor().ServerInput(InputToCp874(line));
    }
  });
  const auto ticker = loop.AddTimer(1000, true, [&] { window.Tick(); });

  window.ConnectOrCancel();
  auto done = [&] { return input_done || commands.exit_requested; };
  while (!done()) loop.RunUntil(done, 60 * 60 * 1000);
  loop.Unwatch(stdin_watch);
  loop.CancelTimer(ticker);

  if (!pending.empty()) commands.processor().ServerInput(InputToCp874(pending));
  window.UserDisconnect();
  // Let the graceful close deliver the QUIT line before the process ends.
  loop.RunUntil([&] { return layer.LingeringCount() == 0; }, 5000);
  return 0;
}
