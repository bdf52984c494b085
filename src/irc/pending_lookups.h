#pragma once
// Lookups waiting for a server reply: a command that needs a user's address (FINGER,
// DNS, IGNORE with a bare nick, a notify check...) sends WHOIS, WHO or USERHOST and
// leaves an entry here; the reply fills the entry's variables and runs its script.
//
// The server window owns one PendingLookups (ServerWindow::lookups()) and empties it when
// the session ends, so the command processor fills it and the dispatcher drains it
// without knowing each other:
//
//   server.lookups().AddWhois("Bob", "#chan", "/dns $address");
//   ... 311 sets nick/ident/address, 318 runs "/dns host.example" and drops the entry.
//
// The values come from the server and are data, never code: each is cut at its first CR,
// LF or NUL when it is set, the script is cut into lines before any value is put in, and a
// filled-in line runs as one command. An inline script line ("//...") is not filled in at
// all: it runs through the command language with the values as its parameters.

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torva::irc {

class ServerWindow;

// Named text values of one lookup, in the order they were first set.
class LookupVariables {
 public:
  // Sets the value up to its first CR, LF or NUL.
  void Set(std::string_view name, std::string_view value);
  // Empty when unset.
  std::string_view Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  std::size_t size() const { return items_.size(); }
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

struct PendingLookup {
  std::string key;            // lower-cased nick (WHOIS, USERHOST) or the WHO target as given
  std::string script;         // command text run when the reply arrives; may be empty
  LookupVariables variables;  // "#" holds the target given with the request
};

class PendingLookups {
 public:
  // ---- WHOIS: keyed by lower-cased nick ----
  PendingLookup& AddWhois(std::string_view nick, std::string_view target, std::string_view script);
  // The first pending entry for the nick, or nullptr.
  PendingLookup* FindWhois(std::string_view nick);
  // Removes the first entry for the nick; false when there was none.
  bool RemoveWhois(std::string_view nick);

  // ---- WHO: in request order ----
  PendingLookup& AddWho(std::string_view target, std::string_view target_var, std::string_view script);
  PendingLookup* OldestWho() { return who_.empty() ? nullptr : &who_.front(); }
  void RemoveOldestWho() {
    if (!who_.empty()) who_.pop_front();
  }

  // ---- USERHOST: keyed by lower-cased nick, in request order ----
  PendingLookup& AddUserhost(std::string_view nick, std::string_view target, std::string_view script);
  PendingLookup* FindUserhost(std::string_view nick);
  PendingLookup* OldestUserhost() { return userhost_.empty() ? nullptr : &userhost_.front(); }
  bool RemoveUserhost(std::string_view nick);
  void RemoveOldestUserhost() {
    if (!userhost_.empty()) userhost_.pop_front();
  }

  // The session ended: every pending lookup goes.
  void Clear();

  // Runs the text after "//" of an inline script line with the values as its parameters
  // (the command language installs it). Without one such a line is filled in like any other.
  using InlineScriptRunner = std::function<void(std::string_view text, const LookupVariables& values)>;
  void SetInlineScriptRunner(InlineScriptRunner runner) { inline_runner_ = std::move(runner); }
  const InlineScriptRunner& inline_script_runner() const { return inline_runner_; }
  bool empty() const { return whois_.empty() && who_.empty() && userhost_.empty(); }
  std::size_t whois_count() const { return whois_.size(); }
  std::size_t who_count() const { return who_.size(); }
  std::size_t userhost_count() const { return userhost_.size(); }

 private:
  std::deque<PendingLookup> whois_, who_, userhost_;
  InlineScriptRunner inline_runner_;
};

// One line of a lookup script with the values put in: "$name" becomes the value of the
// variable "name" (the longest name that is set wins; "$$" is a single "$"); other "$"
// words stay as written.
std::string FillLookupLine(std::string_view line, const LookupVariables& values);

// Runs a completed lookup's script: its lines (separated by CR or LF) one after another,
// each filled in and run once through the server window's command processor, or handed to
// the inline script runner. Does nothing when the script is empty.
void RunLookupScript(ServerWindow& server, const PendingLookup& lookup);

}  // namespace torva::irc
