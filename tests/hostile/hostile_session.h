#pragma once
// One connection assembled from its real parts (server window, dispatcher, command
// processor with the command language, conversation windows that log) talking to a
// scripted server on loopback, with everything shown recorded. The scripted server wakes
// the loop whenever it does something, so waits are plain RunUntil calls with a deadline.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "irc/command_table.h"
#include "irc/dispatch.h"
#include "irc/dispatch_windows.h"
#include "irc/net_transport.h"
#include "irc/server_window.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "windows/input_line_commands.h"
#include "windows/message_window.h"

namespace torva::testing {

// Every display line of every window of the connection, as "window<TAB>line" ("" names
// the server window).
struct ShownLines {
  std::vector<std::string> lines;
  void Add(std::string_view window, std::string_view line) {
    std::string l(window);
    l += '\t';
    l += line;
    lines.push_back(std::move(l));
  }
  std::size_t Count(std::string_view needle) const {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(needle) != l.npos; }));
  }
  bool Has(std::string_view needle) const { return Count(needle) > 0; }
};

struct ServerLinesView : irc::ServerWindowView {
  ShownLines* shown = nullptr;
  void AddLine(std::string_view l) override { shown->Add("", l); }
};

struct WindowLinesView : windows::MessageWindowView {
  WindowLinesView(ShownLines& s, std::string n) : shown(s), name(std::move(n)) {}
  ShownLines& shown;
  std::string name;
  void AddLine(std::string_view l) override { shown.Add(name, l); }
};

// The window commands of the programs, with the frame's commands recorded instead of run.
class RecordingCommands : public windows::WindowCommands {
 public:
  RecordingCommands(irc::ServerWindow& server, std::function<windows::MessageWindowHooks(std::string_view)> hooks,
                    windows::MessageWindowSetup setup)
      : WindowCommands(server), hooks_(std::move(hooks)), setup_(std::move(setup)) {}
  std::vector<std::string> frame_commands;  // command words handed to the frame
  bool RunDelegated(irc::ServerWindow& server, irc::SessionWindow* source, int id, std::string_view word,
                    std::string_view rest) override {
    if (id == irc::kCmdExit) {
      frame_commands.emplace_back(word);
      return true;
    }
    return WindowCommands::RunDelegated(server, source, id, word, rest);
  }

 protected:
  std::shared_ptr<windows::MessageWindow> CreateWindow(windows::WindowKind kind, std::string name) override {
    auto hooks = hooks_(name);
    return windows::MessageWindow::Create(server_, kind, std::move(name), hooks, setup_);
  }

 private:
  std::function<windows::MessageWindowHooks(std::string_view)> hooks_;
  windows::MessageWindowSetup setup_;
};

class HostileSession : public ::testing::Test {
 protected:
  // What a server says to complete a registration.
  static constexpr std::string_view kWelcome = ":srv 001 tv :Welcome\r\n:srv 376 tv :End of MOTD\r\n";

  HostileSession() : resolver(loop), layer(loop, resolver) {
    server.WakeOnActivity([this] { loop.Post([] {}); });
  }
  ~HostileSession() override { server.WakeOnActivity({}); }

  irc::SessionSettings Settings() {
    irc::SessionSettings s;
    s.connection_entry = "Hostile:127.0.0.1:" + std::to_string(server.port());
    s.nick = "tv";
    s.ident = "tv";
    s.real_name = "Torva";
    s.reconnect_base_ms = 50;
    s.options.log_directory = logs.path().string();
    return s;
  }

  // Builds the connection; nothing is connected yet.
  void Start(irc::SessionSettings s, irc::DispatchSetup setup = {}) {
    commands.reset();  // a connection made before goes, users first
    window.reset();
    dispatcher.reset();
    server_view.shown = &shown;
    host.make_hooks = [this](irc::ServerWindow&, windows::WindowKind, std::string_view name) { return HooksFor(name); };
    host.setup.data_dir = logs.path();
    setup.host = &host;
    dispatcher = std::make_unique<irc::ServerDispatcher>(std::move(setup));
    irc::ServerWindow::Hooks hooks;
    hooks.view = &server_view;
    hooks.dispatcher = dispatcher.get();
    window = std::make_unique<irc::ServerWindow>(loop, irc::NetTransportFactory(layer), std::move(s), hooks);
    commands = std::make_unique<RecordingCommands>(
        *window, [this](std::string_view name) { return HooksFor(name); }, host.setup);
    commands->processor().SetDispatcher(dispatcher.get());
    commands->Install();
  }

  // Starts the connection with the default settings (or `s`) against a server that
  // welcomes it, and waits for the login.
  void LogIn(irc::SessionSettings s, irc::DispatchSetup setup = {}) {
    server.Answer("USER ", std::string(kWelcome));
    Start(std::move(s), std::move(setup));
    window->ConnectOrCancel();
    ASSERT_TRUE(WaitFor([&] { return window->logged_in(); })) << Dump();
  }
  void LogIn() { LogIn(Settings()); }

  // Joins a channel: the server confirms at once.
  void Join(std::string_view channel) {
    server.Answer("JOIN " + std::string(channel), ":tv!tv@127.0.0.1 JOIN :" + std::string(channel) + "\r\n");
    Type("/join " + std::string(channel));
    ASSERT_TRUE(WaitFor([&] { return Channel(channel) != nullptr; })) << Dump();
  }

  windows::MessageWindow* Channel(std::string_view name) {
    return dynamic_cast<windows::MessageWindow*>(window->FindWindow(name, false));
  }

  // A line typed into the server window.
  void Type(std::string_view line) { commands->processor().ServerInput(line); }

  bool WaitFor(const std::function<bool()>& done, int ms = 10000) { return loop.RunUntil(done, ms); }
  // Waits until the server has received a line starting with `prefix`, `count` times.
  bool WaitForServerLine(std::string_view prefix, std::size_t count = 1, int ms = 10000) {
    return WaitFor([&] { return ServerLineCount(prefix) >= count; }, ms);
  }
  std::size_t ServerLineCount(std::string_view prefix) const {
    const auto lines = server.ReceivedLines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }
  // Sends a line from the client and waits until the server has it: everything the client
  // sent before has arrived too.
  void SyncWithServer() {
    const std::string mark = "SYNC " + std::to_string(++syncs_);
    window->QueueLine(mark);
    ASSERT_TRUE(WaitForServerLine(mark)) << Dump();
  }

  // The server sends `bytes`, then a PING; once the answer is back, the client has handled
  // every line before it.
  void ServerSays(const std::string& bytes) {
    const std::string mark = "mark" + std::to_string(++syncs_);
    server.Send(bytes + "PING :" + mark + "\r\n");
    ASSERT_TRUE(WaitForServerLine("PONG :" + mark)) << Dump();
  }

  std::string Dump() const {
    std::string out = "\nshown:\n";
    for (const auto& l : shown.lines) out += "  " + l + "\n";
    out += "server received:\n";
    for (const auto& l : server.ReceivedLines()) out += "  " + l + "\n";
    return out;
  }

  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  TempDir logs;
  ScriptedServer server;  // after the loop it wakes
  ShownLines shown;
  ServerLinesView server_view;
  std::vector<std::unique_ptr<WindowLinesView>> window_views;  // outlive the windows
  irc::MessageWindowHost host;
  std::unique_ptr<irc::ServerDispatcher> dispatcher;
  std::unique_ptr<irc::ServerWindow> window;
  std::unique_ptr<RecordingCommands> commands;

 private:
  windows::MessageWindowHooks HooksFor(std::string_view name) {
    window_views.push_back(std::make_unique<WindowLinesView>(shown, std::string(name)));
    return windows::MessageWindowHooks{window_views.back().get()};
  }
  int syncs_ = 0;
};

}  // namespace torva::testing
