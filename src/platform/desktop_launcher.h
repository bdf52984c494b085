#pragma once
// The launcher of a Linux desktop: documents go to xdg-open, programs are started with
// posix_spawn. Nothing passes through a shell, and the started program does not keep
// this program's descriptors.

#include "platform/launcher.h"

namespace torva::platform {

class DesktopLauncher final : public Launcher {
 public:
  // `opener` is the program that opens documents (found on the PATH when not absolute).
  explicit DesktopLauncher(std::string opener = "xdg-open") : opener_(std::move(opener)) {}
  bool OpenDocument(const std::filesystem::path& document, std::string* error) override;
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                    std::string* error) override;

 private:
  std::string opener_;
};

}  // namespace torva::platform
