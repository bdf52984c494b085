/*
 * Edits a connection's name list from the words of a command and builds the notify poll from such
 * a list. EditEntryList changes the vector in place and reports each word in the server window.
 * BuildIsonLine only reads the list.
 */
#include "irc/commands_lists.h"

#include <algorithm>

#include "display/categories.h"
#include "irc/notify_watch.h"
#include "irc/server_window.h"
#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::irc {

void EditEntryList(ServerWindow& server, std::string_view list_name, std::string_view words, bool& enabled,
                   std::vector<std::string>& list) {
  // The early return means an empty text neither shows a separator nor switches the list on.
  if (words.empty()) return;
  bool removing = false;
  while (!words.empty()) {
    const std::string_view word = TakeToken(words, kSpace).substr(0, kMaxListEntry);
    if (word.empty()) continue;
    // "-d" is sticky: every later word in the same text is removed, and there is no word that
    // switches back to adding.
    if (text::EqualsNoCase(word, "-d")) {
      removing = true;
      continue;
    }
    // Because each word is looked up again after any add, "bob BOB" adds once and then reports the
    // second word as already existing.
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const std::string& e) { return text::EqualsNoCase(e, word); });
    std::string_view outcome;
    if (!removing) {
      if (it != list.end()) {
        outcome = " already exists in the ";
      } else {
        list.emplace_back(word);
        outcome = " has been added to the ";
      }
    } else if (it == list.end()) {
      outcome = " not found in the ";
    } else {
      list.erase(it);
      outcome = " has been removed from the ";
    }
    server.Show(display::kNote, text::Cat({word, outcome, list_name, " list."}));
  }
  // These two steps run once any word text was given, even when every word was "-d".
  server.ShowSeparator();
  enabled = true;
}

std::string BuildIsonLine(const std::vector<std::string>& list, bool* any) {
  constexpr std::size_t kMax = 509;
  std::string line = "/ISON ";
  bool found = false;
  for (std::string_view entry : list) {
    if (entry.empty()) continue;
    found = true;
    entry = NotifyEntryNick(entry);
    // The length cap cuts the entry: with the line at 505 characters, "alice" appends only "alic"
    // and no space, and later entries append nothing but still count for `any`.
    line.append(entry.substr(0, kMax - std::min(kMax, line.size())));
    if (line.size() < kMax) line += ' ';
  }
  if (any) *any = found;
  return line;
}

}  // namespace torva::irc
