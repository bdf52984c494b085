#pragma once
// The command language of one connection: its alias store, its user variables, the
// expansion of command lines (inlining, substitution, execution) and the small built-in
// commands that belong to the language (//, /EXECREAD, /WRITE, /WRITEINI, /REMINI,
// /FLUSHINI, /RUN, /EXECUTE, /DEFINE, /UNDEFINE).
//
// Every piece of user command text (aliases, events, popups, key aliases, link clicks,
// lookup scripts) runs through RunAliasBody. A finished line goes to the input handling
// of the current window when that is a channel, query or chat window, else to the
// command processor.
//
//   script::CommandLanguage language(processor);
//   language.aliases().Set("hi", {"/msg $1 hello *2"});
//   language.RunAlias(nullptr, "HI", "bob");      // what the processor does for "/hi bob"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "irc/command_processor.h"
#include "platform/launcher.h"
#include "script/alias_store.h"
#include "script/event_engine.h"
#include "script/identifiers.h"
#include "script/script_host.h"
#include "script/script_line.h"
#include "script/variables.h"

namespace torva::script {

// Limits of one expansion.
inline constexpr std::size_t kMaxExpansionLines = 100;  // the line list may not reach it
inline constexpr int kMaxInliningSteps = 200;
inline constexpr std::size_t kMaxExecutedLine = 512;

// How a command reads the operands "[-Ln] file" that choose a line of a text file.
struct LineChoice {
  bool any_case_l;                  // "-l5" counts as well as "-L5"
  bool file_is_word;                // the file name is one word (else the rest of the text)
  std::string_view invalid_number;  // shown, followed by the number text
};

enum class ExecuteMode {
  kExecute,     // every finished line is run
  kExpandOnly,  // every finished line replaces its entry; nothing runs
};

class CommandLanguage {
 public:
  explicit CommandLanguage(irc::CommandProcessor& processor);

  irc::ServerWindow& server() { return processor_.server(); }
  irc::CommandProcessor& processor() { return processor_; }

  // The alias store (per connection until alias files are shared between connections).
  AliasStore& aliases() { return *aliases_; }
  void SetAliasStore(std::shared_ptr<AliasStore> store) { aliases_ = std::move(store); }
  // The connection's user variables ($name).
  VariableList& user_variables() { return user_variables_; }
  // The connection's events: the sink its server window and conversation windows raise
  // through, bound to the connection's events file.
  EventEngine& events() { return events_; }

  // The "$" identifiers: the language's own unless another source is set (nullptr: the
  // own one again).
  Identifiers& identifiers() { return own_identifiers_; }
  void SetIdentifiers(IdentifierSource* identifiers) { identifiers_ = identifiers ? identifiers : &own_identifiers_; }
  // The services around; any may be missing.
  void SetHost(ScriptHost* host) { host_ = host ? host : &default_host_; }
  void SetPrompts(irc::Prompts* prompts) { prompts_ = prompts; }
  void SetLauncher(platform::Launcher* launcher) { launcher_ = launcher; }
  // Where file names without a directory are taken (the data directory); empty: as given.
  void SetFileDirectory(std::filesystem::path dir) { file_dir_ = std::move(dir); }
  const std::filesystem::path& file_directory() const { return file_dir_; }

  // The processor's alias call for "/NAME args" from `source`: false when no alias of
  // that name exists.
  bool RunAlias(irc::SessionWindow* source, std::string_view name, std::string_view args);
  // A callback registered on server messages (/CALLBACK): the alias runs with "0" = the
  // message line. An alias has no way to let the message go on, so a completed run
  // consumes it; a halted one lets it be dispatched.
  irc::CallbackOutcome RunCallback(std::string_view name, std::string_view line_text);
  // An inline script line ("//" and `text`) of a completed lookup: `text` is split at "|"
  // and run with the lookup's values as the parameters and its "#" as the "#" value. The
  // values are never put into the text before it is split.
  void RunLookupInlineScript(std::string_view text, const irc::LookupVariables& values);
  // The language's built-in commands and those of the events; false for any other
  // command id (and for /RUN and /EXECUTE when there is no launcher), which the caller
  // then reports.
  bool RunCommand(irc::SessionWindow* source, int id, std::string_view rest);

  // Expands the lines and, when that succeeds, runs them; false when the expansion halted
  // (or was not started: the connection's nesting limit was reached).
  bool RunAliasBody(irc::SessionWindow* current, ScriptLines lines, std::string_view hash_value,
                    const VariableList& params);
  bool RunAliasBody(irc::SessionWindow* current, Lines lines, std::string_view hash_value, const VariableList& params) {
    return RunAliasBody(current, ToScriptLines(std::move(lines)), hash_value, params);
  }
  // The inlining and substitution passes, in place; false when the expansion halts.
  bool ExpandLines(irc::SessionWindow* current, ScriptLines& lines, std::string_view hash_value,
                   const VariableList& params);
  // The execution pass.
  void ExecuteLines(irc::SessionWindow* current, ScriptLines& lines, std::string_view hash_value,
                    const VariableList& params, ExecuteMode mode);
  // The inline script "//" followed by `rest`: the rest cut at its "|" (those written as
  // code) and run as an alias call whose arguments are the rest.
  void RunInlineScript(irc::SessionWindow* source, const ScriptLine& rest);

  // The "#" value of an alias call from `source`: a channel or query window's name, the
  // server name for the server window, else the user's nick.
  std::string AliasHashValue(irc::SessionWindow* source);
  // A file named in a command.
  std::filesystem::path ResolveFile(std::string_view name) const;

 private:
  friend class Expansion;
  void Show(display::Category category, std::string_view text, bool separator);
  void Error(std::string_view text, bool separator) { Show(display::kErrorMessage, text, separator); }
  // Runs one finished line from `current`.
  void Execute(irc::SessionWindow* current, std::string_view line);
  // Line n (from 0) of the file the operands name, or a random line without -L (also
  // after an -L number that does not parse, which is reported). False when the file
  // cannot be read or has no such line.
  bool ChooseLine(std::string_view& cursor, const LineChoice& how, std::string& chosen);
  void CmdExecRead(irc::SessionWindow* source, std::string_view rest);
  void CmdWrite(std::string_view rest);
  void CmdWriteIni(std::string_view rest);
  void CmdRemIni(std::string_view rest);
  bool CmdRun(std::string_view rest);
  bool CmdExecute(std::string_view rest);
  void CmdDefine(std::string_view rest);
  void CmdUndefine(std::string_view rest);

  irc::CommandProcessor& processor_;
  std::shared_ptr<AliasStore> aliases_ = std::make_shared<AliasStore>();
  VariableList user_variables_;
  Identifiers own_identifiers_{*this};
  IdentifierSource* identifiers_ = &own_identifiers_;
  ScriptHost default_host_;
  ScriptHost* host_ = &default_host_;
  irc::Prompts* prompts_ = nullptr;
  platform::Launcher* launcher_ = nullptr;
  std::filesystem::path file_dir_;
  EventEngine events_{*this};
};

// The callback runner of one server window (irc::ServerWindowHooks::callbacks). The
// server window is made before its command language, so the language is set later.
class AliasCallbacks final : public irc::CallbackRunner {
 public:
  CommandLanguage* language = nullptr;
  irc::CallbackOutcome Run(irc::ServerWindow&, std::string_view name, std::string_view line_text) override {
    return language ? language->RunCallback(name, line_text) : irc::CallbackOutcome::kNoSuchAlias;
  }
};

}  // namespace torva::script
