#pragma once
// The notify list editor: a connection's notify list entry by entry, each as a nick, the
// WHOIS mark ("?" before it) and an address (after "!"; the nick's address is looked up
// before ON NOTIFY is raised), with the two notify switches. The edits stay here until
// they are applied; applying saves them in the profile and asks the server afresh.
//
//   NotifyListEditor editor(connection.server().settings().options);
//   editor.Add({.nick = "bob", .whois = true});
//   ApplyNotifyEdits(connection, editor);

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/options.h"

namespace torva::windows {

class Connection;

struct NotifyEntry {
  std::string nick;
  bool whois = false;
  std::string address;  // empty: none

  static NotifyEntry Parse(std::string_view entry);
  // The entry as the list stores it: ["?"] nick ["!" address].
  std::string Text() const;
};

class NotifyListEditor {
 public:
  explicit NotifyListEditor(const config::OptionsRecord& options);

  const std::vector<NotifyEntry>& entries() const { return entries_; }
  bool enabled = false;           // EnableNotify
  bool to_active_window = false;  // NotifyToActiveWin

  // Each returns what is wrong with the entry (nothing changes then), or an empty text.
  std::string Add(const NotifyEntry& entry);
  std::string Change(std::size_t index, const NotifyEntry& entry);
  bool Remove(std::size_t index);

  // The entries (as texts) and the switches into the options.
  void Apply(config::OptionsRecord& options) const;

 private:
  std::string Check(const NotifyEntry& entry, std::size_t except) const;
  std::vector<NotifyEntry> entries_;
};

// Puts the edits into the connection's options, writes them to its profile (false when it
// could not be written) and, on a live session, runs /NOTIFY so that the server is asked
// about the new list at once.
bool ApplyNotifyEdits(Connection& connection, const NotifyListEditor& editor, std::string* error = nullptr);

}  // namespace torva::windows
