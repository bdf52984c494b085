#pragma once
// The user's events on one connection. Whatever raises an event (the session, the
// dispatcher, a conversation window, an input line, and the CTCP, DCC, chat, notify,
// file-server and lookup parts) raises it here through irc::EventSink; the engine finds
// the sender's user level and the line to run in the connection's events file, and runs
// the line's body through the connection's command language with the event's values as
// parameters, which stay data whatever they hold. The body can tell the raiser whether
// to go on (":+" or ":-" at its end).
//
// The engine also carries the commands of levels and users: /ADDUSER, /REMUSER,
// /CHLEVEL, /ENABLE, /DISABLE and /TRIGGER. Each CommandLanguage owns one engine:
//
//   server.SetEventSink(&language.events());
//   language.events().Bind(files.events());     // the connection's events file

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "irc/session_hooks.h"
#include "script/events_file.h"

namespace torva::script {

class CommandLanguage;

class EventEngine final : public irc::EventSink {
 public:
  explicit EventEngine(CommandLanguage& language) : language_(language) {}

  // The events file of the connection (none: nothing is raised).
  void Bind(std::shared_ptr<EventsFile> file) { file_ = std::move(file); }
  const std::shared_ptr<EventsFile>& file() const { return file_; }
  // Where messages about the events file go (a message box in the desktop).
  void SetFileReport(std::function<void(std::string_view)> report) { report_ = std::move(report); }

  // ---- irc::EventSink ----
  bool RaiseEvent(irc::ServerWindow& server, int event_id, const irc::EventArgs& args) override;
  bool RaiseNamedEvent(irc::ServerWindow& server, std::string_view word, const irc::EventArgs& args) override;

  // /ADDUSER, /REMUSER, /CHLEVEL, /ENABLE, /DISABLE and /TRIGGER from `source`; false
  // for any other command.
  bool RunCommand(irc::SessionWindow* source, int id, std::string_view rest);

  // The user level of `address` (nick!user@host) in `channel`; none when it has none.
  std::optional<std::string> UserLevelOf(std::string_view address, std::string_view channel) const;
  // Events as a whole (SET EVENTS).
  void SetEnabled(bool on);
  bool enabled() const { return file_ && file_->events.enabled(); }

  // Writes the events file, with its backup; reports what failed.
  void Save();

 private:
  // Runs a found handler: false when there was none.
  void RunHandler(std::string_view body, irc::SessionWindow* window, const irc::EventArgs& args, bool& keep_going);
  void CmdUsers(bool add, std::string_view rest);
  void CmdEnable(bool on, std::string_view rest);
  void CmdTrigger(std::string_view rest);
  void Note(std::string_view text);
  void Report(const std::vector<std::string>& messages) const;

  CommandLanguage& language_;
  std::shared_ptr<EventsFile> file_;
  std::function<void(std::string_view)> report_;
};

}  // namespace torva::script
