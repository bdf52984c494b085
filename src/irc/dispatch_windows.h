#pragma once
// DispatchHost over the conversation windows of windows/ (MessageWindow): the host the
// programs install. Header-only, so that the irc library itself does not depend on the
// windows library; include it where both are linked (the front ends, benchmarks).
//
// The front end gives each window the dispatcher opens its widgets through `make_hooks`
// and overrides the frame's part (active window, gauge, panes...):
//
//   irc::MessageWindowHost host;
//   host.make_hooks = [&](irc::ServerWindow&, windows::WindowKind kind, std::string_view name) {
//     return windows::MessageWindowHooks{frame.NewView(kind, name)};
//   };
//   irc::ServerDispatcher dispatcher({.host = &host});

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "irc/dispatch.h"
#include "windows/message_window.h"

namespace torva::irc {

class MessageWindowHost : public DispatchHost {
 public:
  using HooksFactory =
      std::function<windows::MessageWindowHooks(ServerWindow&, windows::WindowKind, std::string_view name)>;
  HooksFactory make_hooks;            // none: windows open without widgets
  windows::MessageWindowSetup setup;  // data folder, editor, log clock

  SessionWindow* OpenWindow(ServerWindow& server, OpenKind kind, std::string_view name) override {
    const windows::WindowKind k = kind == OpenKind::kChannel ? windows::WindowKind::kChannel
                                  : kind == OpenKind::kQuery ? windows::WindowKind::kQuery
                                                             : windows::WindowKind::kCollector;
    windows::MessageWindowHooks hooks = make_hooks ? make_hooks(server, k, name) : windows::MessageWindowHooks{};
    // The server window's list keeps the window alive.
    return windows::MessageWindow::Create(server, k, std::string(name), hooks, setup).get();
  }
  void HandleChannelEvent(SessionWindow& w, int code, std::string_view nick, std::string_view text,
                          std::string_view address) override {
    if (auto* m = Cast(w)) m->HandleChannelEvent(code, nick, text, address);
  }
  void ShowMessageLine(SessionWindow& w, int code, std::string_view nick, std::string_view text,
                       std::string_view address) override {
    if (auto* m = Cast(w)) m->ShowMessageLine(code, nick, text, address);
  }
  void AddToWindow(SessionWindow& w, std::string_view line) override { w.AddLine(line); }
  void SetMembers(SessionWindow& w, const std::vector<std::string>& names) override {
    if (auto* m = Cast(w)) m->SetMembers(names);
  }
  void ApplyModeString(SessionWindow& w, std::string_view modes) override {
    if (auto* m = Cast(w)) m->ApplyModeString(modes);
  }

 private:
  static windows::MessageWindow* Cast(SessionWindow& w) { return dynamic_cast<windows::MessageWindow*>(&w); }
};

}  // namespace torva::irc
