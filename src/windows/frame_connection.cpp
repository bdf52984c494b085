#include "windows/frame_connection.h"

#include "config/ini_file.h"
#include "config/options.h"
#include "config/profile.h"

namespace torva::windows {

namespace {
std::string Limit(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }
}  // namespace

namespace {
// The profile's SASL login (keys "Mechanism", "Account", "Password", "DisconnectOnFailure").
constexpr std::string_view kSaslSection = "SASL";
// The character set on the wire (key "Charset": cp874, utf-8 or auto).
constexpr std::string_view kWireSection = "Wire";
}  // namespace

irc::SessionSettings SessionSettingsFromProfile(const config::ProfileUser& user, const platform::DataDir& data_dir,
                                                const std::filesystem::path& profile) {
  irc::SessionSettings s;
  s.connection_entry = user.network_pref + ":" + user.server_pref;
  s.nick = user.nick1;
  s.alternate_nick = Limit(user.nick2, 45);
  const std::string_view email = user.email;
  s.ident = Limit(email.substr(0, email.find('@')), 20);
  if (s.ident.empty()) s.ident = "torva";
  s.real_name = Limit(user.name, 80);
  s.server_password = Limit(user.password, 45);
  s.invisible = user.mode_invisible;
  s.server_notices = user.mode_server_notices;
  s.wallops = user.mode_wallops;
  s.profile = profile;
  if (!profile.empty()) {
    config::ReadOptions(profile, s.options, data_dir);
    // Connections on a "+port" use TLS; the profile may trust a server's own certificate
    // by its fingerprint and name a client certificate.
    const auto ini = config::IniFile::Open(profile);
    s.tls.pinned_sha256 = ini->ReadString(config::kTlsSection, config::kTlsFingerprintKey);
    s.tls.ca_file = ini->ReadString(config::kTlsSection, "CAFile");
    s.tls.client_certificate = ini->ReadString(config::kTlsSection, "ClientCertificate");
    // SASL at registration: the password is kept scrambled as the profile's others are.
    s.sasl.mechanism = ini->ReadString(kSaslSection, "Mechanism");
    s.sasl.account = ini->ReadString(kSaslSection, "Account");
    s.sasl.password = config::UnscramblePassword(ini->ReadString(kSaslSection, "Password"));
    s.sasl.disconnect_on_failure = ini->ReadBool(kSaslSection, "DisconnectOnFailure", false);
    if (const auto charset = irc::ParseWireCharset(ini->ReadString(kWireSection, "Charset"))) s.wire_charset = *charset;
  }
  return s;
}

}  // namespace torva::windows
