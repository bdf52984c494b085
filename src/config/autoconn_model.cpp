/*
 * Keeps the start-up list of profile names in memory, read once from the data directory (a missing
 * or unreadable list gives an empty one), and tracks edits so that closing can ask whether to
 * save. Add and Delete set the modified flag; Save, which a Yes answer to Close also calls, writes
 * the list and clears the flag only when the write succeeds.
 */
#include "config/autoconn_model.h"

#include "config/ini_document.h"
#include "config/profile.h"

namespace torva::config {

AutoConnModel::AutoConnModel(platform::DataDir data_dir)
    : data_dir_(std::move(data_dir)), profiles_(ReadAutoConnList(data_dir_).value_or(std::vector<std::string>{})) {}

bool AutoConnModel::Add(std::string_view profile, std::string* error) {
  // Trimming comes before the checks, so " a " is stored as "a" and a name made only of blanks is
  // refused as empty.
  profile = TrimIniBlanks(profile);
  // The list is read back up to a comma, trimmed: such a name would come back changed.
  if (profile.empty() || profile.find(',') != profile.npos || HasLineBreakOrNul(profile)) {
    if (error) *error = "This profile name cannot be kept in the start-up list";
    return false;
  }
  profiles_.emplace_back(profile);
  modified_ = true;
  return true;
}

bool AutoConnModel::Delete(std::size_t index) {
  if (index >= profiles_.size()) return false;
  profiles_.erase(profiles_.begin() + static_cast<std::ptrdiff_t>(index));
  modified_ = true;
  return true;
}

bool AutoConnModel::Save(std::string* error) {
  if (!WriteAutoConnList(data_dir_, profiles_, error)) return false;
  modified_ = false;
  return true;
}

std::optional<std::string_view> AutoConnModel::CloseQuestion() const {
  if (!modified_) return std::nullopt;
  return kSaveStartupQuestion;
}

bool AutoConnModel::Close(CloseAnswer answer, std::string* error) {
  if (!modified_) return true;
  switch (answer) {
    case CloseAnswer::kYes: return Save(error);
    case CloseAnswer::kNo: return true;
    case CloseAnswer::kCancel: break;
  }
  return false;
}

}  // namespace torva::config
