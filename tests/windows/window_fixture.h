#pragma once
// A conversation window on a server window that never connects: executed command lines,
// server-window lines, view calls and raised events are recorded.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "irc/server_window.h"
#include "platform/launcher.h"
#include "support/manual_loop.h"
#include "windows/front_end.h"
#include "windows/message_window.h"

namespace torva::windows::testing {

struct RecordingServerView : irc::ServerWindowView {
  std::vector<std::string> lines;
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
};

// Mirrors the member list through the insert/remove calls alone, so a wrong index shows
// up as a list that differs from the model.
struct RecordingView : MessageWindowView {
  std::vector<std::string> lines, members;
  std::string caption, tab, header, member_count;
  std::vector<std::string> ban_list;
  bool active = true, attention = false, op_controls = false;
  int beeps = 0, attention_calls = 0, closed = 0;

  void AddLine(std::string_view l) override { lines.emplace_back(l); }
  void MembersReset(const MemberList& list) override {
    members.clear();
    for (std::size_t i = 0; i < list.size(); ++i) members.push_back(list.DisplayAt(i));
  }
  void MemberInserted(int index, std::string_view display) override {
    ASSERT_LE(static_cast<std::size_t>(index), members.size());
    members.insert(members.begin() + index, std::string(display));
  }
  void MemberRemoved(int index) override {
    ASSERT_LT(static_cast<std::size_t>(index), members.size());
    members.erase(members.begin() + index);
  }
  void SetMemberCount(std::string_view t) override { member_count = t; }
  void SetCaption(std::string_view c) override { caption = c; }
  void SetTabText(std::string_view t) override { tab = t; }
  void SetHeader(std::string_view h) override { header = h; }
  void SetOpControls(bool v) override { op_controls = v; }
  void ShowBanList(const std::vector<std::string>& e) override { ban_list = e; }
  bool IsActive() const override { return active; }
  void SetAttention(bool on) override {
    attention = on;
    ++attention_calls;
  }
  void Beep() override { ++beeps; }
  void Closed() override { ++closed; }
};

struct RaisedEvent {
  int number;
  std::string nick, address, text, variables;
  bool allow_given;
};

// Records the events of conversation windows; their parameters as "name=value" items
// separated by CR.
struct RecordingEvents : irc::EventSink {
  std::vector<RaisedEvent> raised;
  std::map<int, bool> answers;  // events whose handler sets the allow flag
  std::function<void(int number, const irc::EventArgs&)> action;
  bool RaiseEvent(irc::ServerWindow&, int number, const irc::EventArgs& a) override {
    std::string variables;
    for (const auto& p : a.params) {
      if (!variables.empty()) variables += '\r';
      variables.append(p.name).append("=").append(p.value);
    }
    raised.push_back(
        {number, std::string(a.nick), std::string(a.address), std::string(a.text), variables, a.keep_going});
    if (action) action(number, a);
    auto it = answers.find(number);
    return it == answers.end() ? a.keep_going : it->second;
  }
  std::vector<int> Numbers() const {
    std::vector<int> n;
    for (const auto& r : raised) n.push_back(r.number);
    return n;
  }
  const RaisedEvent* Find(int number) const {
    for (const auto& r : raised)
      if (r.number == number) return &r;
    return nullptr;
  }
};

// Records what would be opened or started, and whether `window` was logging then.
struct RecordingLauncher : platform::Launcher {
  struct Call {
    std::string program;
    std::vector<std::string> args;
    bool was_logging;
  };
  std::vector<Call> calls;
  const MessageWindow* window = nullptr;
  bool OpenDocument(const std::filesystem::path& d, std::string*) override {
    calls.push_back({"", {d.string()}, window && window->logging()});
    return true;
  }
  bool StartProgram(const std::filesystem::path& p, const std::vector<std::string>& args, std::string*) override {
    calls.push_back({p.string(), args, window && window->logging()});
    return true;
  }
};

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    irc::SessionSettings s;
    s.nick = "me";
    server = std::make_unique<irc::ServerWindow>(
        loop, [] { return std::unique_ptr<irc::SessionTransport>(); }, std::move(s),
        irc::ServerWindowHooks{.view = &server_view, .events = &events});
    server->SetNewNick("me");
    server->SetCommandExecutor([this](irc::ServerWindow&, std::string_view l) { executed.emplace_back(l); });
  }

  config::OptionsRecord& options() { return server->settings().options; }

  std::shared_ptr<MessageWindow> Open(WindowKind kind, std::string name, MessageWindowSetup setup = {}) {
    return MessageWindow::Create(*server, kind, std::move(name), MessageWindowHooks{&view, nullptr, &recent},
                                 std::move(setup));
  }
  // A channel "#c" holding `names`, where the user is an operator.
  std::shared_ptr<MessageWindow> OpenChannel(std::vector<std::string> names = {"@me"}) {
    auto w = Open(WindowKind::kChannel, "#c");
    w->SetMembers(names);
    w->HandleChannelEvent(kCodeMode, "irc.test", "+o me", "irc.test");
    view.lines.clear();
    events.raised.clear();
    return w;
  }
  std::vector<std::string> ModelMembers(const MessageWindow& w) const {
    std::vector<std::string> m;
    for (std::size_t i = 0; i < w.members().size(); ++i) m.push_back(w.members().DisplayAt(i));
    return m;
  }

  torva::testing::ManualLoop loop;
  RecordingServerView server_view;
  RecordingEvents events;
  std::unique_ptr<irc::ServerWindow> server;
  std::vector<std::string> executed;
  RecordingView view;
  RecentCorrespondents recent;
};

// A display line: the category byte and the text.
inline std::string Line(int category, std::string_view text) {
  std::string l(1, static_cast<char>(category));
  l += text;
  return l;
}

// The views of a whole connection, recorded: its server window's lines and each
// conversation window's view by name.
struct RecordingConnectionViews : ConnectionViews {
  RecordingServerView server;
  std::map<std::string, RecordingView> windows;
  irc::ServerWindowView* ServerTextView() override { return &server; }
  MessageWindowView* CreateWindowView(WindowKind, std::string_view name) override {
    return &windows[std::string(name)];
  }
};

}  // namespace torva::windows::testing
