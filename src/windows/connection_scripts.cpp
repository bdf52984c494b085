/*
 * Runs /LOADSCRIPT for one connection. The file name is resolved under the data directory, and
 * compiled programs are cached by their upper-cased path, so a cached program runs again with the
 * new words instead of being reloaded. Every program gets the same shared Host, which sends output
 * to the server window, commands to the processor, and variable and module lookups to the
 * connection's script state. Close detaches that Host and empties the cache.
 */
#include "windows/connection_scripts.h"

#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "til/script_file.h"
#include "windows/connection.h"

namespace torva::windows {

// Lines go to the server window; a command runs as one line of the connection's command
// processor, cut at its first line break (a script's text may hold remote text).
class ConnectionScripts::Host final : public til::Host {
 public:
  explicit Host(Connection& connection) : connection_(&connection) {}
  // After this, each override returns early or gives nothing, because programs may keep the shared
  // Host longer than the connection.
  void Detach() { connection_ = nullptr; }

  void WriteLine(std::string_view line) override {
    if (!connection_) return;
    if (line == "-")
      connection_->server().ShowSeparator();
    else
      connection_->server().ShowRaw(line);
  }
  void RunCommand(std::string_view line) override {
    if (!connection_) return;
    // When there is no CR, LF or NUL, find_first_of gives npos and the whole line is kept.
    line = line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
    connection_->processor().ExecuteLine(nullptr, line);
  }
  std::optional<std::string> UserVariable(std::string_view name) override {
    if (!connection_) return std::nullopt;
    if (const std::string* value = connection_->script().user_variables().Find(name)) return *value;
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> ModuleLines(std::string_view name) override {
    if (!connection_) return std::nullopt;
    const auto body = connection_->script().aliases().Fetch(name);
    if (!body) return std::nullopt;
    return std::vector<std::string>(body->begin(), body->end());
  }

 private:
  Connection* connection_;
};

ConnectionScripts::ConnectionScripts(Connection& connection)
    : connection_(connection), host_(std::make_shared<Host>(connection)) {}

ConnectionScripts::~ConnectionScripts() { Close(); }

void ConnectionScripts::Close() {
  host_->Detach();
  cache_.clear();
}

void ConnectionScripts::LoadScript(irc::SessionWindow*, std::string_view rest) {
  std::string_view words = rest;
  irc::DropLeading(words, irc::kSpace);
  const std::string_view file = irc::NextToken(words, irc::kSpace);
  irc::DropLeading(words, irc::kSpace);
  if (file.empty()) return;
  const std::filesystem::path path = til::ScriptFileName(connection_.services().data_dir.Resolve(std::string(file)));
  // Paths that differ only in A-Z case share one cache entry.
  const std::string key = text::UpperAZ(path.string());
  if (const auto it = cache_.find(key); it != cache_.end()) {
    const std::shared_ptr<til::Program> program = it->second;  // a run may clear the cache
    program->Run(host_, til::Parameters::FromWords(words));
    return;
  }
  // A failed load caches nothing, so the next call for that file tries loading again.
  if (auto program = til::RunScriptFile(host_, path, words)) cache_[key] = std::move(program);
}

}  // namespace torva::windows
