#pragma once
// A logged-in server window on a scripted connection with a command processor whose
// alias calls and language commands go to a CommandLanguage. Conversation windows are
// plain recording windows; what reaches the wire and what the server window shows are
// recorded, and the prompts, file dialog, random source, DDE and launcher are scripted.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "irc/command_processor.h"
#include "irc/fake_transport.h"
#include "platform/launcher.h"
#include "script/command_language.h"
#include "support/manual_loop.h"
#include "support/temp_dir.h"
#include "text/byte_string.h"

namespace torva::script::testing {

struct ServerView : irc::ServerWindowView {
  std::vector<std::string> lines;
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
};

// A channel, query or chat window that records what it shows and leaves the server
// window's list when closed.
class TestWindow : public irc::SessionWindow {
 public:
  enum Kind { kChannel, kQuery, kChat, kOther };
  TestWindow(irc::ServerWindow& server, std::string name, Kind kind)
      : server_(server), name_(std::move(name)), kind_(kind) {}
  std::string Name() const override { return name_; }
  bool IsChannel() const override { return kind_ == kChannel; }
  bool IsQuery() const override { return kind_ == kQuery; }
  bool IsDccChat() const override { return kind_ == kChat; }
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
  void Close() override { server_.RemoveWindow(this); }
  bool WeAreOperator() const override { return op; }
  std::string AddressOfMember(std::string_view nick) const override {
    const auto it = members.find(std::string(nick));
    return it == members.end() ? std::string() : it->second;
  }
  std::vector<std::string> lines;
  bool op = false;
  std::map<std::string, std::string> members;  // nick -> user@host

 private:
  irc::ServerWindow& server_;
  std::string name_;
  Kind kind_;
};

class Hooks : public irc::CommandHooks {
 public:
  CommandLanguage* language = nullptr;
  irc::CommandProcessor* processor = nullptr;
  std::vector<std::string> chat_lines;  // what chat windows sent as text
  bool RunAlias(irc::ServerWindow&, irc::SessionWindow* source, std::string_view name, std::string_view args) override {
    return language->RunAlias(source, name, args);
  }
  bool RunDelegated(irc::ServerWindow&, irc::SessionWindow* source, int id, std::string_view,
                    std::string_view rest) override {
    return language->RunCommand(source, id, rest);
  }
  // As a window's input line: commands run, other text is a message to the window.
  void HandleInput(irc::SessionWindow& w, std::string_view text) override {
    if (!text.empty() && text.front() == '/')
      processor->ExecuteLine(&w, text);
    else if (w.IsDccChat())
      chat_lines.emplace_back(text);
    else
      processor->ExecuteLine(&w, text::Cat({"/PRIVMSG ", w.Name(), " :", text}));
  }
};

struct Prompts : irc::Prompts {
  std::vector<std::optional<std::string>> answers;  // taken in order; none left: Cancel
  std::vector<std::string> asked;                   // "caption|label"
  std::function<void()> while_asking;               // what happens while the dialog is open
  std::optional<std::string> AskLine(std::string_view caption, std::string_view help, std::string_view) override {
    asked.push_back(text::Cat({caption, "|", help}));
    if (while_asking) while_asking();
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

struct Host : ScriptHost {
  int beeps = 0;
  std::uint32_t random = 0;
  std::optional<std::string> file_answer;
  std::vector<std::string> file_requests;  // "title|dir|name|filter"
  std::map<std::string, std::string> dde;  // "service|topic|item" -> reply
  std::vector<std::string> dde_requests;
  void Beep() override { ++beeps; }
  std::uint32_t Random(std::uint32_t n) override { return random < n ? random : n - 1; }
  std::optional<std::string> PickFile(std::string_view title, std::string_view dir, std::string_view name,
                                      std::string_view filter) override {
    file_requests.push_back(text::Cat({title, "|", dir, "|", name, "|", filter}));
    return file_answer;
  }
  std::optional<std::string> DdeRequest(std::string_view service, std::string_view topic,
                                        std::string_view item) override {
    const std::string key = text::Cat({service, "|", topic, "|", item});
    dde_requests.push_back(key);
    const auto it = dde.find(key);
    if (it == dde.end()) return std::nullopt;
    return it->second;
  }
};

struct Launcher : platform::Launcher {
  bool succeed = true;
  std::vector<std::string> calls;  // "open <path>" or "start <program> <arg>|<arg>"
  bool OpenDocument(const std::filesystem::path& document, std::string*) override {
    calls.push_back("open " + document.string());
    return succeed;
  }
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args, std::string*) override {
    std::string call = "start " + program.string();
    for (std::size_t i = 0; i < args.size(); ++i) call += (i ? "|" : " ") + args[i];
    calls.push_back(call);
    return succeed;
  }
};

// An error line (category 15) as the server window shows it.
inline std::string ErrorLine(std::string_view text) { return text::Cat({"\x0f", text}); }

class ScriptFixture : public ::testing::Test {
 protected:
  // With `dispatch`, server lines go through the real dispatcher (WHOIS replies complete
  // lookups, messages reach windows); without, the server window shows them as they are.
  explicit ScriptFixture(bool dispatch = false) {
    server = torva::testing::MakeTestServerWindow(
        loop, net, {.view = &view, .dispatcher = dispatch ? &dispatcher : nullptr, .callbacks = &callbacks});
    processor = std::make_unique<irc::CommandProcessor>(*server, &hooks);
    processor->Install();
    language = std::make_unique<CommandLanguage>(*processor);
    language->SetHost(&host);
    language->SetPrompts(&prompts);
    language->SetLauncher(&launcher);
    language->SetFileDirectory(dir.path());
    hooks.language = language.get();
    callbacks.language = language.get();
    hooks.processor = processor.get();
    server->ConnectOrCancel();
    net.AcceptConnect();
    net.Deliver(":irc.test 001 me :Welcome\r\n:irc.test 376 me :End of MOTD\r\n");
    EXPECT_TRUE(server->logged_in());
    net.TakeSentLines();
    view.lines.clear();
  }

  std::vector<std::string> Sent() { return net.TakeSentLines(); }
  AliasStore& aliases() { return language->aliases(); }
  std::shared_ptr<TestWindow> Window(std::string name, TestWindow::Kind kind) {
    auto w = std::make_shared<TestWindow>(*server, std::move(name), kind);
    server->AddWindow(w);
    return w;
  }
  // Runs the lines through the inlining and substitution passes and, when they pass, the
  // execution pass without running anything: the finished lines, or nothing on a halt.
  std::optional<Lines> Finish(Lines lines, const VariableList& params, std::string_view hash = "#h",
                              irc::SessionWindow* current = nullptr) {
    ScriptLines script = ToScriptLines(std::move(lines));
    if (!language->ExpandLines(current, script, hash, params)) return std::nullopt;
    language->ExecuteLines(current, script, hash, params, ExecuteMode::kExpandOnly);
    return TextsOf(script);
  }

  torva::testing::TempDir dir;
  torva::testing::ManualLoop loop;
  torva::testing::FakeNet net;
  ServerView view;
  Hooks hooks;
  Prompts prompts;
  Host host;
  Launcher launcher;
  AliasCallbacks callbacks;
  irc::ServerDispatcher dispatcher;
  std::unique_ptr<irc::ServerWindow> server;
  std::unique_ptr<irc::CommandProcessor> processor;
  std::unique_ptr<CommandLanguage> language;
};

}  // namespace torva::script::testing
