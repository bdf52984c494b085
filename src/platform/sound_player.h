#pragma once
// Playing sound and media files: wave sounds through the desktop's sound player, other
// audio and video through its media player. The caller has chosen the file and checked
// its type; a player never hands a file to a general document opener.

#include <filesystem>
#include <string>

namespace torva::platform {

enum class SoundKind {
  kWave,   // ".wav"
  kMedia,  // other audio and video (".mid", ".avi", ...)
};

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts playing `file` (an existing regular file); does not wait. With `no_overlap`
  // a media file does not start while another one of this player still plays. False with
  // `error` set when nothing could play it.
  virtual bool Play(const std::filesystem::path& file, SoundKind kind, bool no_overlap, std::string* error) = 0;
};

}  // namespace torva::platform

namespace torva::platform {

class Launcher;

// A player that starts the first installed program of a list with the file as its only
// argument: a sound player for wave sounds, a media player for the rest. It cannot tell
// when a play ends, so it does not hold plays back for `no_overlap`.
class LauncherSoundPlayer final : public SoundPlayer {
 public:
  explicit LauncherSoundPlayer(Launcher& launcher) : launcher_(launcher) {}
  bool Play(const std::filesystem::path& file, SoundKind kind, bool no_overlap, std::string* error) override;

 private:
  Launcher& launcher_;
};

}  // namespace torva::platform
