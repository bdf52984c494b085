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

constexpr char kErrorCategory = static_cast<char>(display::kErrorMessage);
constexpr char kNoticeCategory = static_cast<char>(display::kNotice);
constexpr char kInformationCategory = static_cast<char>(display::kInformation);

// The lines of a file's bytes: CR LF, LF and CR end a line.
std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

}  // namespace

std::filesystem::path ScriptFileName(const std::filesystem::path& file) {
  std::filesystem::path name = file;
  if (!name.has_extension()) name += ".til";
  return name;
}

std::shared_ptr<Program> RunScriptFile(const std::shared_ptr<Host>& host, const std::filesystem::path& file,
                                       std::string_view words) {
  const std::filesystem::path path = ScriptFileName(file);
  const std::string name = path.string();
  std::error_code ec;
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
  std::shared_ptr<Program> program = Program::Compile(*host, SplitLines(bytes));
  if (program->has_errors()) return nullptr;
  program->Run(host, Parameters::FromWords(words));
  return program;
}

}  // namespace torva::til
