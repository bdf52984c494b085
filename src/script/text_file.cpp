/*
 * Reads and writes whole text files as lists of lines, leaving the splitting to the text helpers
 * and the write to an atomic replace.
 */
#include "script/text_file.h"

#include "config/ini_file.h"
#include "text/byte_string.h"

namespace torva::script {

bool LoadTextLines(const std::filesystem::path& path, Lines& lines) {
  std::string bytes;
  if (!config::ReadWholeFile(path, bytes, nullptr)) return false;
  lines = text::SplitLines(bytes);
  return true;
}

bool SaveTextLines(const std::filesystem::path& path, const Lines& lines, std::string* error) {
  std::size_t size = 0;
  // Two bytes per line cover the CR LF, so the buffer is sized once.
  for (const auto& l : lines) size += l.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const auto& l : lines) {
    bytes += l;
    bytes += "\r\n";
  }
  return config::WriteFileAtomic(path, bytes, error);
}

}  // namespace torva::script
