#pragma once
// Text files read and written line by line by script commands ($READ, /EXECREAD, /WRITE).

#include <filesystem>
#include <string>

#include "script/alias_store.h"

namespace torva::script {

// The lines of a text file (CR LF, LF or CR end a line; a last line without an ending
// counts). False when the file cannot be read.
bool LoadTextLines(const std::filesystem::path& path, Lines& lines);
// Writes every line followed by CR LF, replacing the file atomically.
bool SaveTextLines(const std::filesystem::path& path, const Lines& lines, std::string* error = nullptr);

}  // namespace torva::script
