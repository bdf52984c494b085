#pragma once
// What a script needs from around it: where its lines go, how its commands run, the
// identifiers and user variables of its connection, the stored modules it may include, the
// clocks and a random source. A connection implements it; tests use a fake. Every default
// finds nothing or does nothing.
//
// Only ProcessPendingEvents (the script's `breathe`) and RunCommand may run other code in
// the middle of a run: other commands, timers, even another run of the same program. The
// runtime guards both (see Program::Run).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torva::til {

class Host {
 public:
  virtual ~Host() = default;

  // A line for the script's output target: the text of a writeln, or a display line that
  // starts with its category byte (diagnostics), or the separator "-".
  virtual void WriteLine(std::string_view line) = 0;
  // A display line for the connection's own window (compile notices, the message of a
  // run ended by an exception). The output target unless the host tells them apart.
  virtual void WriteOwnerLine(std::string_view line) { WriteLine(line); }

  // The line of a `command` statement: typed into the window the script was started from
  // when that is a conversation window, otherwise given to the command processor.
  virtual void RunCommand(std::string_view /*line*/) {}

  // The value of the identifier `name` (given without its "$"), nothing when the
  // identifier layer does not know it.
  virtual std::optional<std::string> Identifier(std::string_view /*name*/) { return std::nullopt; }
  // The connection's user variable `name`, nothing when there is none.
  virtual std::optional<std::string> UserVariable(std::string_view /*name*/) { return std::nullopt; }
  // The member count of the window the script was started from when it is a channel
  // window, nothing otherwise.
  virtual std::optional<int> OriginMemberCount() { return std::nullopt; }

  // The lines of the stored module `name` (the body of the alias of that name), for
  // inclusion into a source; nothing when the store does not hold it.
  virtual std::optional<std::vector<std::string>> ModuleLines(std::string_view /*name*/) { return std::nullopt; }

  // Milliseconds of a monotonic clock.
  virtual std::int64_t MonotonicMs();
  // The local time of day as seconds since 1970-01-01 00:00 local time.
  virtual std::int64_t LocalUnixTime();
  // A number from 0 to n-1 (n > 0), uniformly.
  virtual std::uint32_t Random(std::uint32_t n) {
    if (!rng_) rng_.emplace(std::random_device{}());  // seeded when first used: hosts are made per run
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(*rng_);
  }

  // Lets pending events run (`breathe`): the nested event loop of a script.
  virtual void ProcessPendingEvents() {}
  // Whether what the script belongs to has gone (its connection closed): the run halts.
  virtual bool Gone() const { return false; }

  // ---- what the built-in routines ask of their connection ----
  // A file name of a script made a full path (names without a directory are the data
  // directory's).
  virtual std::filesystem::path ResolveFile(std::string_view name) { return std::filesystem::path(std::string(name)); }
  // The members of the channel window `window` as its list shows them ("[mark]nick[+]"):
  // how many (only the selected ones when `selected`), nothing when there is no such
  // channel window.
  virtual std::optional<int> MemberCount(std::string_view /*window*/, bool /*selected*/) { return std::nullopt; }
  // Entry n (1-based) of the same list; nothing when out of range or no such window.
  virtual std::optional<std::string> MemberAt(std::string_view /*window*/, bool /*selected*/, int /*n*/) {
    return std::nullopt;
  }
  struct MemberLookup {
    bool window_found = false;
    std::optional<std::string> entry;  // the member's list entry, when listed
  };
  virtual MemberLookup FindMember(std::string_view /*window*/, std::string_view /*nick*/) { return {}; }
  // The level text of the user entry matching the address on the channel; empty when none.
  virtual std::string UserLevel(std::string_view /*address*/, std::string_view /*channel*/) { return {}; }
  // Dialogs. A message box answers with the code of the button chosen (1 OK, 2 Cancel,
  // 6 Yes, 7 No); the others give nothing on Cancel.
  virtual int MessageBox(std::string_view /*text*/, std::string_view /*caption*/, int /*flags*/) { return 2; }
  virtual std::optional<std::string> InputQuery(std::string_view /*caption*/, std::string_view /*prompt*/,
                                                std::string_view /*initial*/) {
    return std::nullopt;
  }
  virtual std::optional<std::string> FileQuery(std::string_view /*title*/, std::string_view /*directory*/,
                                               std::string_view /*filter*/, std::string_view /*name*/) {
    return std::nullopt;
  }

 private:
  std::optional<std::minstd_rand> rng_;
};

// The parameters of a run: entry "0" is the whole parameter text, "1" to "n" its words.
class Parameters {
 public:
  Parameters() = default;
  // "0" = `text`, then one entry per blank-separated word.
  static Parameters FromWords(std::string_view text);
  // Only entry "0" (the message line of a callback).
  static Parameters WholeOnly(std::string text);

  // The entry `name`, nullptr when there is none.
  const std::string* Find(std::string_view name) const;
  void Set(std::string name, std::string value);

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace torva::til
