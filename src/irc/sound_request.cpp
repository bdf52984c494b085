/*
 * Decides whether a sound or media request plays, and plays it. Play cuts another user's file name
 * to its last component, and ClassifySoundFile gives the name a type, adding ".wav" when it has
 * none. Play then checks the options and spaces out each host's plays through TakeHostTurn. Last,
 * it finds the file and passes it to the sound player, or to the launcher for other types.
 * last_play_ is the only state kept between calls: one entry for each host played within
 * kHostIntervalMs.
 */
#include "irc/sound_request.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "display/categories.h"
#include "irc/ctcp_flood_guard.h"
#include "irc/event_ids.h"
#include "irc/server_window.h"
#include "platform/data_dir.h"
#include "platform/launcher.h"
#include "platform/sound_player.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::irc {

using text::Cat;

namespace {

constexpr std::size_t kMaxExtension = 5;  // with the dot
constexpr std::string_view kDefaultExtension = ".wav";
constexpr std::array<std::string_view, 6> kMediaExtensions = {".avi", ".mid", ".rmi", ".mp3", ".ogg", ".midi"};

}  // namespace

SoundFileType ClassifySoundFile(std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder name, so "dir.x/bell" becomes
  // "dir.x/bell.wav".
  if (dot == std::string::npos || dot < base) {
    name += kDefaultExtension;
    return SoundFileType::kWave;
  }
  const std::string_view extension = std::string_view(name).substr(dot);
  // The length counts the dot, so ".midi" still qualifies, and a name ending in a lone "." is
  // kOther.
  if (extension.size() > kMaxExtension) return SoundFileType::kOther;
  const std::string lower = text::LowerAZ(extension);
  if (lower == kDefaultExtension) return SoundFileType::kWave;
  if (std::find(kMediaExtensions.begin(), kMediaExtensions.end(), lower) != kMediaExtensions.end())
    return SoundFileType::kMedia;
  return SoundFileType::kOther;
}

std::string_view RemoteSoundName(std::string_view file) {
  const std::size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  if (file == "." || file == "..") return {};
  return file;
}

bool SoundRequests::TakeHostTurn(std::string_view address, std::int64_t now_ms) {
  // Expired entries go first, so the map holds only recent hosts. After a play at 1000, the same
  // host is refused until 4000.
  std::erase_if(last_play_, [&](const auto& entry) { return now_ms - entry.second >= kHostIntervalMs; });
  std::string host = text::UpperAZ(CtcpFloodGuard::HostOf(address));
  // Upper-casing makes variants of a host share one turn. With 256 recent hosts, every new host is
  // refused too.
  if (last_play_.contains(host) || last_play_.size() >= kMaxHosts) return false;
  last_play_.emplace(std::move(host), now_ms);
  return true;
}

void SoundRequests::Play(ServerWindow& server, const SoundRequest& request, std::int64_t now_ms) {
  namespace fs = std::filesystem;
  const bool remote = !request.nick.empty();
  std::string name(remote ? RemoteSoundName(request.file) : request.file);
  if (name.empty()) return;
  const SoundFileType type = ClassifySoundFile(name);
  // This check comes before the options and the host turn, so a refused type never uses up a
  // host's turn.
  if (remote && type == SoundFileType::kOther) return;

  const config::OptionsRecord& o = server.settings().options;
  if (!o.enable_sounds) return;
  if (remote && !TakeHostTurn(request.address, now_ms)) return;

  // The sound folder: a bare name is looked for there, a path is taken relative to it.
  const fs::path given = platform::NameToPath(name);
  std::error_code ec;
  fs::path found;
  // With no sound folder, a bare name is not looked up and ends in the not-found branch.
  if (!o.sound_path.empty() || given.is_absolute()) {
    const fs::path candidate =
        platform::FindPathNoCase(given.is_absolute() ? given : platform::NameToPath(o.sound_path) / given);
    if (fs::is_regular_file(candidate, ec)) found = candidate;
  }

  // A request sent to a channel shows the channel; one sent to my nick shows the requester.
  const std::string_view who = request.target != server.CurrentNick() ? request.target : request.nick;
  const std::string_view file_name = name;
  const EventParam params[] = {{"#", who}, {"filename", file_name}};
  const EventArgs args{request.nick, request.address, file_name, request.target, params};
  if (!found.empty()) {
    std::string error;
    bool played = false;
    if (type == SoundFileType::kOther) {
      played = opener_ && opener_->OpenDocument(found, &error);
    } else if (player_) {
      const auto kind = type == SoundFileType::kWave ? platform::SoundKind::kWave : platform::SoundKind::kMedia;
      played = player_->Play(found, kind, o.no_sound_overlap, &error);
    }
    // With no player or opener set, played stays false and the error stays empty, so nothing is
    // shown.
    if (!played) {
      if (!error.empty())
        server.Show(display::kErrorMessage, Cat({"Unable to play ", name, ": ", text::Utf8ToCp874(error)}));
      return;
    }
    if (EventSink* events = server.events()) events->RaiseEvent(server, kOnSound, args);
    return;
  }
  // Only another user's request raises ON NOSOUND; a miss on the user's own request just gets the
  // message below.
  if (remote)
    if (EventSink* events = server.events()) events->RaiseEvent(server, kOnNoSound, args);
  if (o.snd_file_not_found)
    server.Show(display::kErrorMessage,
                Cat({"File does not exist: ", name, " played by ", remote ? request.nick : std::string_view("Local")}));
}

}  // namespace torva::irc
