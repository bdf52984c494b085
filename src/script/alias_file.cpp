/*
 * Reads and writes alias files, where each line is one alias. ReadAliasLine parses a line into an
 * AliasStore, and AliasLine writes one back. AliasStoreProblem finds bodies that would not read
 * back as they were stored. LoadAliasFile clears the record, then reads according to the file's
 * extension. SaveAliasFile checks every alias before any backup or write, then writes the whole
 * file atomically.
 */
#include "script/alias_file.h"

#include <system_error>

#include "config/ini_file.h"
#include "script/file_backup.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::script {

namespace {

// Lowercased, so ".TAF" is treated like ".taf".
std::string LowerExtension(const std::filesystem::path& file) { return text::LowerAZ(file.extension().string()); }

}  // namespace

bool ReadAliasLine(std::string_view line, AliasStore& store) {
  std::size_t end = 0;
  while (end < line.size() && line[end] != ' ' && line[end] != ':' && line[end] != '\0') ++end;
  // A line starting with a blank or ":" has no name and stores nothing.
  if (end == 0) return false;
  // Example: "greet: /msg a|  /msg b" gives the name "GREET" and the body {"/msg a", "/msg b"}.
  const std::string name = text::UpperAZ(line.substr(0, end));
  std::size_t i = end;
  while (i < line.size() && (line[i] == ' ' || line[i] == ':')) ++i;
  std::string_view rest = line.substr(i);
  Lines body;
  for (;;) {
    const std::size_t bar = rest.find('|');
    std::string_view piece = rest.substr(0, bar);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    // An empty rest still gives one empty body line: "X:" stores {""}. A trailing "|" adds an
    // empty last line.
    body.emplace_back(piece);
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  store.Set(name, std::move(body));
  return true;
}

std::string AliasLine(const AliasStore::Alias& alias) {
  std::string line = alias.name + ":";
  for (std::size_t i = 0; i < alias.body.size(); ++i) {
    if (i) line += '|';
    line += alias.body[i];
  }
  return line;
}

std::string AliasStoreProblem(const AliasStore::Alias& alias) {
  for (const auto& l : alias.body) {
    if (l.find('|') != std::string::npos)
      return text::Cat({"Unable to store ", alias.name, ": a line holds \"|\", which would split it"});
    // The view has an explicit length of 3, so the NUL is one of the characters searched for.
    if (l.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return text::Cat({"Unable to store ", alias.name, ": a line holds a line break"});
  }
  return {};
}

std::vector<std::string> LoadAliasFile(AliasFile& record) {
  record.aliases.Clear();
  record.load_failed = false;
  const std::string ext = LowerExtension(record.file);
  // An ".ini" file is refused with a message. Any extension other than ".taf" or ".irc" returns no
  // message and leaves the store empty.
  if (ext == ".ini") return {"Sorry, importing of mirc ini files is not supported"};
  if (ext != ".taf" && ext != ".irc") return {};
  std::error_code ec;
  // A missing file gives a message, but load_failed stays false.
  if (!std::filesystem::exists(record.file, ec))
    return {text::Cat({"Alias file: ", FileNameText(record.file), " not found."})};
  std::string bytes;
  if (!config::ReadWholeFile(record.file, bytes, nullptr)) {
    record.load_failed = true;
    return {"Unable to load alias file"};
  }
  // Nameless lines are skipped. Lines that parse are stored in file order.
  for (const auto& line : text::SplitLines(bytes)) ReadAliasLine(line, record.aliases);
  return {};
}

SaveResult SaveAliasFile(const std::filesystem::path& file, const AliasStore& aliases, bool backup) {
  SaveResult result;
  std::string bytes;
  for (const auto& alias : aliases.aliases()) {
    // The first problem stops the save, before the backup and the write.
    if (std::string problem = AliasStoreProblem(alias); !problem.empty()) {
      result.messages.push_back(std::move(problem));
      return result;
    }
    bytes += AliasLine(alias);
    bytes += "\r\n";
  }
  // The backup's messages become the list. It is still empty at this point.
  if (backup) result.messages = BackUp(file);
  std::string error;
  // The write reports success in written. On failure, the error text is added to the messages.
  result.written = config::WriteFileAtomic(file, bytes, &error);
  if (!result.written)
    result.messages.push_back(text::Cat({"Unable to save alias file ", FileNameText(file), ": ", error}));
  return result;
}

}  // namespace torva::script
