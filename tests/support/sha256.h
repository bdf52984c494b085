#pragma once
// SHA-256 of files and byte strings, as lower-case hex, to compare transferred files.

#include <filesystem>
#include <string>
#include <string_view>

namespace torva::testing {

std::string Sha256Hex(std::string_view bytes);
// Empty when the file cannot be read.
std::string FileSha256Hex(const std::filesystem::path& path);

}  // namespace torva::testing
