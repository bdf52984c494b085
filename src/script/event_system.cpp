/*
 * Keeps the ordered user levels of an events file and answers two questions: which level an
 * address belongs to, and which line handles a raised event. Each UserLevel holds its user entries
 * sorted without case and its parsed EventLines, indexed by IndexLines per event number and per
 * named word. EventSystem lazily rebuilds, in Rebuild, buckets that file every entry under a key
 * its matches must share, plus per-event flags. FindUserLevel uses these to find the highest-index
 * matching level. Match and MatchNamed then walk from that level down to level 0 for the first
 * line whose prefixes and conditions pass.
 */
#include "script/event_system.h"

#include <algorithm>

#include "config/ini_document.h"
#include "irc/match.h"
#include "text/byte_string.h"

namespace torva::script {

namespace {

// The file's own section, which no level may take.
constexpr std::string_view kLevelsSection = "Levels";
// The first characters of channel names.
constexpr std::string_view kChannelMarks = "#&!+";

bool IsChannelToken(std::string_view token) {
  return !token.empty() && kChannelMarks.find(token.front()) != std::string_view::npos;
}

// Non-empty and free of '*': this decides both the key an entry is filed under and whether an
// address may take the indexed path.
bool Literal(std::string_view part) { return !part.empty() && part.find('*') == std::string_view::npos; }

bool LessNoCase(const UserEntry& a, std::string_view b) { return text::CompareNoCase(a.text, b) < 0; }

}  // namespace

// An empty address is replaced by kUnknownUserHost, so the full form always has a nick, "!" and a
// rest.
UserAddress MakeUserAddress(std::string_view nick, std::string_view address) {
  UserAddress a;
  a.full = text::Cat({nick, "!", address.empty() ? kUnknownUserHost : address});
  a.nick_only = irc::IsNickOnlyAddress(a.full);
  return a;
}

// ---- user entries -------------------------------------------------------------------------

UserEntry::UserEntry(std::string entry) : text(std::move(entry)) {
  mask_size = text.size();
  // The channel list follows the last ":" and is made of channel names only, so a mask
  // whose host holds colons (an IPv6 address, a cloak) keeps all of them.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return;
  std::string_view list = std::string_view(text).substr(colon + 1);
  // A trailing ":" with nothing after it is dropped from the mask and gives no channels.
  if (list.empty()) {
    mask_size = colon;
    return;
  }
  std::vector<std::string> tokens;
  while (true) {
    const std::size_t semi = list.find(';');
    const std::string_view token = list.substr(0, semi);
    // One token that is not a channel name, including an empty one from ";;", makes the whole text
    // the mask. So "*!*@fe80::1" keeps its colons because "1" is no channel, while "x!*@*:#a;#b"
    // gives mask "x!*@*" and channels #a and #b.
    if (!IsChannelToken(token)) return;
    tokens.emplace_back(token);
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  mask_size = colon;
  channels = std::move(tokens);
  any_channel = std::find(channels.begin(), channels.end(), "#") != channels.end();
}

bool UserEntry::AppliesIn(std::string_view channel) const {
  // An entry without channels, a query without a channel, or a "#" in the list applies everywhere;
  // otherwise the channel must equal a listed one without case.
  if (channels.empty() || channel.empty() || any_channel) return true;
  return std::any_of(channels.begin(), channels.end(),
                     [&](const std::string& c) { return text::EqualsNoCase(c, channel); });
}

// ---- levels ---------------------------------------------------------------------------------

bool UserLevel::AddUser(std::string_view entry) {
  // users_ stays sorted in case-insensitive order, so lower_bound finds the one place an entry can
  // be. An entry equal without case, such as "X!*@*" after "x!*@*", is refused with false.
  const auto it = std::lower_bound(users_.begin(), users_.end(), entry, LessNoCase);
  if (it != users_.end() && text::EqualsNoCase(it->text, entry)) return false;
  users_.emplace(it, std::string(entry));
  return true;
}

bool UserLevel::RemoveUser(std::string_view entry) {
  const auto it = std::lower_bound(users_.begin(), users_.end(), entry, LessNoCase);
  if (it == users_.end() || !text::EqualsNoCase(it->text, entry)) return false;
  users_.erase(it);
  return true;
}

bool UserLevel::HasUser(std::string_view entry) const {
  const auto it = std::lower_bound(users_.begin(), users_.end(), entry, LessNoCase);
  return it != users_.end() && text::EqualsNoCase(it->text, entry);
}

// Empty texts are skipped and case-insensitive duplicates collapse through AddUser, so the stored
// list can be shorter than entries.
void UserLevel::SetUsers(const std::vector<std::string>& entries) {
  users_.clear();
  for (const auto& e : entries)
    if (!e.empty()) AddUser(e);
}

void UserLevel::SetEventLines(const std::vector<std::string>& lines) {
  lines_.clear();
  lines_.reserve(lines.size());
  for (const auto& l : lines) lines_.emplace_back(l);
  IndexLines();
}

// at() throws std::out_of_range for a bad index before anything changes; every change rebuilds the
// whole index.
void UserLevel::SetEventLine(std::size_t index, std::string text) {
  lines_.at(index) = EventLine(std::move(text));
  IndexLines();
}

std::vector<std::string> UserLevel::UserTexts() const {
  std::vector<std::string> out;
  out.reserve(users_.size());
  for (const auto& u : users_) out.push_back(u.text);
  return out;
}

std::vector<std::string> UserLevel::LineTexts() const {
  std::vector<std::string> out;
  out.reserve(lines_.size());
  for (const auto& l : lines_) out.push_back(l.text());
  return out;
}

void UserLevel::IndexLines() {
  // The index is rebuilt from scratch and inactive lines are in no index. A later active ON ANY
  // line overwrites last_any_, so only the last one in the file counts.
  for (auto& v : by_event_) v.clear();
  by_word_.clear();
  last_any_ = last_named_any_ = -1;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const EventLine& line = lines_[i];
    if (!line.active()) continue;
    const auto at = static_cast<std::uint32_t>(i);
    // Each numbered entry carries the line's pattern bytes so Match can skip it without touching
    // the line. Lines of unknown events (0) get no numbered entry but are still filed by their
    // named word.
    if (line.event() == irc::kOnAny)
      last_any_ = static_cast<int>(i);
    else if (line.event() != 0)
      by_event_[static_cast<std::size_t>(line.event())].push_back({at, line.pattern_bytes()});
    // A line whose named word equals ON ANY's name without case becomes the level's named
    // catch-all, the last such line winning. Every other active line is filed by its exact word,
    // so one line serves both readings.
    if (text::EqualsNoCase(line.named_word(), irc::EventName(irc::kOnAny)))
      last_named_any_ = static_cast<int>(i);
    else
      by_word_[std::string(line.named_word())].push_back(at);
  }
}

// ---- the event system -----------------------------------------------------------------------

int EventSystem::FindLevel(std::string_view name) const {
  for (std::size_t i = 0; i < levels_.size(); ++i)
    if (text::EqualsNoCase(levels_[i].name(), name)) return static_cast<int>(i);
  return -1;
}

UserLevel& EventSystem::AddLevel(std::string name) {
  Changed();
  levels_.emplace_back(std::move(name));
  // The reference points into levels_, so a later AddLevel or MoveLevel can leave it dangling.
  return levels_.back();
}

void EventSystem::RemoveLevel(std::size_t i) {
  Changed();
  levels_.erase(levels_.begin() + static_cast<std::ptrdiff_t>(i));
}

void EventSystem::MoveLevel(std::size_t from, std::size_t to) {
  // Equal or out-of-range indices do nothing. Otherwise the level is taken out and reinserted, so
  // moving 0 to 2 in [A,B,C] gives [B,C,A].
  if (from == to || from >= levels_.size() || to >= levels_.size()) return;
  Changed();
  UserLevel moved = std::move(levels_[from]);
  levels_.erase(levels_.begin() + static_cast<std::ptrdiff_t>(from));
  levels_.insert(levels_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
}

void EventSystem::Clear() {
  Changed();
  levels_.clear();
}

// except is the index allowed to hold the name already, for example the level being renamed, or -1
// for none; an empty result means the name is acceptable.
std::string EventSystem::LevelNameProblem(std::string_view name, int except) const {
  if (name.empty()) return "A level needs a name";
  if (name.size() > kMaxLevelName) return "A level name has at most 25 characters";
  // Blanks at either end, line breaks, NUL, brackets, "=" and a leading ";" are refused, as is
  // "Levels" in any case, which is the file's own section.
  if (config::TrimIniBlanks(name) != name || config::HasLineBreakOrNul(name) ||
      name.find_first_of("[]=") != std::string_view::npos || name.front() == ';')
    return text::Cat({"A level cannot be named ", name});
  if (text::EqualsNoCase(name, kLevelsSection)) return text::Cat({"A level cannot be named ", name});
  const int other = FindLevel(name);
  if (other >= 0 && other != except)
    return text::Cat({"There is a level named ", levels_[static_cast<std::size_t>(other)].name()});
  return {};
}

void EventSystem::Rebuild() const {
  // The build is lazy: nothing happens while dirty_ is clear, so repeated lookups share one build.
  // Because the method is const, the caches it fills are mutable.
  if (!dirty_) return;
  dirty_ = false;
  by_nick_.clear();
  by_host_.clear();
  by_host_suffix_.clear();
  by_host_prefix_.clear();
  unfiled_.clear();
  handled_.fill(false);
  any_line_ = false;
  for (std::size_t li = 0; li < levels_.size(); ++li) {
    const UserLevel& level = levels_[li];
    for (std::size_t ei = 0; ei < level.users_.size(); ++ei) {
      const EntryRef ref{static_cast<std::uint32_t>(li), static_cast<std::uint32_t>(ei)};
      const irc::AddressMatchParts m = irc::SplitForMatch(level.users_[ei].mask());
      // File the entry under a key that every address it matches must have.
      if (Literal(m.nick)) {
        by_nick_[std::string(m.nick)].push_back(ref);
      } else if (Literal(m.host)) {
        by_host_[std::string(m.host)].push_back(ref);
      } else if (!m.host.empty() && m.host.back() != '*') {
        const std::string_view tail = m.host.substr(m.host.rfind('*') + 1);  // the host ends with it
        const std::size_t dot = tail.find('.');
        if (dot != std::string_view::npos)
          by_host_suffix_[std::string(tail.substr(dot))].push_back(ref);
        else
          unfiled_.push_back(ref);
      } else if (!m.host.empty() && m.host.front() != '*') {
        const std::string_view head = m.host.substr(0, m.host.find('*'));  // the host begins with it
        const std::size_t dot = head.rfind('.');
        if (dot != std::string_view::npos)
          by_host_prefix_[std::string(head.substr(0, dot + 1))].push_back(ref);
        else
          unfiled_.push_back(ref);
      } else {
        // Entries with no usable key, such as a host of "*" alone, are tried on every lookup.
        unfiled_.push_back(ref);
      }
    }
    // Entries of a disabled level are still filed, so its users keep their level; only its lines
    // are left out of handled_ and any_line_.
    if (!level.enabled()) continue;
    for (int e = 1; e <= irc::kEventCount; ++e)
      handled_[static_cast<std::size_t>(e)] |= !level.by_event_[static_cast<std::size_t>(e)].empty();
    any_line_ |= level.last_any_ >= 0;
  }
}

bool EventSystem::EntryMatches(const UserEntry& entry, const UserAddress& sender, std::string_view channel) const {
  return entry.AppliesIn(channel) && irc::AddressMatches(sender.full, entry.mask(), sender.nick_only);
}

int EventSystem::ScanUserLevel(const UserAddress& sender, std::string_view channel) const {
  // The walk goes from the last level down and returns the first hit, which is the highest
  // matching index, the same answer the indexed path gives.
  for (std::size_t li = levels_.size(); li-- > 0;)
    for (const UserEntry& entry : levels_[li].users_)
      if (EntryMatches(entry, sender, channel)) return static_cast<int>(li);
  return -1;
}

int EventSystem::FindUserLevel(const UserAddress& sender, std::string_view channel) const {
  Rebuild();
  const irc::AddressMatchParts a = irc::SplitForMatch(sender.full);
  const auto concrete = [](std::string_view part) { return Literal(part); };
  // An address with wildcards or missing parts agrees with entries no key finds.
  if (sender.nick_only || !concrete(a.nick) || !concrete(a.ident) || !concrete(a.host))
    return ScanUserLevel(sender, channel);
  // best only grows, so a ref at or below the best level so far is skipped without matching
  // because it could not change the answer.
  int best = -1;
  const auto consider = [&](const std::vector<EntryRef>& refs) {
    for (const EntryRef& r : refs)
      if (static_cast<int>(r.level) > best && EntryMatches(levels_[r.level].users_[r.entry], sender, channel))
        best = static_cast<int>(r.level);
  };
  const auto look = [&](const Buckets& buckets, std::string_view key) {
    if (buckets.empty()) return;
    if (const auto it = buckets.find(key); it != buckets.end()) consider(it->second);
  };
  look(by_nick_, a.nick);
  look(by_host_, a.host);
  // Each dot of the host gives one suffix key and one prefix key: "a.example.net" gives suffixes
  // ".example.net" and ".net" and prefixes "a." and "a.example.".
  for (std::size_t dot = a.host.find('.'); dot != std::string_view::npos; dot = a.host.find('.', dot + 1)) {
    look(by_host_suffix_, a.host.substr(dot));
    look(by_host_prefix_, a.host.substr(0, dot + 1));
  }
  consider(unfiled_);
  return best;
}

bool EventSystem::IsUserInLevel(const UserAddress& sender, std::string_view channel, std::size_t level) const {
  if (level >= levels_.size()) return false;
  for (const UserEntry& entry : levels_[level].users_)
    if (EntryMatches(entry, sender, channel)) return true;
  return false;
}

bool EventSystem::MayHandle(int event) const {
  // Out-of-range ids never match. Otherwise the answer is true when an enabled level has a line
  // for the event or has ON ANY, which covers every event but ON INPUT; false lets Match stop
  // before any level lookup.
  if (event < 1 || event > irc::kEventCount) return false;
  Rebuild();
  return handled_[static_cast<std::size_t>(event)] || (any_line_ && event != irc::kOnInput);
}

namespace {

// The handler of a found line; a line with an empty body handles nothing.
std::optional<EventMatch> FoundLine(std::string_view body, int level) {
  // An empty body still ends the caller's search, because Match and MatchNamed return this
  // directly, so lower levels are not tried.
  if (body.empty()) return std::nullopt;
  return EventMatch{std::string(body), level};
}

}  // namespace

std::optional<EventMatch> EventSystem::Match(const Raise& raise) const {
  if (!enabled_ || !raise.sender || !MayHandle(raise.event)) return std::nullopt;
  // A sender in no level is handled by no line, not even ON ANY.
  const int own = FindUserLevel(*raise.sender, raise.facts.channel);
  if (own < 0) return std::nullopt;
  EventFacts facts = raise.facts;
  facts.sender_level = levels_[static_cast<std::size_t>(own)].name();
  const irc::EventKind kind = irc::EventKindOf(raise.event);
  // The byte set is worked out only for text kinds; other kinds keep every bit, and their lines
  // need no bytes.
  if (kind == irc::EventKind::kText || kind == irc::EventKind::kTextInChannel) facts.text_bytes = ByteSetOf(facts.text);
  // The victim's level is looked up only for relation events; when the victim has none,
  // victim_level stays null and the relation passes.
  if (raise.victim && irc::EventKindOf(raise.event) == irc::EventKind::kRelation) {
    const int v = FindUserLevel(*raise.victim, facts.channel);
    if (v >= 0) facts.victim_level = &levels_[static_cast<std::size_t>(v)].name();
  }
  // Levels are tried from the sender's own down to 0. Within a level, lines keep file order and
  // the first that passes every check wins; the level's ON ANY comes next, before any lower level.
  for (int li = own; li >= 0; --li) {
    const UserLevel& level = levels_[static_cast<std::size_t>(li)];
    if (!level.enabled()) continue;
    for (const auto& [i, needs] : level.by_event_[static_cast<std::size_t>(raise.event)]) {
      if ((needs & facts.text_bytes) != needs) continue;
      const EventLine& line = level.lines_[i];
      // "=" passes only at the sender's own level. "+" also passes at a lower level where one of
      // that level's entries matches the sender directly, not merely by outranking it. A line with
      // both passes if either holds.
      if (line.own_level_only() || line.own_or_listed()) {
        const bool own_level = li == own;
        const bool pass = (line.own_level_only() && own_level) ||
                          (line.own_or_listed() &&
                           (own_level || IsUserInLevel(*raise.sender, facts.channel, static_cast<std::size_t>(li))));
        if (!pass) continue;
      }
      // An "@" line needs the raiser to report we_are_op.
      if (line.needs_op() && !raise.we_are_op) continue;
      if (!line.ConditionsHold(facts)) continue;
      return FoundLine(line.body(), li);
    }
    // ON ANY never answers ON INPUT, in line with MayHandle.
    if (raise.event != irc::kOnInput && level.last_any_ >= 0)
      return FoundLine(level.lines_[static_cast<std::size_t>(level.last_any_)].body(), li);
  }
  return std::nullopt;
}

std::optional<EventMatch> EventSystem::MatchNamed(std::string_view word, const UserAddress& sender,
                                                  std::string_view channel) const {
  if (!enabled_) return std::nullopt;
  const int own = FindUserLevel(sender, channel);
  if (own < 0) return std::nullopt;
  for (int li = own; li >= 0; --li) {
    const UserLevel& level = levels_[static_cast<std::size_t>(li)];
    if (!level.enabled()) continue;
    // Words are looked up byte for byte. Named "@" lines are skipped, and "=" lines pass at the
    // own level or where the sender is listed in that level.
    if (const auto it = level.by_word_.find(word); it != level.by_word_.end()) {
      for (const std::uint32_t i : it->second) {
        const EventLine& line = level.lines_[i];
        if (line.named_needs_op()) continue;
        if (line.named_own_or_listed() && li != own && !IsUserInLevel(sender, channel, static_cast<std::size_t>(li)))
          continue;
        return FoundLine(line.named_body(), li);
      }
    }
    // The level's named ON ANY then catches any word before lower levels are tried.
    if (level.last_named_any_ >= 0)
      return FoundLine(level.lines_[static_cast<std::size_t>(level.last_named_any_)].named_body(), li);
  }
  return std::nullopt;
}

}  // namespace torva::script
