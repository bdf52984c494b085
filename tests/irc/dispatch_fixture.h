/*
 * Builds a logged-in session for dispatcher tests. Make creates a ServerDispatcher wired to the
 * recording host and the `debug` flag, and points the window hooks at the line, event and notify
 * recorders. It then creates the ServerWindow over a FakeTransport on the shared FakeNet and
 * manual loop, connects, and feeds a welcome (001) and an end of MOTD (376). The traffic up to
 * that point is saved in `login_sent`, and every recorder is cleared. Tests then alternate Feed
 * with checks, calling Reset between steps; Make must run before anything that touches `server`.
 */
#pragma once
// A logged-in session over the scripted connection with a ServerDispatcher installed, and
// recorders for the server window's lines, the user's events, the executed commands and
// every window operation the dispatcher asks for.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/categories.h"
#include "irc/dispatch.h"
#include "irc/fake_transport.h"
#include "irc/server_window.h"
#include "support/manual_loop.h"
#include "text/byte_string.h"

namespace torva::testing {

// A display line: category byte and text.
inline std::string S(int category, std::string_view t) { return text::Cat({std::string(1, char(category)), t}); }

// Keeps every line the server window shows, in order, with its leading category byte, so tests
// compare against values built by S.
struct DispatchLines : irc::ServerWindowView {
  std::vector<std::string> lines;
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
};

// Every raised event as "id nick address text target" (its named values, "name=value"
// joined by blanks, in `params` at the same index); answers by id (true when unset).
// Events named by a CTCP word as "WORD nick address text target" in `named`.
struct DispatchEvents : irc::EventSink {
  std::vector<std::string> raised;
  std::vector<std::string> params;
  std::map<int, bool> answers;
  std::vector<std::string> named;
  std::map<std::string, bool> named_answers;
  // Records blank-joined fields, so an empty field shows as a doubled blank, as in "38 bob *@@*
  // ". The return value is the answer from `answers`, true for an unset id, so mapping an id to
  // false lets a test stop the handler that raised it.
  bool RaiseEvent(irc::ServerWindow&, int id, const irc::EventArgs& a) override {
    raised.push_back(text::Cat({text::IntToStr(id), " ", a.nick, " ", a.address, " ", a.text, " ", a.target}));
    std::string values;
    // Puts a blank only between pairs; an event without params still pushes an empty string, so
    // `params[i]` always belongs to `raised[i]`.
    for (const irc::EventParam& p : a.params) values += text::Cat({values.empty() ? "" : " ", p.name, "=", p.value});
    params.push_back(std::move(values));
    const auto it = answers.find(id);
    return it == answers.end() ? true : it->second;
  }
  // Keys the answer by the CTCP word exactly as passed, so "VERSION" and "version" are separate
  // entries.
  bool RaiseNamedEvent(irc::ServerWindow&, std::string_view word, const irc::EventArgs& a) override {
    named.push_back(text::Cat({word, " ", a.nick, " ", a.address, " ", a.text, " ", a.target}));
    const auto it = named_answers.find(std::string(word));
    return it == named_answers.end() ? true : it->second;
  }
};

struct RecWindow : irc::SessionWindow {
  std::string name;
  bool channel;
  bool closed = false;
  std::vector<std::string> lines;
  RecWindow(std::string n, bool is_channel) : name(std::move(n)), channel(is_channel) {}
  std::string Name() const override { return name; }
  bool IsChannel() const override { return channel; }
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
  bool part_sent = false;  // what a joined channel window does on closing
  bool joined = true;
  void SessionEnded() override { joined = false; }
  // A part counts as sent only while the window is still joined; after SessionEnded a Close leaves
  // `part_sent` false.
  void Close() override {
    part_sent = joined;
    closed = true;
  }
};

// Window operations as text: "event #a 4 bob u@h ", "line #a 1 bob hi u@h", ...
struct RecordingHost : irc::DispatchHost {
  std::vector<std::string> calls;
  std::vector<std::string> members;
  irc::SessionWindow* active = nullptr;
  irc::ServerWindow* server = nullptr;
  bool server_active = false;
  bool list_visible = true;
  bool print_names = false;
  int list_changes = 0;
  std::vector<std::string> links;
  std::vector<std::string> online;

  // The server's shared_ptr owns the new window, so the raw pointer returned stays valid while the
  // server keeps it; only the channel kind makes IsChannel true.
  irc::SessionWindow* OpenWindow(irc::ServerWindow& s, irc::OpenKind kind, std::string_view name) override {
    calls.push_back(text::Cat({"open ",
                               kind == irc::OpenKind::kChannel ? "channel "
                               : kind == irc::OpenKind::kQuery ? "query "
                                                               : "collector ",
                               name}));
    auto w = std::make_shared<RecWindow>(std::string(name), kind == irc::OpenKind::kChannel);
    s.AddWindow(w);
    return w.get();
  }
  void HandleChannelEvent(irc::SessionWindow& w, int code, std::string_view nick, std::string_view t,
                          std::string_view address) override {
    calls.push_back(text::Cat({"event ", w.Name(), " ", text::IntToStr(code), " ", nick, " ", t, " ", address}));
  }
  void ShowMessageLine(irc::SessionWindow& w, int code, std::string_view nick, std::string_view t,
                       std::string_view address) override {
    calls.push_back(text::Cat({"line ", w.Name(), " ", text::IntToStr(code), " ", nick, " ", t, " ", address}));
  }
  void AddToWindow(irc::SessionWindow& w, std::string_view line) override {
    calls.push_back(text::Cat({"add ", w.Name(), " ", line}));
  }
  void SetMembers(irc::SessionWindow& w, const std::vector<std::string>& names) override {
    calls.push_back(text::Cat({"members ", w.Name()}));
    members = names;
  }
  void ApplyModeString(irc::SessionWindow& w, std::string_view modes) override {
    calls.push_back(text::Cat({"modes ", w.Name(), " ", modes}));
  }
  bool WantsNamesPrinted(irc::SessionWindow&) override { return print_names; }
  // Logs first, runs the base handling, then drops the window from the server when one is set, so
  // FindWindow no longer finds a parted channel.
  void CloseParted(irc::SessionWindow& w) override {
    calls.push_back(text::Cat({"close ", w.Name()}));
    DispatchHost::CloseParted(w);
    if (server) server->RemoveWindow(&w);
  }
  void Attention(irc::SessionWindow& w, bool focus) override {
    calls.push_back(text::Cat({"attention ", w.Name(), focus ? " focus" : " quiet"}));
  }
  // The out parameter `server` shadows the member of the same name, so the write sets the caller's
  // flag, not the member.
  irc::SessionWindow* ActiveWindow(irc::ServerWindow&, bool* server) override {
    *server = server_active;
    return active;
  }
  void RecordChannel(std::string_view c) override { calls.push_back(text::Cat({"recent ", c})); }
  void SetGauge(int pos, int max) override {
    calls.push_back(text::Cat({"gauge ", text::IntToStr(pos), "/", text::IntToStr(max)}));
  }
  void Beep() override { calls.push_back("beep"); }
  bool ChannelListVisible(irc::ServerWindow&) override { return list_visible; }
  void ChannelListChanged(irc::ServerWindow&, const irc::ChannelList&, irc::ChannelListChange) override {
    ++list_changes;
  }
  void OpenLinksWindow(irc::ServerWindow&, const std::vector<std::string>& entries) override { links = entries; }
  void NotifyOnline(std::string_view, const std::vector<std::string>& nicks) override { online = nicks; }
};

class DispatchTest : public ::testing::Test {
 protected:
  irc::SessionSettings Settings() {
    irc::SessionSettings s;
    // The network part of the entry, "TestNet", is the name under which the server list is read
    // back in the links test.
    s.connection_entry = "TestNet:irc.test:6667";
    s.nick = "me";
    s.ident = "tv";
    return s;
  }
  // `before_motd`: server lines between the welcome and the end of the MOTD (005 replies).
  void Make(irc::SessionSettings s = {}, irc::DispatchSetup setup = {}, std::string_view before_motd = {}) {
    // An empty nick makes the defaults replace `s` entirely, dropping any options already set on
    // it.
    if (s.nick.empty()) s = Settings();
    setup.host = &host;
    setup.debug = &debug;
    dispatcher = std::make_unique<irc::ServerDispatcher>(std::move(setup));
    hooks.view = &view;
    hooks.events = &events;
    hooks.dispatcher = dispatcher.get();
    hooks.notify = &notify_reports;
    // The factory hands out a new FakeTransport over the same `net` on each connect, so a
    // reconnect in a test reuses the scripted network.
    server = std::make_unique<irc::ServerWindow>(
        loop, [this] { return std::make_unique<FakeTransport>(net); }, std::move(s), hooks);
    host.server = server.get();
    // Commands the dispatcher asks for are only recorded in `executed`, never run.
    server->SetCommandExecutor([this](irc::ServerWindow&, std::string_view line) { executed.emplace_back(line); });
    server->ConnectOrCancel();
    net.AcceptConnect();
    net.Deliver(text::Cat({":irc.test 001 me :Welcome\r\n", before_motd, ":irc.test 376 me :End of MOTD\r\n"}));
    // ASSERT inside a void helper only returns from Make; the calling test goes on unless it
    // checks for a fatal failure.
    ASSERT_TRUE(server->logged_in());
    login_sent = net.TakeSentLines();
    // Discards what the login produced, so each test starts with empty recorders.
    Reset();
  }
  void Reset() {
    view.lines.clear();
    host.calls.clear();
    events.raised.clear();
    events.params.clear();
    events.named.clear();
    executed.clear();
    // Drains and discards the lines sent so far, so the next Sent or TakeSentLines sees only new
    // traffic.
    net.TakeSentLines();
  }
  // Feeds server lines (CR LF added to each).
  void Feed(std::initializer_list<std::string_view> lines) {
    std::string bytes;
    for (auto l : lines) bytes.append(l).append("\r\n");
    net.Deliver(bytes);
  }
  RecWindow& AddWindow(std::string name, bool channel = true) {
    auto w = std::make_shared<RecWindow>(std::move(name), channel);
    server->AddWindow(w);
    return *w;
  }
  ManualLoop loop;
  FakeNet net;
  DispatchLines view;
  DispatchEvents events;
  RecordingHost host;
  // Declared after `host`, so `host` is already constructed when this member takes a reference to
  // it.
  irc::HostNotifyReports notify_reports{host};
  bool debug = false;
  std::vector<std::string> executed;
  std::vector<std::string> login_sent;  // what the client sent up to the end of the login
  irc::ServerWindow::Hooks hooks;
  std::unique_ptr<irc::ServerDispatcher> dispatcher;
  std::unique_ptr<irc::ServerWindow> server;
};

}  // namespace torva::testing
