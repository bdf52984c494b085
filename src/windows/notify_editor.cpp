/*
 * Turns the stored notify list texts into editable entries and back. A NotifyListEditor is filled
 * from the options, edited through Add, Change and Remove, which all go through Check, and written
 * back by Apply. ApplyNotifyEdits then saves the options to the profile, reapplies the server's
 * settings and, on a logged-in session with notify on, runs /NOTIFY.
 */
#include "windows/notify_editor.h"

#include "irc/commands_lists.h"
#include "irc/notify_watch.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "windows/connection.h"

namespace torva::windows {

namespace {

// Characters a nick of an entry cannot hold: they end it or mark the entry's forms.
constexpr std::string_view kNotInNick = " !?,";

}  // namespace

// The WHOIS mark is only a leading '?', and the address is everything after the first '!'. For
// example, "?bob!x@y" gives whois true and address "x@y".
NotifyEntry NotifyEntry::Parse(std::string_view entry) {
  NotifyEntry e;
  e.whois = entry.starts_with('?');
  e.nick = std::string(irc::NotifyEntryNick(entry));
  if (const auto bang = entry.find('!'); bang != std::string_view::npos)
    e.address = std::string(entry.substr(bang + 1));
  return e;
}

// Reverses Parse: whois true, nick "bob" and address "x@y" give "?bob!x@y". An empty address
// leaves out the '!' as well.
std::string NotifyEntry::Text() const {
  return text::Cat({whois ? "?" : "", nick, address.empty() ? "" : "!", address});
}

NotifyListEditor::NotifyListEditor(const config::OptionsRecord& options)
    : enabled(options.enable_notify), to_active_window(options.notify_to_active_win) {
  // Empty stored entries are dropped rather than kept as nickless entries.
  for (const std::string& entry : options.notify_list)
    if (!entry.empty()) entries_.push_back(NotifyEntry::Parse(entry));
}

// Only the first rule broken is reported. The length limit counts the '?' and '!' marks, because
// it measures Text(). `except` is skipped in the duplicate search so a changed entry may keep its
// own nick. Nicks are compared without regard to case, so "Bob" and "bob" clash.
std::string NotifyListEditor::Check(const NotifyEntry& entry, std::size_t except) const {
  if (entry.nick.empty()) return "Enter a nick.";
  if (entry.nick.find_first_of(kNotInNick) != std::string::npos)
    return "A nick cannot hold spaces or the characters ! ? and ,";
  if (entry.address.find(' ') != std::string::npos) return "An address cannot hold spaces.";
  if (entry.Text().size() > irc::kMaxListEntry)
    return text::Cat({"An entry is at most ", std::to_string(irc::kMaxListEntry), " characters long."});
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (i != except && text::EqualsNoCase(entries_[i].nick, entry.nick))
      return text::Cat({entry.nick, " already exists in the notify list."});
  return {};
}

std::string NotifyListEditor::Add(const NotifyEntry& entry) {
  // entries_.size() matches no index, so the new entry is compared with every existing one.
  std::string error = Check(entry, entries_.size());
  if (error.empty()) entries_.push_back(entry);
  return error;
}

std::string NotifyListEditor::Change(std::size_t index, const NotifyEntry& entry) {
  if (index >= entries_.size()) return "No such entry.";
  std::string error = Check(entry, index);
  if (error.empty()) entries_[index] = entry;
  return error;
}

bool NotifyListEditor::Remove(std::size_t index) {
  if (index >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void NotifyListEditor::Apply(config::OptionsRecord& options) const {
  // The whole stored list is replaced, in the editor's order.
  options.notify_list.clear();
  for (const NotifyEntry& e : entries_) options.notify_list.push_back(e.Text());
  options.enable_notify = enabled;
  options.notify_to_active_win = to_active_window;
}

bool ApplyNotifyEdits(Connection& connection, const NotifyListEditor& editor, std::string* error) {
  irc::ServerWindow& server = connection.server();
  editor.Apply(server.settings().options);
  bool saved = true;
  // Without a profile nothing is written and the result stays true.
  if (const auto& profile = server.settings().profile; !profile.empty())
    saved = config::WriteOptions(profile, server.settings().options, error);
  // Settings are reapplied even when writing failed, so the session uses the edits either way. The
  // result reports only the write.
  server.ApplySettings();
  if (server.logged_in() && editor.enabled) connection.processor().ExecuteLine(nullptr, "/NOTIFY");
  return saved;
}

}  // namespace torva::windows
