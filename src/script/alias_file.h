#pragma once
// Alias files (".taf"; ".irc" files read the same way): one alias per line, its name, ":"
// and its body lines joined with "|". Script entries "[NAME]" keep their source lines
// the same way.
//
//   GREET: /msg $1 hello|/msg $1 bye

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "script/alias_store.h"
#include "script/file_backup.h"

namespace torva::script {

// A loaded alias file, shared by the connections that name it.
struct AliasFile {
  std::filesystem::path file;
  AliasStore aliases;
  // The file exists but could not be read: it is never overwritten from this copy.
  bool load_failed = false;
};

// One alias file line read into `store`: the name (up to a blank, ":" or NUL, upper-
// cased), then every blank and ":" skipped, then the body cut at each "|", each piece
// without its leading blanks. False when the line has no name.
bool ReadAliasLine(std::string_view line, AliasStore& store);
// The line an alias is written as.
std::string AliasLine(const AliasStore::Alias& alias);

// Why an alias cannot be written so that it reads back the same: a body line holding "|"
// (it would split into two lines) or a line break. Empty when it can.
std::string AliasStoreProblem(const AliasStore::Alias& alias);

// Reads the record's file (by its extension: ".taf" and ".irc"; an ".ini" file is
// refused; anything else reads nothing), the old contents cleared first. Returns the
// messages to show.
std::vector<std::string> LoadAliasFile(AliasFile& record);
// Writes the aliases to `file`, after a backup when `backup` is set. Nothing is written
// when one alias could not be read back as stored; the messages say why.
SaveResult SaveAliasFile(const std::filesystem::path& file, const AliasStore& aliases, bool backup);

}  // namespace torva::script
