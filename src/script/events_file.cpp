/*
 * Loads an events file into an EventSystem and saves one back as an ini document. Loading resets
 * the system, reads the Levels section's switch and level list, and fills each accepted level from
 * its own section. Saving builds a fresh document from the levels, then copies over any old
 * section that is not the Levels section, a current level or an erased name. It then writes the
 * file atomically, after an optional backup.
 */
#include "script/events_file.h"

#include <algorithm>
#include <system_error>

#include "config/ini_document.h"
#include "config/ini_file.h"
#include "script/file_backup.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::script {

namespace {

// The section and keys of the file (names as stored).
constexpr std::string_view kLevelsSection = "Levels";
constexpr std::string_view kEnabledKey = "Enabled";      // events on or off; after a level name: that level
constexpr std::string_view kCountKey = "Count";          // number of levels
constexpr std::string_view kLevelKey = "Level";          // + n: the n-th level's name
constexpr std::string_view kUserCountKey = "UserCount";  // in a level's section
constexpr std::string_view kUserKey = "User";            // + n: a user entry
constexpr std::string_view kEventCountKey = "EventCount";
constexpr std::string_view kEventKey = "Event";  // + n: an event line

}  // namespace

std::vector<std::string> LoadEventsFile(const std::filesystem::path& file, EventSystem& events, bool& load_failed) {
  // Resetting first means a missing or unreadable file leaves no levels and events switched off.
  events.Clear();
  events.SetFile(file);
  events.SetEnabled(false);
  load_failed = false;
  std::error_code ec;
  // An error while checking existence counts as a missing file: no messages, and load_failed stays
  // false.
  if (!std::filesystem::exists(file, ec)) return {};
  std::string bytes;
  if (!config::ReadWholeFile(file, bytes, nullptr)) {
    load_failed = true;
    return {"Unable to load events file"};
  }
  const config::IniDocument doc = config::IniDocument::Parse(bytes);
  std::vector<std::string> messages;
  events.SetEnabled(doc.ReadBool(kLevelsSection, kEnabledKey, false));
  for (const std::string& name : doc.ReadList(kLevelsSection, kCountKey, kLevelKey)) {
    // LevelNameProblem sees the levels added so far, so a repeated name later in the list is
    // skipped with a message and the first one wins.
    if (std::string problem = events.LevelNameProblem(name); !problem.empty()) {
      messages.push_back(text::Cat({"Level ", name, " was not loaded: ", problem}));
      continue;
    }
    UserLevel& level = events.AddLevel(name);
    // The per-level switch sits in the Levels section under name plus "Enabled" (for example
    // "friendsEnabled") and defaults to on, while the global switch defaults to off.
    level.SetEnabled(doc.ReadBool(kLevelsSection, text::Cat({name, kEnabledKey}), true));
    level.SetUsers(doc.ReadList(name, kUserCountKey, kUserKey));
    level.SetEventLines(doc.ReadList(name, kEventCountKey, kEventKey));
  }
  return messages;
}

SaveResult SaveEventsFile(const std::filesystem::path& file, const EventSystem& events, bool backup,
                          const std::vector<std::string>& erased) {
  config::IniDocument old;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    std::string bytes;
    // An existing file that cannot be read stops the save before anything is written, so the
    // sections it holds are not lost.
    if (!config::ReadWholeFile(file, bytes, nullptr))
      return {false, {text::Cat({"Unable to save events file ", FileNameText(file), ": it cannot be read"})}};
    old = config::IniDocument::Parse(bytes);
  }
  config::IniDocument doc;
  bool ok = doc.WriteBool(kLevelsSection, kEnabledKey, events.enabled(), config::BoolStyle::kOneZero);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < events.level_count(); ++i) names.push_back(events.level(i).name());
  // Once a write fails, `ok` short-circuits every later write, and doc.error() gives the reason.
  ok = ok && doc.WriteList(kLevelsSection, kCountKey, kLevelKey, names);
  for (std::size_t i = 0; i < events.level_count(); ++i) {
    const UserLevel& level = events.level(i);
    ok = ok && doc.WriteBool(kLevelsSection, text::Cat({level.name(), kEnabledKey}), level.enabled(),
                             config::BoolStyle::kOneZero);
  }
  for (std::size_t i = 0; i < events.level_count(); ++i) {
    const UserLevel& level = events.level(i);
    ok = ok && doc.WriteList(level.name(), kUserCountKey, kUserKey, level.UserTexts());
    ok = ok && doc.WriteList(level.name(), kEventCountKey, kEventKey, level.LineTexts());
  }
  // What else the file held stays, after the levels.
  const auto taken = [&](std::string_view section) {
    // Section names are compared without regard to case, so "LEVELS" or "Friends" count as taken.
    return text::EqualsNoCase(section, kLevelsSection) || events.FindLevel(section) >= 0 ||
           std::any_of(erased.begin(), erased.end(),
                       [&](const std::string& e) { return text::EqualsNoCase(e, section); });
  };
  for (const std::string& section : old.Sections()) {
    if (taken(section)) continue;
    for (const std::string& key : old.Keys(section))
      ok = ok && doc.WriteString(section, key, old.ReadString(section, key));
  }
  // Returning here comes before the backup, so a document that failed to build leaves the old file
  // and its backup untouched.
  if (!ok) return {false, {text::Cat({"Unable to save events file ", FileNameText(file), ": ", doc.error()})}};
  SaveResult result;
  if (backup) result.messages = BackUp(file);
  std::string error;
  result.written = config::WriteFileAtomic(file, doc.Serialize(), &error);
  // Backup messages are kept and the write error is added after them.
  if (!result.written)
    result.messages.push_back(text::Cat({"Unable to save events file ", FileNameText(file), ": ", error}));
  return result;
}

}  // namespace torva::script
