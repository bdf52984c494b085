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
#include "irc/net_transport.h"
#include "irc/server_window.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "windows/connection.h"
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

struct WindowLinesView : windows::MessageWindowView {
  WindowLinesView(ShownLines& s, std::string n) : shown(s), name(std::move(n)) {}
  ShownLines& shown;
  std::string name;
  void AddLine(std::string_view l) override { shown.Add(name, l); }
};

// The views of the connection: every line shown, recorded under its window's name.
struct RecordedViews final : windows::ConnectionViews, irc::ServerWindowView {
  ShownLines* shown = nullptr;
  std::vector<std::unique_ptr<WindowLinesView>> window_views;  // outlive the windows
  irc::ServerWindowView* ServerTextView() override { return this; }
  windows::MessageWindowView* CreateWindowView(windows::WindowKind, std::string_view name) override {
    window_views.push_back(std::make_unique<WindowLinesView>(*shown, std::string(name)));
    return window_views.back().get();
  }
  void AddLine(std::string_view l) override { shown->Add("", l); }
};

// The frame: the commands handed to it are recorded instead of run.
struct RecordingFrame final : windows::FrameView {
  std::vector<std::string> frame_commands;
  void Exit() override { frame_commands.emplace_back("EXIT"); }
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

  // Builds the connection as the programs do; nothing is connected yet. `channel_list_limit`
  // 0 keeps the program's limit.
  void Start(irc::SessionSettings s, std::size_t channel_list_limit = 0) {
    connections.CloseAll();  // a connection made before goes first
    views.shown = &shown;
    if (channel_list_limit) connections.services().channel_list_limit = channel_list_limit;
    connection = &connections.Open(std::move(s), views);
    window = &connection->server();
    dispatcher = &connection->dispatcher();
  }

  // Starts the connection with the default settings (or `s`) against a server that
  // welcomes it, and waits for the login.
  void LogIn(irc::SessionSettings s, std::size_t channel_list_limit = 0) {
    server.Answer("USER ", std::string(kWelcome));
    Start(std::move(s), channel_list_limit);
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
  void Type(std::string_view line) { connection->TypeServerInput(line); }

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
  RecordedViews views;
  RecordingFrame frame;
  windows::ConnectionList connections{{.loop = loop,
                                       .transports = irc::NetTransportFactory(layer),
                                       .data_dir = platform::DataDir(logs.path()),
                                       .frame = &frame}};
  windows::Connection* connection = nullptr;
  irc::ServerWindow* window = nullptr;
  irc::ServerDispatcher* dispatcher = nullptr;

 private:
  int syncs_ = 0;
};

}  // namespace torva::testing
