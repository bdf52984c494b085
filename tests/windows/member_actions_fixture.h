#pragma once
// A logged-in server window on a scripted connection with the command processor and its
// window side installed: what reaches the wire and what each window shows is recorded.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "irc/fake_transport.h"
#include "support/manual_loop.h"
#include "windows/input_line_commands.h"
#include "windows/message_window.h"
#include "windows/window_fixture.h"

namespace torva::windows::testing {

struct Lookup {
  irc::LookupKind kind;
  std::string key, hash_value, script;
};

// The window side with a fixed clock, recorded lookups and aliases, and one recording
// view per window it creates.
class TestCommands : public WindowCommands {
 public:
  using WindowCommands::WindowCommands;
  std::int64_t UnixTime() override { return 1700000000; }
  void AddLookup(irc::ServerWindow&, irc::LookupKind kind, std::string_view key, std::string_view hash_value,
                 std::string_view script) override {
    lookups.push_back({kind, std::string(key), std::string(hash_value), std::string(script)});
  }
  bool RunAlias(irc::ServerWindow&, irc::SessionWindow*, std::string_view name, std::string_view args) override {
    alias_calls.push_back(std::string(name) + "|" + std::string(args));
    if (!alias_body || !aliases.count(std::string(name))) return false;
    alias_body(std::string(name), std::string(args));
    return true;
  }
  // Commands carried out elsewhere are recorded as "WORD|rest"; the command language
  // takes its own.
  bool RunDelegated(irc::ServerWindow& server, irc::SessionWindow* source, int id, std::string_view word,
                    std::string_view rest) override {
    delegated.push_back(std::string(word) + "|" + std::string(rest));
    return WindowCommands::RunDelegated(server, source, id, word, rest);
  }
  std::shared_ptr<MessageWindow> Make(WindowKind kind, std::string name) { return CreateWindow(kind, std::move(name)); }

  std::vector<Lookup> lookups;
  std::vector<std::string> alias_calls;
  std::vector<std::string> delegated;
  std::map<std::string, int> aliases;
  std::function<void(const std::string&, const std::string&)> alias_body;
  std::map<std::string, RecordingView>* views = nullptr;  // outlives the windows

 protected:
  std::shared_ptr<MessageWindow> CreateWindow(WindowKind kind, std::string name) override {
    RecordingView& v = (*views)[name];
    return MessageWindow::Create(server_, kind, std::move(name), MessageWindowHooks{&v});
  }
};

class CommandFixture : public ::testing::Test {
 protected:
  CommandFixture() {
    server = torva::testing::MakeTestServerWindow(loop, net, {.view = &server_view, .prompts = &prompts});
    commands = std::make_unique<TestCommands>(*server, MessageWindowHooks{}, &prompts);
    commands->views = &views;
    commands->Install();
    server->ConnectOrCancel();
    net.AcceptConnect();
    net.Deliver(":irc.test 001 me :Welcome\r\n:irc.test 376 me :End of MOTD\r\n");
    EXPECT_TRUE(server->logged_in());
    net.TakeSentLines();
    server_view.lines.clear();
    commands->alias_calls.clear();
  }

  irc::CommandProcessor& processor() { return commands->processor(); }
  config::OptionsRecord& options() { return server->settings().options; }
  std::vector<std::string> Sent() { return net.TakeSentLines(); }
  // A channel window "#c" with these members (the user is "@me").
  std::shared_ptr<MessageWindow> Channel(std::vector<std::string> names, std::string name = "#c") {
    auto w = commands->Make(WindowKind::kChannel, name);
    names.push_back("@me");
    w->SetMembers(names);
    views[name].lines.clear();
    return w;
  }

  struct Prompts : irc::Prompts {
    std::optional<std::string> line_answer;
    bool yes = false;
    int asked = 0;
    std::optional<std::string> AskLine(std::string_view, std::string_view, std::string_view) override {
      ++asked;
      return line_answer;
    }
    bool AskYesNo(std::string_view) override {
      ++asked;
      return yes;
    }
  };

  torva::testing::ManualLoop loop;
  torva::testing::FakeNet net;
  std::map<std::string, RecordingView> views;
  RecordingServerView server_view;
  Prompts prompts;
  std::unique_ptr<irc::ServerWindow> server;
  std::unique_ptr<TestCommands> commands;
};

}  // namespace torva::windows::testing
