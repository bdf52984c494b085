// torva-cli: the headless front end, for automation, integration tests and benchmarks.
//
//   torva-cli [--home DIR] [--profile FILE] [--server HOST[:[+]PORTS]] [--nick NICK] [--alt-nick NICK]
//             [--charset cp874|utf-8|auto] [--offline] [--ident-address ADDR]
//             [--control-dir DIR | --no-control]
//
// Opens one server window from the profile (or the options given) and connects; with
// --offline, or when neither --server nor the profile names a server, the window stays
// unconnected (commands that need a server say so; scripts run). Every display line is
// printed on standard output as: window name, a tab, the display category (0 for none), a
// tab, the text in UTF-8 without formatting codes. Each line read on standard input is
// typed into the server window ("/JOIN #chan", "/MSG #chan text"). /LOGIN profile opens
// another connection. End of input disconnects with the log-off message and exits 0, as
// does /EXIT. "/popup [place [name [window [nick...]]]]" lists the popup menus, lists a
// menu's entries by name, or runs an entry; /RUNMENU chooses main-menu items by name.
// The ident server runs when "tident.ini" says so or /SET IDENTD ON switches it on, on
// every local address unless --ident-address names one; its log is printed under "ident".
// The control service "TORVA" (torva-dde) listens in the user's socket directory, or in
// --control-dir; --no-control leaves it off. Its active window is the first server window.

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/default_servers.h"
#include "config/options.h"
#include "config/profile.h"
#include "display/categories.h"
#include "display/format_codes.h"
#include "irc/net_transport.h"
#include "irc/session_profile.h"
#include "irc/wire_charset.h"
#include "net/poll_loop.h"
#include "net/resolver.h"
#include "net/sockets.h"
#include "platform/data_dir.h"
#include "platform/desktop_launcher.h"
#include "services/ident_server.h"
#include "text/ascii_case.h"
#include "text/cp874.h"
#include "windows/connection.h"
#include "windows/control_service.h"
#include "windows/frame_connection.h"
#include "windows/popup_runner.h"

using namespace torva;

namespace {

void Usage() {
  std::fputs(
      "usage: torva-cli [--home DIR] [--profile FILE] [--server HOST[:[+]PORTS]] [--nick NICK] [--alt-nick NICK] "
      "[--charset cp874|utf-8|auto] [--offline] [--ident-address ADDR] [--control-dir DIR | --no-control]\n",
      stderr);
}

// Standard output, written once per pass of the event loop rather than once a line: a
// burst of thousands of lines costs a few writes. Without a loop (before it exists, after
// it ends) lines are written at once.
class LineOutput {
 public:
  static LineOutput& Shared() {
    static LineOutput output;
    return output;
  }
  void SetLoop(net::EventLoop* loop) {
    Flush();
    loop_ = loop;
  }
  void Add(std::string_view bytes) {
    pending_ += bytes;
    if (!loop_) {
      Flush();
    } else if (!flush_posted_) {
      flush_posted_ = true;
      loop_->Post([this] { Flush(); });
    }
  }
  void Flush() {
    flush_posted_ = false;
    if (pending_.empty()) return;
    std::fwrite(pending_.data(), 1, pending_.size(), stdout);
    std::fflush(stdout);
    pending_.clear();
  }

 private:
  net::EventLoop* loop_ = nullptr;
  bool flush_posted_ = false;
  std::string pending_;
};

// One output line: name TAB category TAB text, text in UTF-8 with every code byte gone.
void PrintLine(std::string_view window, std::string_view display_line) {
  int category = 0;
  if (!display_line.empty() && display::IsCategory(static_cast<unsigned char>(display_line[0]))) {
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
  LineOutput::Shared().Add(out);
}

// A conversation window's view: its lines under the window's name.
class CliWindowView final : public windows::MessageWindowView {
 public:
  explicit CliWindowView(std::string name) : name_(std::move(name)) {}
  void AddLine(std::string_view line) override { PrintLine(name_, line); }
  // A page banner: its address, its text and its links, as information lines.
  void ShowBanner(const windows::PageBanner* banner) override {
    const std::string info(1, static_cast<char>(display::kInformation));
    if (!banner) return PrintLine(name_, info + "Banner removed");
    PrintLine(name_, info + "Banner: " + banner->address);
    PrintLine(name_, info + banner->text.substr(std::min(banner->text.find_first_not_of(' '), banner->text.size())));
    for (const std::string& link : banner->links) PrintLine(name_, info + "Link: " + link);
  }

 private:
  std::string name_;
};

// The web side's message boxes: error lines of the status window.
class CliWebView final : public windows::WebView {
 public:
  void MessageBox(std::string_view text, std::string_view) override {
    PrintLine("status", std::string(1, static_cast<char>(display::kErrorMessage)) + std::string(text));
  }
};

// The views of one connection: every line printed under its window's name.
class CliViews final : public windows::ConnectionViews, public irc::ServerWindowView {
 public:
  irc::ServerWindowView* ServerTextView() override { return this; }
  windows::MessageWindowView* CreateWindowView(windows::WindowKind, std::string_view name) override {
    views_.push_back(std::make_unique<CliWindowView>(std::string(name)));
    return views_.back().get();
  }
  void ConnectionEnded() override { connection = nullptr; }

  void AddLine(std::string_view line) override {
    const irc::ServerWindow* server = connection ? &connection->server() : nullptr;
    PrintLine(server && !server->ServerHost().empty() ? server->ServerHost() : "status", line);
  }

  windows::Connection* connection = nullptr;

 private:
  std::vector<std::unique_ptr<CliWindowView>> views_;
};

// The frame of a program without windows: /EXIT ends it, /LOGIN opens another connection;
// arranging windows is not available.
// The file server's log as lines of a window named "fserve".
class CliFileServerView final : public fserve::View {
 public:
  void AddLine(std::string_view line) override { PrintLine("fserve", line); }
  void UsersChanged() override {}
};

class CliFrame final : public windows::FrameView {
 public:
  bool exit_requested = false;
  std::function<void(const std::filesystem::path&)> open_profile;
  std::function<MenuResult(std::string_view)> choose_menu_item;

  void Exit() override { exit_requested = true; }
  bool OpenProfile(const std::filesystem::path& profile) override {
    open_profile(profile);
    return true;
  }
  MenuResult ChooseMenuItem(std::string_view name) override { return choose_menu_item(name); }
};

// "/popup ..." (A-Z case ignored): the rest of the line, else nothing.
std::optional<std::string_view> PopupLine(std::string_view line) {
  constexpr std::string_view kWord = "/popup";
  if (line.size() < kWord.size() || !text::EqualsNoCase(line.substr(0, kWord.size()), kWord)) return std::nullopt;
  line.remove_prefix(kWord.size());
  if (!line.empty() && line.front() != ' ') return std::nullopt;
  return line;
}

// Input from a terminal is UTF-8; bytes that are not are taken as code page 874 already.
std::string InputToCp874(std::string_view line) {
  return text::IsValidUtf8(line) ? text::Utf8ToCp874(line) : std::string(line);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string home, profile_name, server, nick, alt_nick, ident_address = "0.0.0.0", control_dir;
  bool control = true;
  std::optional<irc::WireCharset> charset;
  bool offline = false;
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
    } else if (arg == "--charset") {
      std::string name;
      charset = value(name) ? irc::ParseWireCharset(name) : std::nullopt;
      ok = charset.has_value();
    } else if (arg == "--ident-address") {
      ok = value(ident_address);
    } else if (arg == "--offline") {
      offline = true;
    } else if (arg == "--control-dir") {
      ok = value(control_dir);
    } else if (arg == "--no-control") {
      control = false;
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
  config::InstallShippedServerList(data_dir);
  const auto profile = config::ProfilePath(profile_name, data_dir);
  irc::SessionSettings settings = irc::LoadSessionSettings(profile, data_dir);
  if (!server.empty()) settings.connection_entry = "CLI:" + server;
  if (!nick.empty()) settings.nick = text::Utf8ToCp874(nick);
  if (!alt_nick.empty()) settings.alternate_nick = text::Utf8ToCp874(alt_nick);
  if (settings.nick.empty()) settings.nick = "torva";
  if (charset) settings.wire_charset = *charset;
  // A profile without a server entry has nothing to connect to.
  if (server.empty() && config::ReadProfileUser(profile).server_pref.empty()) offline = true;

  net::PollLoop loop;
  LineOutput::Shared().SetLoop(&loop);
  auto resolver = net::MakeSystemResolver(loop);
  net::SocketLayer layer(loop, *resolver);
  platform::DesktopLauncher launcher;
  // The program's ident server, started now when its settings say so.
  const auto ident_file = data_dir.File(services::kIdentSettingsFile);
  const services::IdentSettings ident_settings = services::IdentSettings::Load(ident_file);
  services::IdentServer ident(layer, ident_settings, ident_address);
  ident.on_log = [](std::string_view line) { PrintLine("ident", line); };
  if (ident_settings.enabled) {
    std::string ident_error;
    if (!ident.SetActive(true, &ident_error)) {
      std::replace(ident_error.begin(), ident_error.end(), '\r', ' ');
      PrintLine("ident", std::string(1, display::kErrorMessage) + ident_error);
    }
  }
  CliFrame frame;
  CliFileServerView file_server_view;  // outlives the connections and their file server
  windows::ConnectionList connections(
      {.loop = loop,
       .transports = irc::NetTransportFactory(layer),
       .data_dir = data_dir,
       .frame = &frame,
       .launcher = &launcher,
       // Messages about alias and events files: status lines.
       .file_messages =
           [](std::string_view m) { PrintLine("status", std::string(1, display::kErrorMessage) + std::string(m)); },
       .sockets = &layer,
       .dcc_progress_seconds = 10,
       .ident_server = &ident});
  connections.services().file_server_opening = [&](fserve::FileServer& s) { s.SetView(&file_server_view); };
  CliWebView web_view;
  connections.web().SetView(&web_view);
  std::vector<std::unique_ptr<CliViews>> views;
  auto open = [&](irc::SessionSettings s) -> windows::Connection& {
    views.push_back(std::make_unique<CliViews>());
    windows::Connection& c = connections.Open(std::move(s), *views.back());
    views.back()->connection = &c;
    return c;
  };
  windows::Connection& first = open(std::move(settings));
  frame.open_profile = [&](const std::filesystem::path& path) {
    // After the /LOGIN line is over.
    loop.Post([&, path] {
      open(windows::SessionSettingsFromProfile(config::ReadProfileUser(path), data_dir, path))
          .server()
          .ConnectOrCancel();
    });
  };

  // The active window of a program without windows is the server window.
  frame.choose_menu_item = [&](std::string_view name) {
    return connections.Contains(&first) ? windows::ChooseMainMenuItem(first, name, nullptr)
                                        : windows::FrameView::MenuResult::kNotFound;
  };

  // Other programs' questions and commands; the program goes on without them when the
  // service cannot start.
  std::optional<windows::ControlService> control_service;
  if (control) {
    control_service.emplace(loop, connections, [&]() -> std::optional<windows::ControlWindow> {
      if (!connections.Contains(&first)) return std::nullopt;
      return windows::ControlWindow{&first, nullptr};
    });
    if (std::string why; !control_service->Start(windows::ControlSocketPath(control_dir), &why)) {
      PrintLine("status", std::string(1, display::kErrorMessage) + std::string(windows::kControlRegistrationFailed));
      std::fprintf(stderr, "torva-cli: %s\n", why.c_str());
    }
  }

  bool input_done = false;
  std::string pending;
  auto type = [&](std::string_view line) {
    if (!connections.Contains(&first)) return;
    const std::string typed = InputToCp874(line);
    if (const auto popup = PopupLine(typed)) {
      for (const std::string& shown : windows::PopupCommand(first, *popup)) PrintLine("popup", shown);
      return;
    }
    first.TypeServerInput(typed);
  };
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
      if (!line.empty()) type(line);
    }
  });
  const auto ticker = loop.AddTimer(1000, true, [&] { connections.Tick(); });

  if (!offline) first.server().ConnectOrCancel();
  auto done = [&] { return input_done || frame.exit_requested || !connections.Contains(&first); };
  while (!done()) loop.RunUntil(done, 60 * 60 * 1000);
  loop.Unwatch(stdin_watch);
  loop.CancelTimer(ticker);

  if (!pending.empty()) type(pending);
  control_service.reset();
  for (const auto& c : connections.connections()) c->server().UserDisconnect();
  connections.CloseAll();
  connections.web().SetView(nullptr);
  // Saved as it stands at the end, switched on or off.
  const services::IdentSettings ident_final = ident.settings();
  ident.SetActive(false);
  if (std::string save_error; !ident_final.Save(ident_file, &save_error))
    std::fprintf(stderr, "torva-cli: %s\n", save_error.c_str());
  // Let the graceful close deliver the QUIT line before the process ends.
  loop.RunUntil([&] { return layer.LingeringCount() == 0; }, 5000);
  LineOutput::Shared().SetLoop(nullptr);
  return 0;
}
