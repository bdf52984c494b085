/*
 * Keeps pending WHOIS, WHO and USERHOST lookups in three deques and runs a finished one's script.
 * Each entry is added with its target stored as variable "#", and is later found by nick or taken
 * oldest first. RunLookupScript splits a copy of the script into lines and either fills each with
 * FillLookupLine or passes it to the installed inline runner.
 */
#include "irc/pending_lookups.h"

#include <algorithm>
#include <exception>

#include "irc/server_window.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::irc {

namespace {

PendingLookup MakeEntry(std::string key, std::string_view target, std::string_view script) {
  PendingLookup entry;
  entry.key = std::move(key);
  entry.script = std::string(script);
  entry.variables.Set("#", target);
  return entry;
}

using List = std::deque<PendingLookup>;

// Nicks match ignoring ASCII case and the first match wins, so with two pending lookups for one
// nick the older is found and removed first.
List::iterator FindKey(List& list, std::string_view nick) {
  return std::find_if(list.begin(), list.end(),
                      [nick](const PendingLookup& e) { return text::EqualsNoCase(e.key, nick); });
}

PendingLookup* FindEntry(List& list, std::string_view nick) {
  auto it = FindKey(list, nick);
  return it == list.end() ? nullptr : &*it;
}

bool RemoveEntry(List& list, std::string_view nick) {
  auto it = FindKey(list, nick);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Bytes that may continue a "$" name in a script line; any other byte ends it.
bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#';
}

}  // namespace

// A name set again, in any case, keeps its first position and spelling and only takes the new
// value.
void LookupVariables::Set(std::string_view name, std::string_view value) {
  value = text::UpToLineBreak(value);
  for (auto& [n, v] : items_) {
    if (text::EqualsNoCase(n, name)) {
      v.assign(value);
      return;
    }
  }
  items_.emplace_back(std::string(name), std::string(value));
}

std::string_view LookupVariables::Get(std::string_view name) const {
  for (const auto& [n, v] : items_)
    if (text::EqualsNoCase(n, name)) return v;
  return {};
}

// Separates a set but empty value from an unset name, which Get alone cannot do.
bool LookupVariables::Has(std::string_view name) const {
  return std::any_of(items_.begin(), items_.end(),
                     [name](const auto& item) { return text::EqualsNoCase(item.first, name); });
}

PendingLookup& PendingLookups::AddWhois(std::string_view nick, std::string_view target, std::string_view script) {
  return whois_.emplace_back(MakeEntry(text::LowerAZ(nick), target, script));
}

PendingLookup* PendingLookups::FindWhois(std::string_view nick) { return FindEntry(whois_, nick); }

bool PendingLookups::RemoveWhois(std::string_view nick) { return RemoveEntry(whois_, nick); }

PendingLookup& PendingLookups::AddWho(std::string_view target, std::string_view target_var, std::string_view script) {
  return who_.emplace_back(MakeEntry(std::string(target), target_var, script));
}

PendingLookup& PendingLookups::AddUserhost(std::string_view nick, std::string_view target, std::string_view script) {
  return userhost_.emplace_back(MakeEntry(text::LowerAZ(nick), target, script));
}

PendingLookup* PendingLookups::FindUserhost(std::string_view nick) { return FindEntry(userhost_, nick); }

bool PendingLookups::RemoveUserhost(std::string_view nick) { return RemoveEntry(userhost_, nick); }

void PendingLookups::Clear() {
  whois_.clear();
  who_.clear();
  userhost_.clear();
}

std::string FillLookupLine(std::string_view line, const LookupVariables& values) {
  std::string out;
  out.reserve(line.size() + 32);
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c != '$') {
      out.push_back(c);
      ++i;
      continue;
    }
    // "$$" writes one "$" and skips both bytes, so "$$nick" gives the text "$nick" unfilled.
    if (i + 1 < line.size() && line[i + 1] == '$') {
      out.push_back('$');
      i += 2;
      continue;
    }
    std::size_t end = i + 1;
    while (end < line.size() && IsNameByte(line[end])) ++end;
    // The longest set name that the word starts with: "$address." reads "address".
    bool replaced = false;
    // Tries the whole name run, then ever shorter prefixes: with "nick" set, "$nickname" gives the
    // nick's value followed by "name".
    for (std::size_t len = end - i - 1; len > 0; --len) {
      const std::string_view name = line.substr(i + 1, len);
      // Has, not Get, decides, so a set but empty value removes the name from the line.
      if (values.Has(name)) {
        out.append(values.Get(name));
        i += 1 + len;
        replaced = true;
        break;
      }
    }
    // No prefix of the run is set, or a lone "$" ends the line: the "$" and its run are copied as
    // written.
    if (!replaced) {
      out.append(line.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

void RunLookupScript(ServerWindow& server, const PendingLookup& lookup) {
  // The entry may go while its lines run (a line can start another lookup): work on a copy.
  const std::string script = lookup.script;
  const LookupVariables values = lookup.variables;
  // The lines are cut from the script as it was written, before any value goes in.
  std::string_view rest = script;
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    // A CR LF pair yields an empty piece between the two bytes, which this check skips.
    if (line.empty()) continue;
    try {
      // Read anew for each line, so a runner installed or removed by an earlier line applies to
      // the lines after it.
      const auto run_inline = server.lookups().inline_script_runner();
      if (line.starts_with("//") && run_inline) {
        run_inline(line.substr(2), values);
      } else {
        server.ExecuteLine(FillLookupLine(line, values));
      }
    } catch (const std::exception&) {
      // A failing follow-up never stops the reply that completed the lookup.
    }
  }
}

}  // namespace torva::irc
