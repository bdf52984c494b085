#pragma once
// The events editor and the alias editor, without their widgets. Each works on a copy of
// one loaded file; nothing reaches the file or the connections until Save, which writes
// the file (keeping the previous version as the backup) and has every connection that
// uses it read it again (ScriptFiles::RebindAfterSave). Cancel is simply dropping the
// model.
//
//   script::EventsEditorModel editor(registry, profile, *connection_files.events());
//   editor.AddLevel("friends", &error);
//   editor.SetLines(0, {"ON JOIN:#:/msg # hello $nick"});
//   auto messages = editor.Save();

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/alias_file.h"
#include "script/events_file.h"
#include "script/script_files.h"

namespace torva::script {

// ---- the events editor ----------------------------------------------------------------

// Its questions and messages.
inline constexpr std::string_view kAddLevelPrompt = "Enter new user level:";
inline constexpr std::string_view kAddLevelCaption = "Add Level";
inline constexpr std::string_view kRenameLevelPrompt = "Enter new level name:";
inline constexpr std::string_view kRenameLevelCaption = "Change Level Name";
inline constexpr std::string_view kCreateLevelFailed = "Unable to create level";
inline constexpr std::string_view kLoadEventsTitle = "Load events file";
inline constexpr std::string_view kEventsFilter = "TORVA Events (*.tef)|*.tef|INI Files (*.ini)|*.ini";
inline constexpr std::string_view kLoadEventsFailed = "Unable to load events file";
// The entry a new user starts as.
inline constexpr std::string_view kNewUserEntry = "*!*@*";

// How the events editor shows an event line: the lines whose first word is "ON" name an
// event, known or not.
enum class EventLineLook { kOther, kKnownEvent, kUnknownEvent };
EventLineLook LookOfEventLine(std::string_view line);

class EventsEditorModel {
 public:
  EventsEditorModel(ScriptFiles& registry, std::filesystem::path profile, const EventsFile& file);

  const std::filesystem::path& file() const { return file_; }
  const EventSystem& events() const { return events_; }
  bool events_enabled() const { return events_.enabled(); }
  void SetEventsEnabled(bool on) { events_.SetEnabled(on); }

  // ---- levels, in rank order ----
  std::size_t level_count() const { return events_.level_count(); }
  const std::string& level_name(std::size_t i) const { return events_.level(i).name(); }
  bool level_enabled(std::size_t i) const { return events_.level(i).enabled(); }
  void SetLevelEnabled(std::size_t i, bool on) { events_.EditLevel(i).SetEnabled(on); }
  // False, with kCreateLevelFailed and the reason in `error`, for a name a level cannot have.
  bool AddLevel(std::string_view name, std::string* error);
  bool RenameLevel(std::size_t i, std::string_view name, std::string* error);
  void DeleteLevel(std::size_t i);

  // ---- the user entries and event lines of a level ----
  std::vector<std::string> users(std::size_t i) const { return events_.level(i).UserTexts(); }
  void SetUsers(std::size_t i, const std::vector<std::string>& entries) { events_.EditLevel(i).SetUsers(entries); }
  std::vector<std::string> lines(std::size_t i) const { return events_.level(i).LineTexts(); }
  void SetLines(std::size_t i, const std::vector<std::string>& lines) { events_.EditLevel(i).SetEventLines(lines); }

  // Replaces the copy with another file; false, with kLoadEventsFailed, when it cannot be
  // read.
  bool Load(const std::filesystem::path& file, std::string* error);
  // Writes the copy to its file (or to `as`) with a backup, erasing the sections of the
  // levels renamed or deleted since it was read; then rebinds the connections. The
  // messages say what failed; nothing is written from a copy of a file that could not
  // be read.
  SaveResult Save(std::optional<std::filesystem::path> as = std::nullopt);

 private:
  ScriptFiles& registry_;
  std::filesystem::path profile_;
  std::filesystem::path opened_;  // the file the editor was opened with
  std::filesystem::path file_;
  EventSystem events_;
  bool load_failed_ = false;
  std::vector<std::string> erased_;  // sections of levels renamed or deleted
};

// ---- the alias editor -------------------------------------------------------------------

inline constexpr std::string_view kAddAliasPrompt = "Enter new alias name";
inline constexpr std::string_view kAddAliasCaption = "Alias entry";
inline constexpr std::string_view kLoadAliasTitle = "Load alias file";
inline constexpr std::string_view kAliasFilter = "TORVA Alias (*.taf)|*.taf|IRC Files (*.irc)|*.irc";
inline constexpr std::string_view kLoadAliasFailed = "Unable to load alias file";
inline constexpr std::string_view kSaveAsTafQuestion =
    "This action will save your alias definitions in a native TAF file. Continue?";
// The editor's place in the utility settings: section, keys and the list's width.
inline constexpr std::string_view kAliasEditorSection = "AliasWindow";
inline constexpr std::string_view kAliasEditorFontKey = "Font";
inline constexpr std::string_view kAliasEditorListWidthKey = "ListWidth";
inline constexpr int kAliasEditorListWidth = 95;

class AliasEditorModel {
 public:
  AliasEditorModel(ScriptFiles& registry, std::filesystem::path profile, const AliasFile& file);

  const std::filesystem::path& file() const { return file_; }
  const AliasStore& aliases() const { return aliases_; }
  std::vector<std::string> names() const;
  // Keep the previous version of the file when saving (a menu check of the editor).
  bool backup = true;

  // The alias being edited (-1: none) and its body, one line per body line.
  int selected() const { return selected_; }
  void Select(int index);
  std::vector<std::string> body() const;
  // The edited body of the selected alias; stored when it differs.
  void SetBody(const std::vector<std::string>& lines);

  // An answer to kAddAliasPrompt, read as an alias file line: NAME:line|line, or a name
  // alone (one empty body line). The new alias is selected. False without a name.
  bool Add(std::string_view answer);
  void DeleteSelected();
  // False without a name or when another alias has it.
  bool RenameSelected(std::string_view name);

  // Replaces the copy with another alias file; false, with kLoadAliasFailed, when it
  // cannot be read.
  bool Load(const std::filesystem::path& file, std::string* error);
  // The file Save writes: `file` with the extension ".taf"; `*changed` when that changed
  // it (the user is then asked kSaveAsTafQuestion first).
  static std::filesystem::path TafName(const std::filesystem::path& file, bool* changed);
  // Writes the aliases to `file` (with a backup when asked), then rebinds the connections.
  // The messages say what failed; nothing is written when an alias could not be read back
  // as it is, nor from a copy of a file that could not be read.
  SaveResult Save(const std::filesystem::path& file);

 private:
  ScriptFiles& registry_;
  std::filesystem::path profile_;
  std::filesystem::path opened_;
  std::filesystem::path file_;
  AliasStore aliases_;
  bool load_failed_ = false;
  int selected_ = -1;
};

}  // namespace torva::script
