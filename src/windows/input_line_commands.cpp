/*
 * Implements the hooks the command processor calls for work on windows. Most hooks narrow the
 * SessionWindow they get to a MessageWindow and do nothing, or return false, for other kinds;
 * AddToWindow falls back to the plain window's line. Opening a window reuses one of that name or
 * creates one. Member commands go through a temporary MemberActions, and /AUTOTYPE reaches the
 * widget through the registered InputLine map. File playing keeps one PlayQueue per window in
 * plays_, pruned of queues of closed windows on each lookup. Input and alias hooks defer to the
 * server's event sink and the command language.
 */
#include "windows/input_line_commands.h"

#include "windows/input_line.h"
#include "windows/member_actions.h"

namespace torva::windows {

namespace {
// dynamic_cast gives nullptr for any window that is not a MessageWindow, which the callers treat
// as "not handled".
MessageWindow* AsMessageWindow(irc::SessionWindow& w) { return dynamic_cast<MessageWindow*>(&w); }
}  // namespace

void WindowCommands::ShowMessageLine(irc::SessionWindow& w, int code, std::string_view nick, std::string_view text) {
  if (auto* m = AsMessageWindow(w)) m->ShowMessageLine(code, nick, text, {});
}

void WindowCommands::AddToWindow(irc::SessionWindow& w, std::string_view display_line) {
  if (auto* m = AsMessageWindow(w))
    m->AddToWindow(display_line);
  else
    w.AddLine(display_line);
}

void WindowCommands::ShowTopic(irc::SessionWindow& w) {
  if (auto* m = AsMessageWindow(w)) m->ShowTopic();
}

std::shared_ptr<MessageWindow> WindowCommands::CreateWindow(WindowKind kind, std::string name) {
  return MessageWindow::Create(server_, kind, std::move(name), window_hooks_);
}

irc::SessionWindow* WindowCommands::FindOrCreate(WindowKind kind, std::string_view name) {
  if (irc::SessionWindow* w = server_.FindWindow(name, false)) return w;
  return CreateWindow(kind, std::string(name)).get();  // the server window's list keeps it
}

irc::SessionWindow* WindowCommands::OpenQuery(irc::ServerWindow&, std::string_view nick) {
  return FindOrCreate(WindowKind::kQuery, nick);
}

irc::SessionWindow* WindowCommands::OpenOutputWindow(irc::ServerWindow&, std::string_view name) {
  return FindOrCreate(WindowKind::kDisplay, name);
}

void WindowCommands::HandleInput(irc::SessionWindow& w, std::string_view text) {
  // A temporary InputLine with no history and no dcc_send: the line is not recorded, and a DCC
  // chat sends through the window itself.
  if (auto* m = AsMessageWindow(w)) InputLine(*m, processor_).HandleInput(text, false);
}

void WindowCommands::SendToAllOps(irc::SessionWindow& channel, std::string_view target, std::string_view command,
                                  std::string_view text) {
  if (auto* m = AsMessageWindow(channel)) MemberActions(*m, processor_, prompts_).SendToAllOps(target, command, text);
}

bool WindowCommands::MassCommand(irc::SessionWindow& channel, irc::MassAction action, std::string_view names,
                                 int mask_type) {
  auto* m = AsMessageWindow(channel);
  if (!m) return false;
  // Kicks and bans may close the window, so a reference is held until the switch ends.
  auto keep = m->shared_from_this();
  const bool bans =
      action == irc::MassAction::kBan || action == irc::MassAction::kUnban || action == irc::MassAction::kKickBan;
  const auto entries = ResolveNames(*m, names, bans);
  MemberActions actions(*m, processor_, prompts_);
  switch (action) {
    case irc::MassAction::kOp: actions.MassMode(entries, '+'); break;
    case irc::MassAction::kDeop: actions.MassMode(entries, '-'); break;
    case irc::MassAction::kKick: actions.MassKick(entries, server_.settings().options.default_kick_msg); break;
    case irc::MassAction::kBan: actions.MassBan(entries, mask_type, true); break;
    case irc::MassAction::kUnban: actions.MassBan(entries, mask_type, false); break;
    case irc::MassAction::kKickBan:
      actions.MassKick(entries, server_.settings().options.default_kick_msg);
      // The ban after the kicks always uses mask type -1, whatever mask_type was given, and is
      // skipped if the kicks closed the window.
      if (!m->closed()) actions.MassBan(entries, -1, true);
      break;
  }
  return true;
}

bool WindowCommands::AutoType(irc::ServerWindow& server, std::string_view flags, std::string_view name,
                              std::string_view text) {
  bool append = false, dcc = false;
  // Flags are read in either case and unknown letters are ignored; for example, "ad" appends into
  // a DCC chat window.
  for (char f : flags) {
    append |= f == 'A' || f == 'a';
    dcc |= f == 'D' || f == 'd';
  }
  irc::SessionWindow* w = server.FindWindow(name, dcc);
  auto* m = w ? AsMessageWindow(*w) : nullptr;
  const auto it = m ? input_lines_.find(m) : input_lines_.end();
  // False when no window of that name exists, it is not a MessageWindow, no input line is
  // registered for it, or the widget set no put_text.
  if (it == input_lines_.end() || !it->second->put_text) return false;
  it->second->put_text(text, append);
  return true;
}

bool WindowCommands::RaiseInput(irc::ServerWindow& server, irc::SessionWindow* source, std::string_view line) {
  irc::EventSink* events = server.events();
  // Without an event sink the line goes on unchanged.
  if (!events) return true;
  irc::EventArgs args{"*", "*@*", line, {}};
  args.window = source;
  return events->RaiseEvent(server, irc::kOnInput, args);
}

bool WindowCommands::RunAlias(irc::ServerWindow&, irc::SessionWindow* source, std::string_view name,
                              std::string_view args) {
  return script_.RunAlias(source, name, args);
}

bool WindowCommands::RunDelegated(irc::ServerWindow&, irc::SessionWindow* source, int id, std::string_view,
                                  std::string_view rest) {
  return script_.RunCommand(source, id, rest);
}

// ---- playing a file ---------------------------------------------------------------------

std::shared_ptr<PlayQueue> WindowCommands::PlayFor(const MessageWindow& window) {
  // Pruning happens on every lookup: a queue whose window is gone or closed is dropped before the
  // search.
  std::erase_if(plays_, [](const std::shared_ptr<PlayQueue>& p) {
    const auto w = p->window().lock();
    return !w || w->closed();
  });
  for (const auto& p : plays_)
    if (p->window().lock().get() == &window) return p;
  return nullptr;
}

bool WindowCommands::PlayFile(irc::SessionWindow& w, std::string_view file, std::string_view delay, bool notices) {
  auto* m = AsMessageWindow(w);
  if (!m) return false;
  auto play = PlayFor(*m);
  if (!play) {
    play = PlayQueue::Create(m->shared_from_this(), processor_);
    // A chat line goes over the chat connection as text, never run as a command.
    play->dcc_send = [this, window = m->weak_from_this()](std::string_view line) {
      // The weak pointer lets the queue outlive the window; a line for a window that is gone is
      // dropped. A registered input line's dcc_send is preferred, as in HandleInput.
      const auto chat = window.lock();
      const auto it = chat ? input_lines_.find(chat.get()) : input_lines_.end();
      if (it != input_lines_.end() && it->second->dcc_send)
        it->second->dcc_send(line);
      else if (chat)
        chat->SendChatLine(line, true);
    };
    plays_.push_back(play);
  }
  // A window that already has a queue passes the new file to that same queue.
  play->PlayFile(file, delay, notices);
  return true;
}

void WindowCommands::PlayControl(irc::SessionWindow& w, irc::PlayAction action) {
  auto* m = AsMessageWindow(w);
  const auto play = m ? PlayFor(*m) : nullptr;
  // Without a queue for the window, which includes a window that was closed, the control is
  // ignored.
  if (!play) return;
  switch (action) {
    case irc::PlayAction::kPause: play->Pause(); break;
    case irc::PlayAction::kResume: play->Resume(); break;
    case irc::PlayAction::kStop: play->Stop(); break;
  }
}

}  // namespace torva::windows
