#pragma once
// The start-up list editor without its widgets: the profiles of "autoconn.irc", add,
// delete, and the question asked when it closes with changes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"

namespace torva::config {

inline constexpr std::string_view kAddStartupProfileTitle = "Add profile to startup";
inline constexpr std::string_view kAddStartupProfileFilter = "All files (*.*)|*.*|Profiles (*.ini)|*.ini";
inline constexpr std::string_view kSaveStartupQuestion = "Save startup connection settings?";

enum class CloseAnswer { kYes, kNo, kCancel };

class AutoConnModel {
 public:
  // Loads "autoconn.irc" when it exists.
  explicit AutoConnModel(platform::DataDir data_dir);

  const std::vector<std::string>& profiles() const { return profiles_; }
  bool modified() const { return modified_; }

  // Appends the chosen profile as chosen (its case kept: the name opens the file). A name
  // the list file cannot hold back (empty, a comma, a line break) is refused.
  bool Add(std::string_view profile, std::string* error = nullptr);
  bool Delete(std::size_t index);
  bool Save(std::string* error = nullptr);

  // Closing: nothing to ask without changes, otherwise the question (Yes, No, Cancel).
  std::optional<std::string_view> CloseQuestion() const;
  // The answer given: true when the editor may close. Yes writes the file (a failed write
  // keeps the editor open, with `error`); Cancel keeps it open.
  bool Close(CloseAnswer answer, std::string* error = nullptr);

 private:
  platform::DataDir data_dir_;
  std::vector<std::string> profiles_;
  bool modified_ = false;
};

}  // namespace torva::config
