#pragma once
// Alias and events files keep their previous version beside them, with the extension
// ".bak", each time they are rewritten. The backup is best effort: the caller writes the
// file afterwards in every case, through a temporary file and a rename, so a failed
// backup never costs the file itself.

#include <filesystem>
#include <string>
#include <vector>

namespace torva::script {

// The backup's name: the file's extension replaced by ".bak".
std::filesystem::path BackupPath(const std::filesystem::path& file);

// What writing a file came to: whether the file was written, and the messages to show
// (about the backup, or why nothing was written).
struct SaveResult {
  bool written = false;
  std::vector<std::string> messages;
};

// Copies an existing file to its backup, replacing the previous backup. Returns the
// messages to show; none when all went well or there was no file yet.
std::vector<std::string> BackUp(const std::filesystem::path& file);

// A path as text for a message (code page 874).
std::string FileNameText(const std::filesystem::path& path);

}  // namespace torva::script
