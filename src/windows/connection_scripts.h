#pragma once
// The connection's side of compiled scripts: the script commands (RUNSCRIPT, COMPILE,
// LOADSCRIPT, CLEARCACHE, ADDTIL), the compiled programs kept for the connection, the
// scripts that run as callbacks on server messages, and what a running script reaches of
// the connection (its windows, members, commands, dialogs, files).
//
// Programs are shared: a run keeps its program alive, so COMPILE or CLEARCACHE from inside
// a running script (or while one waits on a dialog) never frees it under the run. A run
// holds its connection and the window it was started from weakly: a run whose connection
// has closed halts at its next statement; one whose window has closed writes to the
// server window instead.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "irc/session_hooks.h"
#include "til/host.h"
#include "til/program.h"

namespace torva::windows {

class Connection;

// Where scripts look up user levels (the events engine keeps them).
class UserLevelLookup {
 public:
  virtual ~UserLevelLookup() = default;
  // The level text of the user entry matching the address on the channel; empty when none.
  virtual std::string LevelOf(std::string_view address, std::string_view channel) = 0;
};

class ConnectionScripts final : public irc::CallbackRunner {
 public:
  // `aliases` runs callbacks named by plain aliases of the command language.
  ConnectionScripts(Connection& connection, irc::CallbackRunner* aliases);
  ~ConnectionScripts() override;

  // A script command; false when `id` is none of them.
  bool RunCommand(irc::SessionWindow* source, int id, std::string_view rest);
  // /LOADSCRIPT file words...: the cached program of that file runs, else the file is
  // loaded, compiled, kept and run.
  void LoadScript(irc::SessionWindow* source, std::string_view rest);

  // A callback on a server message: a compiled program of that name, or a TIL module of
  // that name in the alias store ("[name]"), runs with $0 = `line_text`; the message is
  // dispatched when it ends with `scriptresult` 0 or fails. Other names go to the
  // command language's aliases.
  irc::CallbackOutcome Run(irc::ServerWindow&, std::string_view name, std::string_view line_text) override;

  // The session ended: the compiled programs are dropped.
  void SessionEnded() { cache_.clear(); }
  // The connection is ending: scripts that still run halt.
  void Close();

  void SetUserLevels(UserLevelLookup* levels) { levels_ = levels; }
  // The cached program of that key (upper case), nullptr when none.
  std::shared_ptr<til::Program> Cached(std::string_view name) const;
  std::size_t cache_size() const { return cache_.size(); }

 private:
  class RunHost;
  friend class RunHost;

  void RunScript(irc::SessionWindow* source, std::string_view rest);
  void CompileScript(std::string_view rest);
  void ClearCache(std::string_view rest);
  void AddTil(std::string_view rest);
  // The source of a script name: the alias of that name, else the TIL module "[name]".
  std::optional<std::vector<std::string>> FetchSource(std::string_view name) const;
  // Compiles with the compile notice; nullptr when it has errors (not cached then).
  std::shared_ptr<til::Program> CompileAndCache(std::string_view name, const std::vector<std::string>& lines);
  std::shared_ptr<til::Host> MakeHost(irc::SessionWindow* origin);
  void ShowNotFound(std::string_view name);

  Connection& connection_;
  irc::CallbackRunner* aliases_;
  UserLevelLookup* levels_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::map<std::string, std::shared_ptr<til::Program>, std::less<>> cache_;
};

}  // namespace torva::windows
