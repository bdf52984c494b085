/*
 * Copies a file to its backup before the caller rewrites it. BackUp removes the old backup, reads
 * the whole file and writes the copy atomically; the first failed step ends it with one message,
 * and a missing file gives none.
 */
#include "script/file_backup.h"

#include <system_error>

#include "config/ini_file.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::script {

std::filesystem::path BackupPath(const std::filesystem::path& file) {
  std::filesystem::path backup = file;
  // For example "aliases.taf" becomes "aliases.bak", and a name without an extension just gains
  // ".bak".
  backup.replace_extension(".bak");
  return backup;
}

std::string FileNameText(const std::filesystem::path& path) { return text::Utf8ToCp874(path.string()); }

std::vector<std::string> BackUp(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  const std::filesystem::path backup = BackupPath(file);
  const std::string name = FileNameText(backup);
  if (std::filesystem::exists(backup, ec) && !std::filesystem::remove(backup, ec))
    return {text::Cat({"Unable to erase old backup file: ", name})};
  std::string bytes;
  if (!config::ReadWholeFile(file, bytes, nullptr)) return {text::Cat({"Unable to maintain backup file: ", name})};
  if (!config::WriteFileAtomic(backup, bytes, nullptr)) return {text::Cat({"Unable to create file: ", name})};
  return {};
}

}  // namespace torva::script
