#include "windows/connection_scripts.h"

#include <filesystem>

#include "config/ini_file.h"
#include "display/categories.h"
#include "irc/command_table.h"
#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"
#include "til/script_file.h"
#include "windows/connection.h"

namespace torva::windows {

using namespace text::literals;

namespace {

constexpr char kErrorCategory = static_cast<char>(display::kErrorMessage);
constexpr char kNoticeCategory = static_cast<char>(display::kNotice);
constexpr char kInformationCategory = static_cast<char>(display::kInformation);

// Message-box kinds (the low four bits of its flags) and the codes of its buttons.
enum MessageBoxKind { kOk = 0, kOkCancel = 1, kAbortRetryIgnore = 2, kYesNoCancel = 3, kYesNo = 4, kRetryCancel = 5 };
enum MessageBoxButton { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

std::string_view FirstWord(std::string_view& cursor) {
  irc::DropLeading(cursor, irc::kSpace);
  const std::string_view word = irc::NextToken(cursor, irc::kSpace);
  irc::DropLeading(cursor, irc::kSpace);
  return word;
}

MessageWindow* AsMessageWindow(irc::SessionWindow* w) { return dynamic_cast<MessageWindow*>(w); }

}  // namespace

// ---- what a run reaches of the connection -------------------------------------------------

class ConnectionScripts::RunHost final : public til::Host {
 public:
  RunHost(ConnectionScripts& scripts, irc::SessionWindow* origin) : scripts_(scripts), alive_(scripts.alive_) {
    if (!origin) return;
    for (const auto& w : scripts.connection_.server().windows())
      if (w.get() == origin) origin_ = w;
  }

  bool Gone() const override { return alive_.expired(); }

  // Lines go to the window the script was started from while it is an open conversation
  // window, otherwise to the server window.
  void WriteLine(std::string_view line) override {
    if (Gone()) return;
    if (irc::SessionWindow* w = Origin()) {
      w->AddLine(line);
      return;
    }
    WriteOwnerLine(line);
  }
  void WriteOwnerLine(std::string_view line) override {
    if (Gone()) return;
    if (line == "-")
      server().ShowSeparator();
    else
      server().ShowRaw(line);
  }

  // One line, cut at its first line break: a script's text may hold remote text, and a
  // filled-in line is never split into more commands.
  void RunCommand(std::string_view line) override {
    if (Gone()) return;
    line = line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
    if (irc::SessionWindow* w = Origin())
      connection().commands().HandleInput(*w, line);
    else
      connection().processor().ExecuteLine(nullptr, line);
  }

  std::optional<std::string> Identifier(std::string_view name) override {
    if (Gone()) return std::nullopt;
    std::string value;
    if (connection().script().identifiers().Lookup(server(), Origin(), name, value) == script::IdentifierResult::kValue)
      return value;
    return std::nullopt;
  }
  std::optional<std::string> UserVariable(std::string_view name) override {
    if (Gone()) return std::nullopt;
    if (const std::string* value = connection().script().user_variables().Find(name)) return *value;
    return std::nullopt;
  }
  std::optional<int> OriginMemberCount() override {
    MessageWindow* m = AsMessageWindow(Origin());
    if (!m || !m->IsChannel()) return std::nullopt;
    return static_cast<int>(m->members().size());
  }
  std::optional<std::vector<std::string>> ModuleLines(std::string_view name) override {
    if (Gone()) return std::nullopt;
    const auto body = connection().script().aliases().Fetch(name);
    if (!body) return std::nullopt;
    return std::vector<std::string>(body->begin(), body->end());
  }

  std::filesystem::path ResolveFile(std::string_view name) override {
    if (Gone()) return std::filesystem::path(std::string(name));
    return connection().services().data_dir.Resolve(std::string(name));
  }

  std::optional<int> MemberCount(std::string_view window, bool selected) override {
    MessageWindow* m = Channel(window);
    if (!m) return std::nullopt;
    if (selected) return static_cast<int>(Selected(*m).size());
    return static_cast<int>(m->members().size());
  }
  std::optional<std::string> MemberAt(std::string_view window, bool selected, int n) override {
    MessageWindow* m = Channel(window);
    if (!m || n < 1) return std::nullopt;
    std::size_t index = static_cast<std::size_t>(n) - 1;
    if (selected) {
      const std::vector<int> positions = Selected(*m);
      if (index >= positions.size()) return std::nullopt;
      index = static_cast<std::size_t>(positions[index]);
    }
    if (index >= m->members().size()) return std::nullopt;
    return m->members().DisplayAt(index);
  }
  MemberLookup FindMember(std::string_view window, std::string_view nick) override {
    MemberLookup found;
    MessageWindow* m = Channel(window);
    if (!m) return found;
    found.window_found = true;
    const int at = m->members().Find(nick);
    if (at >= 0) found.entry = m->members().DisplayAt(static_cast<std::size_t>(at));
    return found;
  }
  std::string UserLevel(std::string_view address, std::string_view channel) override {
    if (Gone() || !scripts_.levels_) return {};
    return scripts_.levels_->LevelOf(address, channel);
  }

  int MessageBox(std::string_view text, std::string_view caption, int flags) override {
    irc::Prompts* prompts = Gone() ? nullptr : connection().prompts();
    const int kind = flags & 0xF;
    if (kind == kOk || kind > kRetryCancel) {
      if (prompts) prompts->MessageBox(text, caption);
      return kIdOk;
    }
    const bool yes = prompts && prompts->AskYesNo(text);
    switch (kind) {
      case kOkCancel: return yes ? kIdOk : kIdCancel;
      case kAbortRetryIgnore: return yes ? kIdRetry : kIdAbort;
      case kRetryCancel: return yes ? kIdRetry : kIdCancel;
      case kYesNoCancel:
      case kYesNo: return yes ? kIdYes : kIdNo;
      default: return kIdIgnore;
    }
  }
  std::optional<std::string> InputQuery(std::string_view caption, std::string_view prompt,
                                        std::string_view initial) override {
    irc::Prompts* prompts = Gone() ? nullptr : connection().prompts();
    return prompts ? prompts->AskLine(caption, prompt, initial) : std::nullopt;
  }
  std::optional<std::string> FileQuery(std::string_view title, std::string_view directory, std::string_view filter,
                                       std::string_view name) override {
    script::ScriptHost* dialogs = Gone() ? nullptr : connection().script_host();
    return dialogs ? dialogs->PickFile(title, directory, name, filter) : std::nullopt;
  }

 private:
  Connection& connection() { return scripts_.connection_; }
  irc::ServerWindow& server() { return scripts_.connection_.server(); }
  // The origin window while it is an open conversation window.
  irc::SessionWindow* Origin() {
    if (Gone()) return nullptr;
    const auto w = origin_.lock();
    if (!w) return nullptr;
    if (MessageWindow* m = AsMessageWindow(w.get()); m && m->closed()) return nullptr;
    return w.get();
  }
  MessageWindow* Channel(std::string_view name) {
    if (Gone()) return nullptr;
    MessageWindow* m = AsMessageWindow(server().FindWindow(name, false));
    return m && m->IsChannel() && !m->closed() ? m : nullptr;
  }
  static std::vector<int> Selected(const MessageWindow& m) {
    return m.view() ? m.view()->SelectedMemberPositions() : std::vector<int>{};
  }

  ConnectionScripts& scripts_;
  std::weak_ptr<bool> alive_;
  std::weak_ptr<irc::SessionWindow> origin_;
};

// ---- the scripts of a connection --------------------------------------------------------------

ConnectionScripts::ConnectionScripts(Connection& connection, irc::CallbackRunner* aliases)
    : connection_(connection), aliases_(aliases) {}

ConnectionScripts::~ConnectionScripts() { Close(); }

void ConnectionScripts::Close() {
  alive_.reset();
  cache_.clear();
}

std::shared_ptr<til::Host> ConnectionScripts::MakeHost(irc::SessionWindow* origin) {
  return std::make_shared<RunHost>(*this, origin);
}

std::shared_ptr<til::Program> ConnectionScripts::Cached(std::string_view name) const {
  const auto it = cache_.find(text::UpperAZ(name));
  return it == cache_.end() ? nullptr : it->second;
}

void ConnectionScripts::ShowNotFound(std::string_view name) {
  connection_.server().ShowRaw(text::Cat({std::string_view(&kErrorCategory, 1), "ไม่เจอสคริบชื่อ"_cp874,
                                          std::string_view(&kInformationCategory, 1), ": ", name}));
  connection_.server().ShowSeparator();
}

bool ConnectionScripts::RunCommand(irc::SessionWindow* source, int id, std::string_view rest) {
  if (!alive_) return false;
  switch (id) {
    case irc::kCmdRunScript: RunScript(source, rest); return true;
    case irc::kCmdCompile: CompileScript(rest); return true;
    case irc::kCmdClearCache: ClearCache(rest); return true;
    case irc::kCmdAddTil: AddTil(rest); return true;
    case irc::kCmdLoadScript: LoadScript(source, rest); return true;
    default: return false;
  }
}

std::optional<std::vector<std::string>> ConnectionScripts::FetchSource(std::string_view name) const {
  const script::AliasStore& aliases = connection_.script().aliases();
  auto body = aliases.Fetch(name);
  if (!body && !name.starts_with('[')) body = aliases.Fetch(text::Cat({"[", name, "]"}));
  if (!body) return std::nullopt;
  return std::vector<std::string>(body->begin(), body->end());
}

std::shared_ptr<til::Program> ConnectionScripts::CompileAndCache(std::string_view name,
                                                                 const std::vector<std::string>& lines) {
  irc::ServerWindow& server = connection_.server();
  server.ShowRaw(text::Cat({std::string_view(&kNoticeCategory, 1), "ทำการ ตรวจสคริบ : "_cp874, name}));
  const auto host = MakeHost(nullptr);
  std::shared_ptr<til::Program> program = til::Program::Compile(*host, lines);
  if (program->has_errors()) return nullptr;
  cache_[text::UpperAZ(name)] = program;
  return program;
}

void ConnectionScripts::RunScript(irc::SessionWindow* source, std::string_view rest) {
  const std::string name(FirstWord(rest));
  if (name.empty()) return;
  std::shared_ptr<til::Program> program = Cached(name);
  if (!program) {
    const auto lines = FetchSource(name);
    if (!lines) {
      ShowNotFound(name);
      return;
    }
    program = CompileAndCache(name, *lines);
    if (!program) return;
  }
  program->Run(MakeHost(source), til::Parameters::FromWords(rest));
}

void ConnectionScripts::CompileScript(std::string_view rest) {
  const std::string name(FirstWord(rest));
  if (name.empty()) return;
  // A run of the old program keeps it until the run ends.
  cache_.erase(text::UpperAZ(name));
  const auto lines = FetchSource(name);
  if (!lines) {
    ShowNotFound(name);
    return;
  }
  CompileAndCache(name, *lines);
}

void ConnectionScripts::ClearCache(std::string_view rest) {
  bool quiet = false;
  std::string_view name = FirstWord(rest);
  if (text::EqualsNoCase(name, "-Q")) {
    quiet = true;
    name = FirstWord(rest);
  }
  irc::ServerWindow& server = connection_.server();
  if (name.empty()) {
    cache_.clear();
    if (!quiet) {
      server.Show(display::kNotice, "Internal script cache has been cleared");
      server.ShowSeparator();
    }
    return;
  }
  const std::string key = text::UpperAZ(name);
  if (cache_.erase(key) == 0) {
    ShowNotFound(name);
    return;
  }
  if (!quiet) {
    server.Show(display::kNotice, text::Cat({"Script cleared from cache: ", name}));
    server.ShowSeparator();
  }
}

void ConnectionScripts::AddTil(std::string_view rest) {
  const std::string_view file = FirstWord(rest);
  if (file.empty()) return;
  const std::filesystem::path path = til::ScriptFileName(connection_.services().data_dir.Resolve(std::string(file)));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    ShowNotFound(path.string());
    return;
  }
  std::string bytes;
  if (!config::ReadWholeFile(path, bytes, nullptr)) {
    connection_.server().Show(display::kErrorMessage, text::Cat({"Error load script: ", path.string()}));
    return;
  }
  const std::string stem = path.stem().string();
  const std::string module = text::Cat({"[", stem, "]"});
  connection_.script().aliases().Set(module, text::SplitLines(bytes));
  // The next run compiles the new text.
  cache_.erase(text::UpperAZ(module));
  cache_.erase(text::UpperAZ(stem));
}

void ConnectionScripts::LoadScript(irc::SessionWindow* source, std::string_view rest) {
  const std::string_view file = FirstWord(rest);
  if (file.empty()) return;
  const std::filesystem::path path = til::ScriptFileName(connection_.services().data_dir.Resolve(std::string(file)));
  const std::string key = text::UpperAZ(path.string());
  if (const std::shared_ptr<til::Program> program = Cached(key)) {
    program->Run(MakeHost(source), til::Parameters::FromWords(rest));
    return;
  }
  if (auto program = til::RunScriptFile(MakeHost(source), path, rest)) cache_[key] = std::move(program);
}

irc::CallbackOutcome ConnectionScripts::Run(irc::ServerWindow& server, std::string_view name,
                                            std::string_view line_text) {
  if (!alive_) return irc::CallbackOutcome::kFailed;
  std::shared_ptr<til::Program> program = Cached(name);
  if (!program) {
    const script::AliasStore& aliases = connection_.script().aliases();
    const std::string module = name.starts_with('[') ? std::string(name) : text::Cat({"[", name, "]"});
    if (const auto body = aliases.Fetch(module)) {
      program = CompileAndCache(name, std::vector<std::string>(body->begin(), body->end()));
      if (!program) return irc::CallbackOutcome::kFailed;
    }
  }
  if (!program) return aliases_ ? aliases_->Run(server, name, line_text) : irc::CallbackOutcome::kNoSuchAlias;
  const std::int32_t result = program->Run(MakeHost(nullptr), til::Parameters::WholeOnly(std::string(line_text)));
  if (program->last_run_failed()) return irc::CallbackOutcome::kFailed;
  return result != 0 ? irc::CallbackOutcome::kConsumed : irc::CallbackOutcome::kDispatch;
}

}  // namespace torva::windows
