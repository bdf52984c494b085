#pragma once
// Running a script file: what `/LOADSCRIPT file words...` does with a file that is not
// cached yet, and what a headless runner does with a .til file.

#include <filesystem>
#include <memory>
#include <string_view>

#include "til/host.h"
#include "til/program.h"

namespace torva::til {

// The file name with ".til" added when it has no extension.
std::filesystem::path ScriptFileName(const std::filesystem::path& file);

// Loads the file (".til" added when it has no extension), writes the compile notice to the
// host's owner window, compiles it and runs it with `words` as its parameters ("0" = all
// of them, "1".. one each). A missing file, a file that cannot be read and a program with
// errors write their lines and give nullptr; otherwise the program, which keeps its
// globals for another run (its result is script_result()).
std::shared_ptr<Program> RunScriptFile(const std::shared_ptr<Host>& host, const std::filesystem::path& file,
                                       std::string_view words);

}  // namespace torva::til
