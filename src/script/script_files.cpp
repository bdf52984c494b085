/*
 * Keeps one shared copy of each alias and events file and binds connections to it. Each copy is
 * keyed by its normalized path with A-Z lowered, and the registry tracks it weakly. A
 * ConnectionFiles joins the registry's list when constructed and leaves it when destroyed. Bind
 * reads the profile's file names, resolves them in the data directory and acquires both copies.
 * RebindAfterSave walks the registered connections after an editor save, and only the first
 * affected connection reads the file again.
 */
#include "script/script_files.h"

#include <algorithm>

#include "config/ini_file.h"
#include "script/file_backup.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::script {

namespace {

template <class Record>
std::shared_ptr<Record> Find(const std::map<std::string, std::weak_ptr<Record>>& map, const std::string& key) {
  const auto it = map.find(key);
  // An entry whose last holder has released it locks to null, so an expired copy counts as absent
  // and the Acquire caller replaces it.
  return it == map.end() ? nullptr : it->second.lock();
}

}  // namespace

std::string ScriptFiles::Key(const std::filesystem::path& file) {
  // Lexical normalization folds "a/./b" and "a/x/../b" into one spelling, and lowering A-Z makes
  // "Events.INI" and "events.ini" one key; links are not resolved.
  return text::LowerAZ(file.lexically_normal().string());
}

void ScriptFiles::Show(const std::vector<std::string>& messages) const {
  if (!report_) return;
  for (const auto& m : messages) report_(m);
}

std::shared_ptr<AliasFile> ScriptFiles::AcquireAliases(const std::filesystem::path& file, bool reload) {
  const std::string key = Key(file);
  auto record = Find(aliases_, key);
  if (!record) {
    record = std::make_shared<AliasFile>();
    record->file = file;
    aliases_[key] = record;
    // A new record is empty, so it is read whatever the caller asked.
    reload = true;
  }
  // Reading fills the record in place, so every connection already holding this pointer sees the
  // new contents.
  if (reload) Show(LoadAliasFile(*record));
  return record;
}

std::shared_ptr<EventsFile> ScriptFiles::AcquireEvents(const std::filesystem::path& file, bool reload) {
  const std::string key = Key(file);
  auto record = Find(events_, key);
  if (!record) {
    record = std::make_shared<EventsFile>();
    events_[key] = record;
    reload = true;
  }
  // The events record keeps no path, so the loader is given it here.
  if (reload) Show(LoadEventsFile(file, record->events, record->load_failed));
  return record;
}

std::shared_ptr<AliasFile> ScriptFiles::LookupAliases(const std::filesystem::path& file) const {
  return Find(aliases_, Key(file));
}

std::shared_ptr<EventsFile> ScriptFiles::LookupEvents(const std::filesystem::path& file) const {
  return Find(events_, Key(file));
}

void ScriptFiles::RebindAfterSave(ScriptFileKind kind, const std::filesystem::path& profile,
                                  const std::filesystem::path& opened, const std::filesystem::path& saved) {
  // Renaming is decided on keys, so saving "Events.ini" as "events.ini" only rereads.
  const bool renamed = Key(opened) != Key(saved);
  bool read = false;  // the first binding reads the file, the others share it
  // A binding may register or unregister connections: walk a copy.
  const std::vector<ConnectionFiles*> walk = connections_;
  for (ConnectionFiles* c : walk) {
    // A connection destroyed by an earlier callback has left the live list and is skipped.
    if (std::find(connections_.begin(), connections_.end(), c) == connections_.end()) continue;
    const std::filesystem::path& current = kind == ScriptFileKind::kAliases ? c->alias_path() : c->events_path();
    // On a rename every connection of that profile switches, even one bound to another file. An
    // empty profile never takes this branch.
    if (renamed && !profile.empty() && Key(c->profile()) == Key(profile)) {
      c->UseFile(kind, saved, !read);
      read = true;
    } else if (Key(current) == Key(saved)) {
      c->Reacquire(kind, !read);
      read = true;
    }
  }
}

// ---- one connection -------------------------------------------------------------------------

ConnectionFiles::ConnectionFiles(ScriptFiles& registry, platform::DataDir data_dir, std::filesystem::path profile)
    : registry_(registry), data_dir_(std::move(data_dir)), profile_(std::move(profile)) {
  // The registry keeps this raw pointer, so a ConnectionFiles must not outlive its registry.
  registry_.connections_.push_back(this);
}

ConnectionFiles::~ConnectionFiles() { std::erase(registry_.connections_, this); }

std::shared_ptr<AliasStore> ConnectionFiles::alias_store() const {
  if (!aliases_) return nullptr;
  // The aliasing constructor shares ownership of the whole alias file while pointing at its store.
  return std::shared_ptr<AliasStore>(aliases_, &aliases_->aliases);
}

void ConnectionFiles::Bind() {
  std::string alias_name(kDefaultAliasFile), events_name(kDefaultEventsFile);
  if (!profile_.empty()) {
    const auto ini = config::IniFile::Open(profile_);
    alias_name = ini->ReadString(kProfileFilesSection, kProfileAliasesKey, kDefaultAliasFile);
    events_name = ini->ReadString(kProfileFilesSection, kProfileEventsKey, kDefaultEventsFile);
    // An entry that is present but empty falls back to the default, like a missing one.
    if (alias_name.empty()) alias_name = kDefaultAliasFile;
    if (events_name.empty()) events_name = kDefaultEventsFile;
  }
  alias_path_ = data_dir_.Resolve(alias_name);
  events_path_ = data_dir_.Resolve(events_name);
  aliases_ = registry_.AcquireAliases(alias_path_);
  events_ = registry_.AcquireEvents(events_path_);
  if (on_bound) on_bound();
}

void ConnectionFiles::UseFile(ScriptFileKind kind, const std::filesystem::path& file, bool reload) {
  // The path changes before the profile is written, so a failed write still leaves the connection
  // on the new file.
  PathOf(kind) = file;
  if (!profile_.empty()) {
    // A file in the data directory is named without its folder.
    const std::string name =
        text::Utf8ToCp874((file.parent_path() == data_dir_.path() ? file.filename() : file).string());
    const auto key = kind == ScriptFileKind::kAliases ? kProfileAliasesKey : kProfileEventsKey;
    // The name is stored in CP874; a failed write is reported, and the rebinding still goes ahead.
    if (!config::IniFile::Open(profile_)->WriteString(kProfileFilesSection, key, name))
      registry_.Show({"Unable to save event/alias file names"});
  }
  Reacquire(kind, reload);
}

void ConnectionFiles::Reacquire(ScriptFileKind kind, bool reload) {
  // When reload is false and the file is already loaded, the existing record comes back untouched.
  if (kind == ScriptFileKind::kAliases)
    aliases_ = registry_.AcquireAliases(alias_path_, reload);
  else
    events_ = registry_.AcquireEvents(events_path_, reload);
  if (on_bound) on_bound();
}

}  // namespace torva::script
