/*
 * Reads and writes a connection profile's ini keys and the plain-text start-up list. Each profile
 * function opens the file through IniFile::Open. Readers work on a Snapshot, while writers put all
 * their keys in one Update callback and pass its result through Report, so a failure hands back
 * the ini's last_error. Passwords go through ScramblePassword before storage and are hex-encoded
 * under "PwHex" only when the scrambled bytes could not sit in a line; reading prefers "PwHex" and
 * falls back to "Pw". The autoconn list bypasses the ini code and is split and written by hand.
 */
#include "config/profile.h"

#include "config/ini_file.h"
#include "text/byte_string.h"

namespace torva::config {
namespace {

constexpr std::string_view kUser = "User";
// Caps every value ReadProfileUser hands back, the scrambled password included; the cut is applied
// before unscrambling, so it counts stored bytes.
constexpr std::size_t kUserValueMax = 79;
constexpr std::string_view kAutoExec = "AutoExec";
constexpr std::string_view kAutoPrefix = "auto";
constexpr std::string_view kAutoCount = "autoCount";
constexpr std::string_view kAutoConnFile = "autoconn.irc";
// A scrambled password holding CR, LF or NUL cannot stand in an ini line; it is kept as
// hexadecimal under this key instead (and "Pw" is removed).
constexpr std::string_view kPwHex = "PwHex";

// Two uppercase digits per byte, high half first: byte 192 gives "C0", so the output is always
// twice the input length.
std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    r += kDigits[b >> 4];
    r += kDigits[b & 15];
  }
  return r;
}

// Inverse of ToHex, accepting either letter case. An odd length or any non-hex character yields
// nullopt rather than a partial result, which makes ReadProfileUser fall back to "Pw"; empty input
// gives an empty string.
std::optional<std::string> FromHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string r;
  r.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    r += static_cast<char>(hi * 16 + lo);
  }
  return r;
}

// Passes `ok` through unchanged; the ini's last_error is copied out only on failure, and only when
// the caller asked for it.
bool Report(const IniFile& ini, bool ok, std::string* error) {
  if (!ok && error) *error = ini.last_error();
  return ok;
}

}  // namespace

bool WriteTrustedFingerprint(const std::filesystem::path& profile, std::string_view fingerprint, std::string* error) {
  auto ini = IniFile::Open(profile);
  // Writes the single key directly rather than through Update; the returned flag and error come
  // from that one write.
  return Report(*ini, ini->WriteString(kTlsSection, kTlsFingerprintKey, fingerprint), error);
}

std::string ScramblePassword(std::string_view plain) {
  std::string r(plain);
  // Unsigned arithmetic wraps modulo 256, so 'A' (65) becomes 192 and byte 129 becomes 0.
  // Printable ASCII never lands on NUL, LF or CR; only the high bytes 129, 139 and 142 do, which
  // is what the "PwHex" path in WriteProfileUser handles.
  for (char& c : r) c = static_cast<char>(static_cast<unsigned char>(c) + 127);
  return r;
}

std::string UnscramblePassword(std::string_view stored) {
  std::string r(stored);
  // Subtracting 127 modulo 256 undoes ScramblePassword exactly, so byte 192 returns to 65.
  for (char& c : r) c = static_cast<char>(static_cast<unsigned char>(c) - 127);
  return r;
}

ProfileUser ReadProfileUser(const std::filesystem::path& profile) {
  const auto doc = IniFile::Open(profile)->Snapshot();
  const ProfileUser defaults;
  // Missing keys fall back to the default-constructed ProfileUser's fields, so a profile without
  // "NetworkPref" reads "UNDERNET".
  const auto text = [&](std::string_view key, const std::string& def) {
    return std::string(text::Limit(doc->ReadString(kUser, key, def), kUserValueMax));
  };
  const auto flag = [&](std::string_view key) {
    // The comparison is exact and case-sensitive: "True", "1" or a missing key all read as false.
    return text::Limit(doc->ReadString(kUser, key, "false"), kUserValueMax) == "true";
  };
  ProfileUser u;
  u.network_pref = text("NetworkPref", defaults.network_pref);
  u.server_pref = text("ServerPref", defaults.server_pref);
  u.name = text("Name", defaults.name);
  u.email = text("EMail", defaults.email);
  u.nick1 = text("Nick1", defaults.nick1);
  u.nick2 = text("Nick2", defaults.nick2);
  std::optional<std::string> stored;
  // A "PwHex" key that is present but not valid hex (odd length or a stray character) leaves
  // `stored` empty, so the plain "Pw" value is used instead.
  if (const auto hex = doc->Find(kUser, kPwHex)) stored = FromHex(*hex);
  if (!stored) stored = doc->ReadString(kUser, "Pw");
  // `stored` is always set here, since the fallback above fills it whenever the hex path did not.
  u.password = UnscramblePassword(text::Limit(*stored, kUserValueMax));
  u.auto_connect = flag("autoconn");
  u.mode_invisible = flag("mi");
  u.mode_server_notices = flag("ms");
  u.mode_wallops = flag("mw");
  return u;
}

bool WriteProfileUser(const std::filesystem::path& profile, const ProfileUser& user, std::string* error) {
  auto ini = IniFile::Open(profile);
  const bool ok = ini->Update([&](IniDocument& d) {
    d.WriteString(kUser, "NetworkPref", user.network_pref);
    d.WriteString(kUser, "ServerPref", user.server_pref);
    d.WriteString(kUser, "Name", user.name);
    d.WriteString(kUser, "EMail", user.email);
    d.WriteString(kUser, "Nick1", user.nick1);
    d.WriteString(kUser, "Nick2", user.nick2);
    // Values with surrounding blanks or quotes are quoted by the writer, so a password
    // whose first byte scrambles to a space reads back whole.
    const std::string scrambled = ScramblePassword(user.password);
    // Only one of the two keys is kept: writing one form deletes the other, so a stale value
    // cannot win at read time, where "PwHex" takes precedence.
    if (HasLineBreakOrNul(scrambled)) {
      d.DeleteKey(kUser, "Pw");
      d.WriteString(kUser, kPwHex, ToHex(scrambled));
    } else {
      d.DeleteKey(kUser, kPwHex);
      d.WriteString(kUser, "Pw", scrambled);
    }
    // kTrueFalse writes the exact "true"/"false" text that ReadProfileUser's flag test expects.
    d.WriteBool(kUser, "autoconn", user.auto_connect, BoolStyle::kTrueFalse);
    d.WriteBool(kUser, "mi", user.mode_invisible, BoolStyle::kTrueFalse);
    d.WriteBool(kUser, "ms", user.mode_server_notices, BoolStyle::kTrueFalse);
    d.WriteBool(kUser, "mw", user.mode_wallops, BoolStyle::kTrueFalse);
    // The callback never fails on its own; `ok` reflects only whether Update managed to write the
    // file.
    return true;
  });
  return Report(*ini, ok, error);
}

// ---- after-connect commands ------------------------------------------------------------

std::vector<std::string> ReadAutoExecToRun(const std::filesystem::path& profile) {
  const auto doc = IniFile::Open(profile)->Snapshot();
  std::vector<std::string> lines;
  // Walks "auto1", "auto2", ... and ignores "autoCount": with auto1 and auto2 set and auto3 empty
  // or missing, two lines are returned even if the count says five.
  for (long long n = 1;; ++n) {
    std::string v = doc->ReadString(kAutoExec, std::string(kAutoPrefix) + text::IntToStr(n));
    if (v.empty()) break;
    lines.push_back(std::move(v));
  }
  return lines;
}

std::vector<std::string> ReadAutoExecForEdit(const std::filesystem::path& profile) {
  return IniFile::Open(profile)->ReadList(kAutoExec, kAutoCount, kAutoPrefix);
}

bool WriteAutoExec(const std::filesystem::path& profile, const std::vector<std::string>& lines, std::string* error) {
  auto ini = IniFile::Open(profile);
  const bool ok = ini->Update([&](IniDocument& d) {
    // Deleting the section first drops old numbered keys beyond the new count, such as an "auto4"
    // left over when four lines shrink to two.
    d.DeleteSection(kAutoExec);
    return d.WriteList(kAutoExec, kAutoCount, kAutoPrefix, lines);
  });
  return Report(*ini, ok, error);
}

// ---- start-up connections --------------------------------------------------------------

std::optional<std::vector<std::string>> ReadAutoConnList(const platform::DataDir& data_dir) {
  std::string bytes;
  // A file that cannot be read yields nullopt, which callers see the same way as a missing file.
  if (!ReadWholeFile(data_dir.File(kAutoConnFile), bytes, nullptr)) return std::nullopt;
  std::vector<std::string> profiles;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // The last line needs no newline; after it `rest` becomes empty and the loop ends.
    rest = nl == rest.npos ? std::string_view() : rest.substr(nl + 1);
    // Only the field before the first comma counts, so "Net1, extra" gives "Net1" once
    // TrimIniBlanks removes the blank; a line that trims to nothing is skipped.
    line = TrimIniBlanks(line.substr(0, line.find(',')));
    if (!line.empty()) profiles.emplace_back(line);
  }
  return profiles;
}

bool WriteAutoConnList(const platform::DataDir& data_dir, const std::vector<std::string>& profiles,
                       std::string* error) {
  std::string bytes;
  for (const std::string& p : profiles) {
    // The whole list is checked before anything is written, so a bad name leaves the existing file
    // untouched.
    if (HasLineBreakOrNul(p)) {
      if (error) *error = "a profile name holds a line break or NUL byte";
      return false;
    }
    bytes += p;
    // Each name ends with CRLF, the last one included.
    bytes += "\r\n";
  }
  // The data directory is created only once every name has passed the check.
  if (!data_dir.Ensure(error)) return false;
  return WriteFileAtomic(data_dir.File(kAutoConnFile), bytes, error);
}

}  // namespace torva::config
