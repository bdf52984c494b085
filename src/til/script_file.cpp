/*
 * Resolves a script name, reads the file, compiles it and starts the program with parameters made
 * from `words`. The file must be a regular file and must be read whole before anything is
 * compiled. A notice naming the file goes to the host's owner window before compiling. Each
 * failure stops at its step and gives nullptr, so a caller only ever receives a program that
 * compiled without errors and has run once.
 */
#include "til/script_file.h"

#include <string>
#include <system_error>
#include <vector>

#include "config/ini_file.h"
#include "display/categories.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::til {

using namespace text::literals;

namespace {

// Display categories as single bytes: each is written as a one-character piece ahead of the text
// it belongs to.
constexpr char kErrorCategory = static_cast<char>(display::kErrorMessage);
constexpr char kNoticeCategory = static_cast<char>(display::kNotice);
constexpr char kInformationCategory = static_cast<char>(display::kInformation);

}  // namespace

std::filesystem::path ScriptFileName(const std::filesystem::path& file) {
  std::filesystem::path name = file;
  // Only a missing extension is filled in: "x" becomes "x.til", while "x.txt" and "x.til" stay as
  // they are.
  if (!name.has_extension()) name += ".til";
  return name;
}

std::shared_ptr<Program> RunScriptFile(const std::shared_ptr<Host>& host, const std::filesystem::path& file,
                                       std::string_view words) {
  const std::filesystem::path path = ScriptFileName(file);
  const std::string name = path.string();
  std::error_code ec;
  // The error_code form keeps a bad or unreachable path from throwing, and any such failure is
  // reported as a missing file.
  if (!std::filesystem::is_regular_file(path, ec)) {
    host->WriteOwnerLine(text::Cat({std::string_view(&kErrorCategory, 1), "ไม่เจอสคริบชื่อ"_cp874,
                                    std::string_view(&kInformationCategory, 1), ": ", name}));
    return nullptr;
  }
  std::string bytes;
  if (!config::ReadWholeFile(path, bytes, nullptr)) {
    host->WriteOwnerLine(text::Cat({std::string_view(&kErrorCategory, 1), "Error load script: ", name}));
    return nullptr;
  }
  host->WriteOwnerLine(text::Cat({std::string_view(&kNoticeCategory, 1), "ทำการ ตรวจสคริบ : "_cp874, name}));
  std::shared_ptr<Program> program = Program::Compile(*host, text::SplitLines(bytes));
  // A program with errors gives nullptr here without writing a line of its own.
  if (program->has_errors()) return nullptr;
  program->Run(host, Parameters::FromWords(words));
  return program;
}

}  // namespace torva::til
