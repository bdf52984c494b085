#pragma once
// Handing a file or a program to the desktop: opening a document with its usual program,
// or starting a program with an argument list. Arguments are passed as a list, never
// through a shell, so no file name is ever interpreted as a command.

#include <filesystem>
#include <string>
#include <vector>

namespace torva::platform {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // False with `error` set when the document could not be handed over.
  virtual bool OpenDocument(const std::filesystem::path& document, std::string* error) = 0;
  // Starts `program` with `args` (not including the program itself); does not wait.
  virtual bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                            std::string* error) = 0;
};

}  // namespace torva::platform
