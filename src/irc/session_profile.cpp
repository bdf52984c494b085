#include "irc/session_profile.h"

#include "config/ini_file.h"
#include "config/profile.h"
#include "text/byte_string.h"

namespace torva::irc {

SocksSettings ReadSocksSettings(const platform::DataDir& data_dir) {
  SocksSettings s;
  const auto ini = config::IniFile::Open(data_dir.File("vizerazo.ini"));
  s.Enabled = ini->ReadBool("SOCKS", "Enabled", false);
  s.Userid = text::Limit(ini->ReadString("SOCKS", "Userid", ""), 20);
  s.Password = text::Limit(ini->ReadString("SOCKS", "Password", ""), 20);
  s.SocksHost = ini->ReadString("SOCKS", "SocksHost", "");
  s.SocksPort = text::Limit(ini->ReadString("SOCKS", "SocksPort", "1080"), 10);
  return s;
}

SessionSettings LoadSessionSettings(const std::filesystem::path& profile, const platform::DataDir& data_dir) {
  SessionSettings s;
  const config::ProfileUser user = config::ReadProfileUser(profile);
  s.ConnectionEntry = text::Cat({user.NetworkPref, ":", user.ServerPref});
  s.Nick = user.Nick1;
  s.AlternateNick = user.Nick2;
  s.Ident = user.EMail.substr(0, user.EMail.find('@'));
  s.RealName = user.Name;
  s.ServerPassword = user.Password;
  s.Invisible = user.ModeInvisible;
  s.ServerNotices = user.ModeServerNotices;
  s.Wallops = user.ModeWallops;
  config::ReadOptions(profile, s.Options, data_dir);
  s.Profile = profile;
  s.Socks = ReadSocksSettings(data_dir);
  return s;
}

}  // namespace torva::irc
