/*
 * Holds the state of the events and alias editors apart from their widgets. Each model edits a
 * copy of one loaded file, and Save writes that copy and asks the ScriptFiles registry to rebind
 * connections from the opened path to the saved one. opened_ records which file the copy came from
 * and load_failed_ whether that file could be read, so an unreadable file is never overwritten by
 * its empty copy. Load replaces the copy and clears that mark.
 */
#include "script/script_editors.h"

#include <algorithm>

#include "script/words.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::script {

// ---- the events editor ------------------------------------------------------------------

EventLineLook LookOfEventLine(std::string_view line) {
  std::string_view cursor = line;
  // NextWord takes the first word off `cursor`; the event name is what follows up to the first ':'
  // (the rest of the line when there is none), trimmed at its end.
  if (!text::EqualsNoCase(NextWord(cursor), "ON")) return EventLineLook::kOther;
  const std::string_view name = cursor.substr(0, cursor.find(':'));
  // For "ON JOIN:#:/msg # hi" the name is "JOIN" and "ON JOIN" is looked up; a nonzero event
  // number marks it known.
  return irc::EventByName(text::Cat({"ON ", TrimTrailingBlanks(name)})) != 0 ? EventLineLook::kKnownEvent
                                                                             : EventLineLook::kUnknownEvent;
}

// Both paths start as the loaded file, and load_failed_ is carried over so Save can refuse to
// overwrite a file that could not be read.
EventsEditorModel::EventsEditorModel(ScriptFiles& registry, std::filesystem::path profile, const EventsFile& file)
    : registry_(registry),
      profile_(std::move(profile)),
      opened_(file.events.file()),
      file_(file.events.file()),
      events_(file.events),
      load_failed_(file.load_failed) {}

bool EventsEditorModel::AddLevel(std::string_view name, std::string* error) {
  if (std::string problem = events_.LevelNameProblem(name); !problem.empty()) {
    if (error) *error = text::Cat({kCreateLevelFailed, ": ", problem});
    return false;
  }
  events_.AddLevel(std::string(name));
  return true;
}

bool EventsEditorModel::RenameLevel(std::size_t i, std::string_view name, std::string* error) {
  // The level's index goes to LevelNameProblem along with the new name; the error here is the bare
  // reason, without kCreateLevelFailed.
  if (std::string problem = events_.LevelNameProblem(name, static_cast<int>(i)); !problem.empty()) {
    if (error) *error = problem;
    return false;
  }
  // The old section goes when the file is saved, not before: Cancel keeps it.
  erased_.push_back(events_.level(i).name());
  events_.EditLevel(i).SetName(std::string(name));
  return true;
}

void EventsEditorModel::DeleteLevel(std::size_t i) {
  // The name is taken before RemoveLevel, while level(i) still refers to the deleted level, so
  // Save can erase its section.
  erased_.push_back(events_.level(i).name());
  events_.RemoveLevel(i);
}

bool EventsEditorModel::Load(const std::filesystem::path& file, std::string* error) {
  EventSystem loaded;
  bool failed = false;
  const auto messages = LoadEventsFile(file, loaded, failed);
  // On failure the copy, its file and erased_ are untouched, and the load messages are not shown.
  if (failed) {
    if (error) *error = std::string(kLoadEventsFailed);
    return false;
  }
  registry_.Show(messages);
  // The sections of the file now in hand are its own levels: erase nothing of it.
  events_ = std::move(loaded);
  file_ = file;
  load_failed_ = false;
  erased_.clear();
  return true;
}

SaveResult EventsEditorModel::Save(std::optional<std::filesystem::path> as) {
  // A new name sticks even when the write then fails, so the next Save targets it too.
  if (as) file_ = *as;
  // Only writing back over the unreadable file itself is refused; saving the copy under another
  // name is allowed.
  if (load_failed_ && file_ == opened_)
    return {false, {text::Cat({"The events file ", FileNameText(file_), " could not be read: it is not overwritten"})}};
  events_.SetFile(file_);
  SaveResult saved = SaveEventsFile(file_, events_, true, erased_);
  if (!saved.written) return saved;
  erased_.clear();
  // The registry gets the old and new paths, then opened_ follows, so a later Save compares and
  // rebinds against the file just written.
  registry_.RebindAfterSave(ScriptFileKind::kEvents, profile_, opened_, file_);
  opened_ = file_;
  load_failed_ = false;
  return saved;
}

// ---- the alias editor -------------------------------------------------------------------

AliasEditorModel::AliasEditorModel(ScriptFiles& registry, std::filesystem::path profile, const AliasFile& file)
    : registry_(registry),
      profile_(std::move(profile)),
      opened_(file.file),
      file_(file.file),
      aliases_(file.aliases),
      load_failed_(file.load_failed) {}

std::vector<std::string> AliasEditorModel::names() const {
  std::vector<std::string> out;
  for (const auto& a : aliases_.aliases()) out.push_back(a.name);
  return out;
}

void AliasEditorModel::Select(int index) {
  // Anything out of range, such as the list's size, deselects.
  selected_ = index >= 0 && static_cast<std::size_t>(index) < aliases_.size() ? index : -1;
}

std::vector<std::string> AliasEditorModel::body() const {
  if (selected_ < 0) return {};
  return aliases_.aliases()[static_cast<std::size_t>(selected_)].body;
}

void AliasEditorModel::SetBody(const std::vector<std::string>& lines) {
  if (selected_ < 0) return;
  const auto& alias = aliases_.aliases()[static_cast<std::size_t>(selected_)];
  if (alias.body != lines) aliases_.Set(alias.name, lines);
}

bool AliasEditorModel::Add(std::string_view answer) {
  AliasStore one;
  // The answer is parsed into a throwaway store, so a failed parse leaves the aliases and the
  // selection untouched.
  if (!ReadAliasLine(answer, one)) return false;
  const auto& alias = one.aliases().front();
  aliases_.Set(alias.name, alias.body);
  const auto all = names();
  selected_ = static_cast<int>(std::find(all.begin(), all.end(), alias.name) - all.begin());
  return true;
}

void AliasEditorModel::DeleteSelected() {
  if (selected_ < 0) return;
  aliases_.Remove(aliases_.aliases()[static_cast<std::size_t>(selected_)].name);
  selected_ = -1;
}

bool AliasEditorModel::RenameSelected(std::string_view name) {
  if (selected_ < 0 || name.empty()) return false;
  const auto at = static_cast<std::size_t>(selected_);
  // A change of case only ("foo" to "FOO") passes, because the alias's own name compares equal;
  // any other name that Contains reports is refused.
  if (!text::EqualsNoCase(aliases_.aliases()[at].name, name) && aliases_.Contains(name)) return false;
  // The alias keeps its place in the list.
  AliasStore renamed;
  // Rebuilding the store in order puts the new name at the old index, so selected_ still points at
  // it.
  for (std::size_t i = 0; i < aliases_.size(); ++i)
    renamed.Set(i == at ? name : std::string_view(aliases_.aliases()[i].name), aliases_.aliases()[i].body);
  aliases_ = std::move(renamed);
  return true;
}

bool AliasEditorModel::Load(const std::filesystem::path& file, std::string* error) {
  AliasFile loaded;
  loaded.file = file;
  const auto messages = LoadAliasFile(loaded);
  if (loaded.load_failed) {
    if (error) *error = std::string(kLoadAliasFailed);
    return false;
  }
  registry_.Show(messages);
  aliases_ = std::move(loaded.aliases);
  file_ = file;
  load_failed_ = false;
  // The old index means nothing in the new list.
  selected_ = -1;
  return true;
}

std::filesystem::path AliasEditorModel::TafName(const std::filesystem::path& file, bool* changed) {
  // The name keeps its case: on this system another case is another file.
  const bool taf = text::EqualsNoCase(file.extension().string(), ".taf");
  if (changed) *changed = !taf;
  // "a.TAF" is kept as it is with *changed false; "a.irc" becomes "a.taf" with *changed true.
  if (taf) return file;
  std::filesystem::path renamed = file;
  renamed.replace_extension(".taf");
  return renamed;
}

SaveResult AliasEditorModel::Save(const std::filesystem::path& file) {
  if (load_failed_ && file == opened_)
    return {false, {text::Cat({"The alias file ", FileNameText(file), " could not be read: it is not overwritten"})}};
  SaveResult saved = SaveAliasFile(file, aliases_, backup);
  if (!saved.written) return saved;
  // Unlike the events editor, file_ moves only after a successful write.
  file_ = file;
  registry_.RebindAfterSave(ScriptFileKind::kAliases, profile_, opened_, file_);
  opened_ = file_;
  load_failed_ = false;
  return saved;
}

}  // namespace torva::script
