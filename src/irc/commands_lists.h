#pragma once
// Editing the connection's name lists (notify, ignore, protect, auto-op) by command.

#include <string>
#include <string_view>
#include <vector>

namespace torva::irc {

class ServerWindow;

inline constexpr std::size_t kMaxListEntry = 80;

// Adds the words to `list`, or removes those after a word "-d", one Note line per word in
// the server window, then a separator; `enabled` is switched on. An empty text does
// nothing. Compares without regard to A-Z case; the list is changed in memory only.
void EditEntryList(ServerWindow& server, std::string_view list_name, std::string_view words, bool& enabled,
                   std::vector<std::string>& list);

// The notify poll: "/ISON " and the nick of every entry (without "?" and from its first
// space or "!" on), each followed by a space, never longer than 509 characters. `any`
// says whether an entry was not empty.
std::string BuildIsonLine(const std::vector<std::string>& list, bool* any = nullptr);

}  // namespace torva::irc
