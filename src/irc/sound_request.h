#pragma once
// Sound and media requests: a CTCP SOUND or MEDIA query from another user, and the
// user's own SOUND and MEDIA commands heard here.
//
// A request from another user names a file, nothing more: only its last path component
// is kept, it must have a known sound or media type, it is looked for in the sound folder
// alone and played only when it is there. Plays from one host are spaced out. The user's
// own requests may name any path and any type (other types open with the desktop's
// program for them).
//
//   irc::SoundRequests sounds(&player, &launcher);
//   sounds.Play(server, {.nick = "bob", .address = "b@host", .file = "bell", .target = "me"}, now_ms);

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace torva::platform {
class Launcher;
class SoundPlayer;
}  // namespace torva::platform

namespace torva::irc {

class ServerWindow;

enum class SoundFileType {
  kWave,   // ".wav", and names without a type
  kMedia,  // the media player's audio and video types
  kOther,  // anything else: never played for another user
};

// The type of a file name by its extension (A-Z case ignored, at most 5 characters with
// the dot). A name without an extension gets ".wav" appended.
SoundFileType ClassifySoundFile(std::string& name);

// The file name a request from another user may name: what follows its last "/" or "\";
// empty when that is empty, "." or "..".
std::string_view RemoteSoundName(std::string_view file);

struct SoundRequest {
  std::string_view nick = {};  // the requester; empty for the user's own request
  std::string_view address = {};
  std::string_view file = {};    // as given
  std::string_view target = {};  // where the request was sent: my nick or a channel
};

class SoundRequests {
 public:
  // A host's requests are played at most once in this time.
  static constexpr std::int64_t kHostIntervalMs = 3000;
  static constexpr std::size_t kMaxHosts = 256;

  explicit SoundRequests(platform::SoundPlayer* player = nullptr, platform::Launcher* opener = nullptr)
      : player_(player), opener_(opener) {}
  void SetPlayer(platform::SoundPlayer* player) { player_ = player; }
  // Opens the user's own files of other types.
  void SetOpener(platform::Launcher* opener) { opener_ = opener; }

  // Looks the file up and plays it, raising ON SOUND or ON NOSOUND; `now_ms` is the
  // monotonic clock for the per-host spacing.
  void Play(ServerWindow& server, const SoundRequest& request, std::int64_t now_ms);

 private:
  // Whether a request from `address` may play now (and counts it when it may).
  bool TakeHostTurn(std::string_view address, std::int64_t now_ms);

  platform::SoundPlayer* player_;
  platform::Launcher* opener_;
  std::unordered_map<std::string, std::int64_t> last_play_;  // host (A-Z upper-cased) -> time
};

}  // namespace torva::irc
