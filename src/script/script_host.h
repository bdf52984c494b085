#pragma once
// What the command language needs from around it beyond the connection: the program's
// identifiers, the file dialog, the beep, a random source and the DDE client. Every
// default does nothing (or finds nothing), so an expansion works without any of them.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace torva::irc {
class ServerWindow;
class SessionWindow;
}  // namespace torva::irc

namespace torva::script {

// The "$name" identifiers of the running program ($me, $date, $snick, ...). The
// substitution pass asks here before it tries user variables and parameters.
enum class IdentifierResult {
  kUnknown,  // not an identifier: the word goes on to the next rules
  kValue,    // `value` holds its value (possibly empty)
  kLacking,  // an identifier that has no value now ($$ halts the expansion)
};
class IdentifierSource {
 public:
  virtual ~IdentifierSource() = default;
  // `name` is the word without its "$" (or "$$"), in any case.
  virtual IdentifierResult Lookup(irc::ServerWindow&, irc::SessionWindow* /*current*/, std::string_view /*name*/,
                                  std::string& /*value*/) {
    return IdentifierResult::kUnknown;
  }
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // The open-file dialog: the chosen file's full path, nothing on Cancel.
  virtual std::optional<std::string> PickFile(std::string_view /*title*/, std::string_view /*initial_dir*/,
                                              std::string_view /*initial_name*/, std::string_view /*filter*/) {
    return std::nullopt;
  }
  virtual void Beep() {}
  // A number from 0 to n-1 (n > 0), uniformly.
  virtual std::uint32_t Random(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_); }
  // A DDE request for text; nothing where there is no DDE (or no answer).
  virtual std::optional<std::string> DdeRequest(std::string_view /*service*/, std::string_view /*topic*/,
                                                std::string_view /*item*/) {
    return std::nullopt;
  }

 private:
  std::minstd_rand rng_{std::random_device{}()};
};

}  // namespace torva::script
