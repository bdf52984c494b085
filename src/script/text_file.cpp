#include "script/text_file.h"

#include "config/ini_file.h"

namespace torva::script {

bool LoadTextLines(const std::filesystem::path& path, Lines& lines) {
  std::string bytes;
  if (!config::ReadWholeFile(path, bytes, nullptr)) return false;
  lines.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string::npos) {
      lines.emplace_back(bytes.substr(i));
      break;
    }
    lines.emplace_back(bytes.substr(i, end - i));
    i = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
  }
  return true;
}

bool SaveTextLines(const std::filesystem::path& path, const Lines& lines, std::string* error) {
  std::size_t size = 0;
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
