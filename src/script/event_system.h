#pragma once
// One loaded events file: the user levels in rank order (a later level is higher), each
// with its user entries and its event lines, and the switch for events as a whole. Every
// connection that names the file shares one EventSystem (script/script_files.h).
//
// Finding who may fire what is done on structures built once per change: the event lines
// of each level are filed by the event they name, and the user entries of all levels by
// the nick, host, host suffix or host prefix their mask requires, so a raised event only
// looks at the entries that can match the sender.
//
//   script::EventSystem events;
//   events.AddLevel("friends");
//   events.EditLevel(0).AddUser("*!*@*.example.net");
//   events.EditLevel(0).SetEventLines({"ON TEXT:*hello*:#:/msg # hi $nick"});
//   auto found = events.Match(irc::kOnText, sender, facts);   // the line to run, if any

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "irc/event_ids.h"
#include "script/event_line.h"
#include "text/ascii_case.h"

namespace torva::script {

inline constexpr std::size_t kMaxLevelName = 25;
inline constexpr std::size_t kMaxUserMask = 65;

// The user and host of a sender whose address is not known (a nick seen without its
// WHOIS reply): they agree only with masks that take any user and host, so a level is
// never given by the nick alone.
inline constexpr std::string_view kUnknownUserHost = "\x01@\x01";

// A sender as the level search compares it: "nick!user@host".
struct UserAddress {
  std::string full;
  bool nick_only = false;  // the part after "!" is "*@*": the nick decides alone
};
// The sender's full address; an empty `address` is unknown (kUnknownUserHost).
UserAddress MakeUserAddress(std::string_view nick, std::string_view address);

// A user entry: an address mask, optionally followed by ":" and the channels (";"
// between them, "#" for any) it is limited to.
struct UserEntry {
  std::string text;  // as stored
  std::size_t mask_size = 0;
  std::vector<std::string> channels;  // as written; empty: not limited
  bool any_channel = false;           // the list holds "#"

  explicit UserEntry(std::string entry);
  std::string_view mask() const { return std::string_view(text).substr(0, mask_size); }
  // Whether the entry applies in `channel` (an empty channel: anywhere).
  bool AppliesIn(std::string_view channel) const;
};

class UserLevel {
 public:
  explicit UserLevel(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  bool enabled() const { return enabled_; }

  // Entries in lower-case order, each once (compared in lower case).
  const std::vector<UserEntry>& users() const { return users_; }
  const std::vector<EventLine>& lines() const { return lines_; }

  // ---- for the owning EventSystem and the events file ----
  void SetName(std::string name) { name_ = std::move(name); }
  void SetEnabled(bool on) { enabled_ = on; }
  // False when the entry (in lower case) is already there.
  bool AddUser(std::string_view entry);
  // False when there is no such entry.
  bool RemoveUser(std::string_view entry);
  bool HasUser(std::string_view entry) const;
  void SetUsers(const std::vector<std::string>& entries);
  void SetEventLines(const std::vector<std::string>& lines);
  void SetEventLine(std::size_t index, std::string text);
  std::vector<std::string> UserTexts() const;
  std::vector<std::string> LineTexts() const;

 private:
  friend class EventSystem;
  void IndexLines();

  std::string name_;
  bool enabled_ = true;
  std::vector<UserEntry> users_;
  std::vector<EventLine> lines_;
  // Active lines by the event they name (ON ANY not among them), each with the bytes its
  // text patterns need (a text without them is passed over without reading the line),
  // and the last ON ANY.
  struct IndexedLine {
    std::uint32_t line;
    std::uint64_t pattern_bytes;
  };
  std::array<std::vector<IndexedLine>, irc::kEventCount + 1> by_event_;
  int last_any_ = -1;
  // Active lines by their named-event word (compared byte for byte), and the last named
  // ON ANY.
  struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<std::uint32_t>, BytesHash, std::equal_to<>> by_word_;
  int last_named_any_ = -1;
};

// What matched a raised event.
struct EventMatch {
  std::string body;  // the body as written (":+" or ":-" still on it); never empty
  int level = -1;    // the level whose line (or fall-back) it is
};

class EventSystem {
 public:
  EventSystem() = default;
  explicit EventSystem(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }
  void SetFile(std::filesystem::path file) { file_ = std::move(file); }
  // Events as a whole.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }

  // ---- levels ----
  std::size_t level_count() const { return levels_.size(); }
  const UserLevel& level(std::size_t i) const { return levels_[i]; }
  // A level to change: every change goes through here, so the lookup structures follow.
  UserLevel& EditLevel(std::size_t i) {
    Changed();
    return levels_[i];
  }
  // The level of that name (compared without regard to case); -1 when none.
  int FindLevel(std::string_view name) const;
  // Appends a level; the name must pass LevelNameProblem.
  UserLevel& AddLevel(std::string name);
  void RemoveLevel(std::size_t i);
  void MoveLevel(std::size_t from, std::size_t to);
  void Clear();
  // Why a name cannot be a level's: empty, too long, not storable in the file (a section
  // name holding "]" or a line break), the name of the file's own section, or the name
  // (without regard to case) of another level than `except`. Empty when it can.
  std::string LevelNameProblem(std::string_view name, int except = -1) const;

  // ---- users ----
  // The highest level with an entry whose mask matches the sender and that applies in
  // `channel`; -1 when none.
  int FindUserLevel(const UserAddress& sender, std::string_view channel) const;
  // Whether level `level` has such an entry.
  bool IsUserInLevel(const UserAddress& sender, std::string_view channel, std::size_t level) const;

  // ---- matching ----
  // The line a numbered event runs: searched from the sender's level down to the first,
  // disabled levels skipped; a level's last ON ANY line is its fall-back. Nothing when
  // events are off, the sender has no level, or no body was found.
  struct Raise {
    int event = 0;
    const UserAddress* sender = nullptr;
    EventFacts facts;
    bool we_are_op = false;
    // The victim's address, for the level relation (none: the victim has no level).
    const UserAddress* victim = nullptr;
  };
  std::optional<EventMatch> Match(const Raise& raise) const;
  // The line a named event (a CTCP word) runs.
  std::optional<EventMatch> MatchNamed(std::string_view word, const UserAddress& sender,
                                       std::string_view channel) const;
  // Whether any enabled level has a line for the event (or an ON ANY that covers it).
  bool MayHandle(int event) const;

 private:
  void Changed() { dirty_ = true; }
  void Rebuild() const;
  bool EntryMatches(const UserEntry& entry, const UserAddress& sender, std::string_view channel) const;
  int ScanUserLevel(const UserAddress& sender, std::string_view channel) const;

  std::filesystem::path file_;
  bool enabled_ = false;
  std::vector<UserLevel> levels_;

  // ---- built from the levels when first needed after a change ----
  struct EntryRef {
    std::uint32_t level, entry;
  };
  using Buckets = std::unordered_map<std::string, std::vector<EntryRef>, text::HashNoCase, text::EqualNoCase>;
  mutable bool dirty_ = true;
  mutable Buckets by_nick_, by_host_, by_host_suffix_, by_host_prefix_;
  mutable std::vector<EntryRef> unfiled_;  // entries no key can find
  mutable std::array<bool, irc::kEventCount + 1> handled_{};
  mutable bool any_line_ = false;
};

}  // namespace torva::script
