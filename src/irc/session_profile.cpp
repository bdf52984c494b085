/*
 * Builds a session's settings from a connection profile's user section and options sections, then
 * adds the process-wide SOCKS proxy settings read from the utility settings file.
 */
#include "irc/session_profile.h"

#include "config/ini_file.h"
#include "config/profile.h"
#include "text/byte_string.h"

namespace torva::irc {

SocksSettings ReadSocksSettings(const platform::DataDir& data_dir) {
  SocksSettings s;
  const auto ini = config::IniFile::Open(data_dir.File("vizerazo.ini"));
  s.enabled = ini->ReadBool("SOCKS", "Enabled", false);
  s.userid = text::Limit(ini->ReadString("SOCKS", "Userid", ""), 20);
  // The password is cut to 20 characters, the same limit as the user id.
  s.password = text::Limit(ini->ReadString("SOCKS", "Password", ""), 20);
  s.socks_host = ini->ReadString("SOCKS", "SocksHost", "");
  // The port stays text, cut to 10 characters; "1080" when the key is absent.
  s.socks_port = text::Limit(ini->ReadString("SOCKS", "SocksPort", "1080"), 10);
  return s;
}

SessionSettings LoadSessionSettings(const std::filesystem::path& profile, const platform::DataDir& data_dir) {
  SessionSettings s;
  const config::ProfileUser user = config::ReadProfileUser(profile);
  s.connection_entry = text::Cat({user.network_pref, ":", user.server_pref});
  s.nick = user.nick1;
  s.alternate_nick = user.nick2;
  // The ident is the e-mail address up to its '@'. Without an '@', find gives npos, so substr
  // keeps the whole address.
  s.ident = user.email.substr(0, user.email.find('@'));
  s.real_name = user.name;
  s.server_password = user.password;
  s.invisible = user.mode_invisible;
  s.server_notices = user.mode_server_notices;
  s.wallops = user.mode_wallops;
  config::ReadOptions(profile, s.options, data_dir);
  s.profile = profile;
  s.socks = ReadSocksSettings(data_dir);
  return s;
}

}  // namespace torva::irc
