#pragma once
// The program's loaded alias and events files. Each file is read once and shared by
// every connection that names it (names compared without regard to case); a copy lives
// while a connection is bound to it.
//
// A connection names its files in its profile (section "Main", keys "Aliases" and
// "Events"); ConnectionFiles reads the names, binds the shared copies and tells the
// connection, and registers with the registry so that saving from an editor rebinds
// every connection concerned:
//
//   script::ScriptFiles registry(report);                 // one per program
//   script::ConnectionFiles files(registry, data_dir, profile);
//   files.on_bound = [&] { language.SetAliasStore(files.alias_store()); engine.Bind(files.events()); };
//   files.Bind();

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"
#include "script/alias_file.h"
#include "script/events_file.h"

namespace torva::script {

enum class ScriptFileKind { kAliases, kEvents };

class ConnectionFiles;

class ScriptFiles {
 public:
  // Shows one message about a file (a message box in the desktop).
  using Report = std::function<void(std::string_view message)>;
  explicit ScriptFiles(Report report = {}) : report_(std::move(report)) {}
  ScriptFiles(const ScriptFiles&) = delete;
  ScriptFiles& operator=(const ScriptFiles&) = delete;

  // The shared copy of the file, read when it is new; with `reload` read again in place,
  // so every connection holding it sees the file as it is now.
  std::shared_ptr<AliasFile> AcquireAliases(const std::filesystem::path& file, bool reload = false);
  std::shared_ptr<EventsFile> AcquireEvents(const std::filesystem::path& file, bool reload = false);
  // The copy of the file if one is loaded.
  std::shared_ptr<AliasFile> LookupAliases(const std::filesystem::path& file) const;
  std::shared_ptr<EventsFile> LookupEvents(const std::filesystem::path& file) const;

  // An editor saved the file it had opened as `opened` under the name `saved`, for a
  // connection of `profile`. When the name changed, every connection of that profile
  // takes the new file (and writes its name into the profile); otherwise every
  // connection that uses the saved file has it read again. The file is read once.
  void RebindAfterSave(ScriptFileKind kind, const std::filesystem::path& profile, const std::filesystem::path& opened,
                       const std::filesystem::path& saved);

  // The connections bound through this registry.
  const std::vector<ConnectionFiles*>& connections() const { return connections_; }

  void Show(const std::vector<std::string>& messages) const;
  const Report& report() const { return report_; }

 private:
  friend class ConnectionFiles;
  static std::string Key(const std::filesystem::path& file);

  Report report_;
  std::map<std::string, std::weak_ptr<AliasFile>> aliases_;
  std::map<std::string, std::weak_ptr<EventsFile>> events_;
  std::vector<ConnectionFiles*> connections_;
};

// Profile entries (names as stored).
inline constexpr std::string_view kProfileFilesSection = "Main";
inline constexpr std::string_view kProfileAliasesKey = "Aliases";  // default kDefaultAliasFile
inline constexpr std::string_view kProfileEventsKey = "Events";    // default kDefaultEventsFile
inline constexpr std::string_view kDefaultAliasFile = "aliases.taf";
inline constexpr std::string_view kDefaultEventsFile = "events.ini";

class ConnectionFiles {
 public:
  // `profile` may be empty: the default files, and names are not written anywhere.
  ConnectionFiles(ScriptFiles& registry, platform::DataDir data_dir, std::filesystem::path profile);
  ~ConnectionFiles();
  ConnectionFiles(const ConnectionFiles&) = delete;
  ConnectionFiles& operator=(const ConnectionFiles&) = delete;

  // Reads the profile's names and binds both files.
  void Bind();

  // Told after a file was bound (or bound anew).
  std::function<void()> on_bound;

  ScriptFiles& registry() { return registry_; }
  const std::filesystem::path& profile() const { return profile_; }
  const std::filesystem::path& alias_path() const { return alias_path_; }
  const std::filesystem::path& events_path() const { return events_path_; }
  const std::shared_ptr<AliasFile>& aliases() const { return aliases_; }
  const std::shared_ptr<EventsFile>& events() const { return events_; }
  // The alias store of the bound file, kept alive with it.
  std::shared_ptr<AliasStore> alias_store() const;

  // Binds another file and writes its name into the profile.
  void UseFile(ScriptFileKind kind, const std::filesystem::path& file, bool reload);
  // Binds the same file again, reading it first when `reload` is set.
  void Reacquire(ScriptFileKind kind, bool reload);

 private:
  std::filesystem::path& PathOf(ScriptFileKind kind) {
    return kind == ScriptFileKind::kAliases ? alias_path_ : events_path_;
  }

  ScriptFiles& registry_;
  platform::DataDir data_dir_;
  std::filesystem::path profile_;
  std::filesystem::path alias_path_, events_path_;
  std::shared_ptr<AliasFile> aliases_;
  std::shared_ptr<EventsFile> events_;
};

}  // namespace torva::script
