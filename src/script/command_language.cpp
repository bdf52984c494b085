/*
 * Carries out the command language's own commands and the entry points that start an expansion.
 * RunAlias, RunCallback, /EXECREAD and RunLookupInlineScript all build a parameter list and a "#"
 * value and hand the lines to RunAliasBody. Execute sends each finished line to the window's input
 * handling or to the processor. File commands resolve names through ResolveFile against the file
 * directory. /RUN and /EXECUTE go through the launcher, and any command id not handled here is
 * passed on to the event engine.
 */
#include "script/command_language.h"
#include "display/format_codes.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "config/ini_file.h"
#include "irc/command_table.h"
#include "irc/tokenizer.h"
#include "platform/data_dir.h"
#include "script/text_file.h"
#include "script/words.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::script {

using namespace torva::text::literals;
using text::Cat;

namespace {

using display::kInformation;  // the category of confirmations

// The launch results reported when a program or file could not be handed over.
constexpr std::string_view kFileNotFound = "2";
// The text shown after "Error " when /RUN or /EXECUTE fails: kFileNotFound when the file is
// missing or the program could not start, kNoAssociation when an existing file could not be
// opened, printed or shown.
constexpr std::string_view kNoAssociation = "31";

// "program arg1 "arg two"": words, where a double-quoted piece may hold blanks.
std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // A quote can sit inside a word: a"b c"d yields the single word "ab cd". A quote that is never
    // closed takes the rest of the text, and "" alone gives an empty word.
    std::string word;
    while (i < text.size() && text[i] != ' ') {
      if (text[i] == '"') {
        const std::size_t close = text.find('"', i + 1);
        const std::size_t end = close == std::string_view::npos ? text.size() : close;
        word.append(text.substr(i + 1, end - i - 1));
        i = end == text.size() ? end : end + 1;
      } else {
        word += text[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace

// Only the processor is taken here; the alias store, identifiers, host and event engine come from
// the member initializers, and the launcher and prompts stay null until set.
CommandLanguage::CommandLanguage(irc::CommandProcessor& processor) : processor_(processor) {}

void CommandLanguage::Show(display::Category category, std::string_view text, bool separator) {
  // The separator follows the text only when asked for, so listings can show many lines and end
  // with a single separator.
  server().Show(category, text);
  if (separator) server().ShowSeparator();
}

std::string CommandLanguage::AliasHashValue(irc::SessionWindow* source) {
  // With no source window the "#" value is the server name. A channel or query gives its own name,
  // and any other window gives the current nick.
  if (!source) return server().ServerName();
  if (source->IsChannel() || source->IsQuery()) return source->Name();
  return server().CurrentNick();
}

std::filesystem::path CommandLanguage::ResolveFile(std::string_view name) const {
  std::filesystem::path path = platform::NameToPath(name);
  // Only relative names are joined to the file directory; absolute names, or any name when no
  // directory is set, are taken as they are.
  if (path.is_relative() && !file_dir_.empty()) path = file_dir_ / path;
  return platform::FindPathNoCase(path);
}

void CommandLanguage::Execute(irc::SessionWindow* current, std::string_view line) {
  // Lines run from a channel, query or DCC chat go through that window's input handling, so text
  // that is not a command is sent there; every other line goes straight to the processor.
  if (current && (current->IsChannel() || current->IsQuery() || current->IsDccChat()))
    processor_.hooks().HandleInput(*current, line);
  else
    processor_.ExecuteLine(current, line);
}

bool CommandLanguage::RunAlias(irc::SessionWindow* source, std::string_view name, std::string_view args) {
  // The body is fetched as a copy without comments. A missing alias returns false so the processor
  // can report the unknown command; a halted run still returns true.
  auto body = aliases_->Fetch(name);
  if (!body) return false;
  const VariableList params = AliasCallParameters(args);
  RunAliasBody(source, std::move(*body), AliasHashValue(source), params);
  return true;
}

irc::CallbackOutcome CommandLanguage::RunCallback(std::string_view name, std::string_view line_text) {
  auto body = aliases_->Fetch(name);
  if (!body) return irc::CallbackOutcome::kNoSuchAlias;
  VariableList params;
  params.Append("0", std::string(line_text));
  // A completed run maps to kConsumed and a halted one to kFailed; the only parameter is "0",
  // holding the raw message line.
  return RunAliasBody(nullptr, std::move(*body), AliasHashValue(nullptr), params) ? irc::CallbackOutcome::kConsumed
                                                                                  : irc::CallbackOutcome::kFailed;
}

bool CommandLanguage::ChooseLine(std::string_view& cursor, const LineChoice& how, std::string& chosen) {
  std::string_view after = cursor;
  const std::string_view first = NextWord(after);
  std::optional<int> index;
  // Any case of "-L" is accepted only when the command allows it. The word is consumed even when
  // its number does not parse: the error is shown and a random line is chosen instead.
  if (first.size() >= 2 && first[0] == '-' && (first[1] == 'L' || (how.any_case_l && first[1] == 'l'))) {
    cursor = after;
    index = irc::TryIntValue(first.substr(2));
    if (!index) Error(Cat({how.invalid_number, first.substr(2)}), true);
  }
  std::string_view file;
  if (how.file_is_word) {
    file = NextWord(cursor);
  } else {
    // With a file name that is not a single word, the whole rest is the name, trimmed at both
    // ends, and the cursor is left empty.
    file = TrimTrailingBlanks(std::exchange(cursor, {}));
    while (!file.empty() && file.front() == ' ') file.remove_prefix(1);
  }
  Lines lines;
  if (file.empty() || !LoadTextLines(ResolveFile(file), lines) || lines.empty()) return false;
  // Line numbers count from 0, so "-L2" picks the third line. An index past the last line fails
  // like an unreadable file.
  if (index && (*index < 0 || static_cast<std::size_t>(*index) >= lines.size())) return false;
  const std::size_t n =
      index ? static_cast<std::size_t>(*index) : host_->Random(static_cast<std::uint32_t>(lines.size()));
  chosen = std::move(lines[n]);
  return true;
}

void CommandLanguage::RunLookupInlineScript(std::string_view text, const irc::LookupVariables& values) {
  auto lines = SplitScriptText(text);
  if (!lines) return;
  VariableList params;
  // The lookup's values become parameters only; the text was already split, so a value holding "|"
  // cannot add a line.
  for (const auto& [name, value] : values.items()) params.Set(name, value);
  RunAliasBody(nullptr, std::move(*lines), values.Get("#"), params);
}

// ---- the language's built-in commands ---------------------------------------------------

bool CommandLanguage::RunCommand(irc::SessionWindow* source, int id, std::string_view rest) {
  switch (id) {
    case irc::kCmdInlineScript: RunInlineScript(source, ScriptLine(rest)); return true;
    case irc::kCmdExecRead: CmdExecRead(source, rest); return true;
    case irc::kCmdWrite: CmdWrite(rest); return true;
    case irc::kCmdWriteIni: CmdWriteIni(rest); return true;
    case irc::kCmdRemIni: CmdRemIni(rest); return true;
    // /FLUSHINI is accepted and does nothing.
    case irc::kCmdFlushIni: return true;  // ini writes reach the file at once: nothing is held back
    case irc::kCmdRun: return CmdRun(rest);
    case irc::kCmdExecute: return CmdExecute(rest);
    case irc::kCmdDefine: CmdDefine(rest); return true;
    case irc::kCmdUndefine: CmdUndefine(rest); return true;
    default: return events_.RunCommand(source, id, rest);
  }
}

void CommandLanguage::CmdExecRead(irc::SessionWindow* source, std::string_view rest) {
  // Any case of "-l" is allowed, and the file name is the rest of the text.
  static constexpr LineChoice kCommand{true, false, "Invalid /execread line number:"};
  std::string chosen;
  if (!ChooseLine(rest, kCommand, chosen)) {
    Error("/execread error: Unable to load text", true);
    return;
  }
  // The chosen line is split at "|" and run with no parameters. A line that is only blanks or
  // comments runs nothing, and no error is shown.
  if (auto lines = SplitScriptText(chosen)) RunAliasBody(source, std::move(*lines), AliasHashValue(source), {});
}

// /WRITE [-switches] file text: C clears, D[n] deletes, I[n] inserts, R[n] replaces;
// without a number (or a switch) the text is appended.
void CommandLanguage::CmdWrite(std::string_view rest) {
  std::string_view cursor = rest;
  std::string_view sw, file = NextWord(cursor);
  if (!file.empty() && file.front() == '-') {
    sw = file;
    file = NextWord(cursor);
  }
  // Everything after the file name is the text written, untouched.
  const std::string_view text = cursor;
  bool clear = false;
  char op = 'A';
  std::string_view number;
  for (std::size_t i = 1; i < sw.size(); ++i) {
    const char c = text::ToUpperAZ(sw[i]);
    if (c == 'C') {
      clear = true;
    } else if (c == 'D' || c == 'I' || c == 'R') {
      op = c;
      number = sw.substr(i + 1);
      break;
    }
  }
  if (file.empty()) {
    Error("Unable to complete /write", true);
    return;
  }
  const auto path = ResolveFile(file);
  Lines lines;
  std::error_code ec;
  // With C the old content is never read, so the file ends up holding only what this command
  // writes. A file that is not there starts empty.
  if (!clear && std::filesystem::exists(path, ec) && !LoadTextLines(path, lines)) {
    Error("Unable to complete /write", true);
    return;
  }
  // Line n (from 1) when the number reads and 1 <= n <= last; 0 otherwise.
  const auto line_number = [&](std::size_t last) -> std::size_t {
    const auto n = irc::TryIntValue(number);
    return n && *n >= 1 && static_cast<std::size_t>(*n) <= last ? static_cast<std::size_t>(*n) : 0;
  };
  const auto at = [&](std::size_t n) { return lines.begin() + static_cast<std::ptrdiff_t>(n); };
  switch (number.empty() && op != 'D' ? 'A' : op) {
    case 'A': lines.emplace_back(text); break;
    case 'D': {
      // On an empty file, "-d" gives n = 0, which is reported as an invalid number.
      const std::size_t n = number.empty() ? lines.size() : line_number(lines.size());
      if (n == 0) return Error(Cat({"Invalid /write delete line number:", sw}), true);
      lines.erase(at(n - 1));
      break;
    }
    case 'I': {
      // Insert accepts one past the last line: with 3 lines, "-i4" puts the text at the end.
      const std::size_t n = line_number(lines.size() + 1);
      if (n == 0) return Error(Cat({"Invalid /write insert line number:", sw}), true);
      lines.emplace(at(n - 1), text);
      break;
    }
    case 'R': {
      const std::size_t n = line_number(lines.size());
      if (n == 0) return Error(Cat({"Invalid /write line number:", sw}), true);
      lines[n - 1] = text;
      break;
    }
  }
  if (!SaveTextLines(path, lines)) Error("Unable to complete /write", true);
}

void CommandLanguage::CmdWriteIni(std::string_view rest) {
  const std::string_view file = NextWord(rest), section = NextWord(rest), key = NextWord(rest);
  // All text after the key is the value, even when empty; the ini file is opened again for each
  // command.
  if (file.empty() || section.empty() || key.empty() ||
      !config::IniFile::Open(ResolveFile(file))->WriteString(section, key, rest))
    Error("Unable to write to ini file.", true);
}

void CommandLanguage::CmdRemIni(std::string_view rest) {
  const std::string_view file = NextWord(rest), section = NextWord(rest), key = NextWord(rest);
  bool done = false;
  if (!file.empty() && !section.empty()) {
    const auto ini = config::IniFile::Open(ResolveFile(file));
    // Without a key the whole section is removed.
    done = key.empty() ? ini->DeleteSection(section) : ini->DeleteKey(section, key);
  }
  if (!done) Error("Unable to remove from ini file.", true);
}

// /DEFINE name=value stores a user variable (name in lower case); /DEFINE alone lists them.
void CommandLanguage::CmdDefine(std::string_view rest) {
  if (rest.empty()) {
    if (user_variables_.empty()) return Show(kInformation, "No user variables defined.", true);
    for (const auto& [name, value] : user_variables_.entries()) Show(kInformation, Cat({"$", name, "=", value}), false);
    server().ShowSeparator();
    return;
  }
  // The name is everything before the first "=", lower-cased and not trimmed. All leading "=" are
  // stripped from the value: "A==b" stores "a" = "b", while "a" or "=b" is rejected.
  const std::size_t eq = std::min(rest.find('='), rest.size());
  const std::string name = text::LowerAZ(rest.substr(0, eq));
  std::string_view value = rest.substr(eq);
  while (!value.empty() && value.front() == '=') value.remove_prefix(1);
  if (name.empty() || value.empty()) return Error(Cat({"Invalid variable definition: ", name}), true);
  user_variables_.Set(name, value);
}

void CommandLanguage::CmdUndefine(std::string_view rest) {
  // Each word is handled on its own, so one unknown name does not stop the others from being
  // removed.
  for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
    const std::string name = text::LowerAZ(word);
    if (user_variables_.Remove(name))
      Show(kInformation, Cat({name, " has been undefined"}), true);
    else
      Error(Cat({name, " not found"}), true);
  }
}

// /RUN program arguments: started directly, never through a shell.
bool CommandLanguage::CmdRun(std::string_view rest) {
  // Without a launcher, false lets the caller report the command.
  if (!launcher_) return false;
  auto words = SplitCommandLine(rest);
  if (words.empty()) return true;
  const std::string& program = words.front();
  // A bare name is looked for on the PATH; a name with a directory is a file.
  const std::filesystem::path path = program.find_first_of("\\/") == std::string::npos
                                         ? std::filesystem::path(text::Cp874ToUtf8(program))
                                         : platform::FindPathNoCase(platform::NameToPath(program));
  std::vector<std::string> args;
  for (std::size_t i = 1; i < words.size(); ++i) args.push_back(text::Cp874ToUtf8(words[i]));
  std::string error;
  if (!launcher_->StartProgram(path, args, &error))
    Error(Cat({"ไม่สามารถรัน"_cp874, display::MessageMarks(1), " . Error ", kFileNotFound}), true);
  return true;
}

// /EXECUTE [-O|-P|-E] file: opened, printed or shown in its folder.
bool CommandLanguage::CmdExecute(std::string_view rest) {
  if (!launcher_) return false;
  std::string_view cursor = rest;
  char verb = 'O';
  std::string_view after = cursor;
  const std::string_view first = NextWord(after);
  if (!first.empty() && first.front() == '-') {
    // Letters other than O, P and E are ignored, and the last valid one wins: "-pe" shows the
    // folder.
    for (char c : first.substr(1)) {
      c = text::ToUpperAZ(c);
      if (c == 'O' || c == 'P' || c == 'E') verb = c;
    }
    cursor = after;
  }
  const std::string_view file = TrimTrailingBlanks(cursor);
  const auto path = ResolveFile(file);
  std::error_code ec;
  std::string error;
  bool ok = false;
  // The error code stays kFileNotFound until the file is found, then becomes kNoAssociation, so a
  // failure reports which step went wrong.
  std::string_view result = kFileNotFound;
  if (!file.empty() && std::filesystem::exists(path, ec)) {
    result = kNoAssociation;
    switch (verb) {
      case 'P': ok = launcher_->StartProgram("lp", {path.string()}, &error); break;
      case 'E':
        // A directory is opened itself; for a file, its parent folder is opened.
        ok = launcher_->OpenDocument(std::filesystem::is_directory(path, ec) ? path : path.parent_path(), &error);
        break;
      default: ok = launcher_->OpenDocument(path, &error); break;
    }
  }
  if (!ok) Error(Cat({"Unable to execute . Error ", result}), true);
  return true;
}

}  // namespace torva::script
