#include "windows/frame_connection.h"

#include "config/options.h"

namespace torva::windows {

namespace {
std::string Limit(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }
}  // namespace

irc::SessionSettings SessionSettingsFromProfile(const config::ProfileUser& user, const platform::DataDir& data_dir,
                                                const std::filesystem::path& profile) {
  irc::SessionSettings s;
  s.ConnectionEntry = user.NetworkPref + ":" + user.ServerPref;
  s.Nick = user.Nick1;
  s.AlternateNick = Limit(user.Nick2, 45);
  const std::string_view email = user.EMail;
  s.Ident = Limit(email.substr(0, email.find('@')), 20);
  if (s.Ident.empty()) s.Ident = "torva";
  s.RealName = Limit(user.Name, 80);
  s.ServerPassword = Limit(user.Password, 45);
  s.Invisible = user.ModeInvisible;
  s.ServerNotices = user.ModeServerNotices;
  s.Wallops = user.ModeWallops;
  s.Profile = profile;
  if (!profile.empty()) config::ReadOptions(profile, s.Options, data_dir);
  return s;
}

}  // namespace torva::windows
