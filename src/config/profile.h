#pragma once
// A connection profile's "User" section (who the user is on a connection, booleans as
// "true"/"false"), its "AutoExec" after-connect commands, and the start-up connection
// list "autoconn.irc".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"

namespace torva::config {

struct ProfileUser {
  std::string network_pref = "UNDERNET";
  std::string server_pref;  // the server entry as written in "servers.ini"
  std::string name;         // real name
  std::string email;        // user "@" host; the part before "@" is the ident
  std::string nick1;
  std::string nick2;
  std::string password;              // plain; stored scrambled under "Pw"
  bool auto_connect = false;         // "autoconn"
  bool mode_invisible = false;       // "mi"
  bool mode_server_notices = false;  // "ms"
  bool mode_wallops = false;         // "mw"

  bool operator==(const ProfileUser&) const = default;
};

// Every value is read as at most 79 bytes; only the exact text "true" is on.
ProfileUser ReadProfileUser(const std::filesystem::path& profile);
// One atomic rewrite of the "User" keys; false with `error` when it fails.
bool WriteProfileUser(const std::filesystem::path& profile, const ProfileUser& user, std::string* error = nullptr);

// The profile's TLS settings: section "TLS" with keys "Fingerprint" (a server certificate
// trusted by its SHA-256 fingerprint), "CAFile" and "ClientCertificate".
inline constexpr std::string_view kTlsSection = "TLS";
inline constexpr std::string_view kTlsFingerprintKey = "Fingerprint";
// The user chose to trust a server's certificate: its fingerprint becomes the profile's
// "Fingerprint" (one atomic rewrite; the other keys stay as they are).
bool WriteTrustedFingerprint(const std::filesystem::path& profile, std::string_view fingerprint,
                             std::string* error = nullptr);

// The stored form of a password: 127 added to every byte (modulo 256), and back.
std::string ScramblePassword(std::string_view plain);
std::string UnscramblePassword(std::string_view stored);

// After-connect commands, section "AutoExec", keys "auto1", "auto2", ... and "autoCount".
// What runs after connecting: the keys in turn up to the first missing or empty one.
std::vector<std::string> ReadAutoExecToRun(const std::filesystem::path& profile);
// What the editor shows: up to the count (not a number counts as 0), empty ones left
// out, whole (a line cut here would be saved cut).
std::vector<std::string> ReadAutoExecForEdit(const std::filesystem::path& profile);
// Erases the section and writes the non-empty lines renumbered from 1, then the count.
bool WriteAutoExec(const std::filesystem::path& profile, const std::vector<std::string>& lines,
                   std::string* error = nullptr);

// "autoconn.irc" in the data directory: one profile per line (its first field, up to a
// comma, trimmed; blank lines skipped). Nothing when the file does not exist; an empty
// list when it holds no profile.
std::optional<std::vector<std::string>> ReadAutoConnList(const platform::DataDir& data_dir);
bool WriteAutoConnList(const platform::DataDir& data_dir, const std::vector<std::string>& profiles,
                       std::string* error = nullptr);

}  // namespace torva::config
