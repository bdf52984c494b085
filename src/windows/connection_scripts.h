#pragma once
// The connection's side of compiled scripts: where their lines go, how their commands
// run, the identifiers and user variables they read, and the compiled programs kept for
// the connection (keyed by the upper-cased script path).

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "irc/session_hooks.h"
#include "til/host.h"
#include "til/program.h"

namespace torva::windows {

class Connection;

class ConnectionScripts {
 public:
  explicit ConnectionScripts(Connection& connection);
  ~ConnectionScripts();

  // /LOADSCRIPT file words...: the cached program of that file runs, else the file is
  // loaded, compiled, kept and run.
  void LoadScript(irc::SessionWindow* source, std::string_view rest);
  // The connection is ending: scripts that still run see a host that has gone.
  void Close();

 private:
  class Host;
  Connection& connection_;
  std::shared_ptr<Host> host_;
  std::map<std::string, std::shared_ptr<til::Program>> cache_;
};

}  // namespace torva::windows
