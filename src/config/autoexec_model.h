#pragma once
// The after-connect editor without its widgets: the command lines of a profile's
// "AutoExec" section as one text. Lines are kept whole, however long.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torva::config {

class AutoExecModel {
 public:
  // Loads the lines up to the count key, empty ones left out.
  explicit AutoExecModel(std::filesystem::path profile);

  const std::filesystem::path& profile() const { return profile_; }
  const std::vector<std::string>& lines() const { return lines_; }
  // The editor's text: the lines joined by CR LF.
  std::string Text() const;
  // The edited text, cut into lines at LF (a CR before it dropped).
  void SetText(std::string_view text);
  void SetLines(std::vector<std::string> lines);
  bool modified() const { return modified_; }

  // Erases the section and writes the non-empty lines under "auto1", "auto2", ... and
  // the count. False with `error` when the profile cannot be written.
  bool Save(std::string* error = nullptr);

 private:
  std::filesystem::path profile_;
  std::vector<std::string> lines_;
  bool modified_ = false;
};

}  // namespace torva::config
