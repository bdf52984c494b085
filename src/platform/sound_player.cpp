#include "platform/sound_player.h"

#include <string_view>
#include <vector>

#include "platform/launcher.h"

namespace torva::platform {
namespace {

struct PlayerProgram {
  std::string_view program;
  std::vector<std::string_view> options;  // before the file
};

// Tried in order; the first one that starts plays the file.
const std::vector<PlayerProgram>& WavePlayers() {
  static const std::vector<PlayerProgram> players{{"paplay", {}}, {"aplay", {"-q"}}};
  return players;
}
const std::vector<PlayerProgram>& MediaPlayers() {
  static const std::vector<PlayerProgram> players{{"mpv", {"--no-terminal", "--really-quiet"}},
                                                  {"ffplay", {"-autoexit", "-loglevel", "quiet"}},
                                                  {"timidity", {"-q"}}};
  return players;
}

}  // namespace

bool LauncherSoundPlayer::Play(const std::filesystem::path& file, SoundKind kind, bool /*no_overlap*/,
                               std::string* error) {
  // Absolute, so that no player takes a name beginning with "-" for an option.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  std::string last_error = "No player installed";
  for (const PlayerProgram& p : kind == SoundKind::kWave ? WavePlayers() : MediaPlayers()) {
    std::vector<std::string> args(p.options.begin(), p.options.end());
    args.push_back(absolute.string());
    if (launcher_.StartProgram(std::string(p.program), args, &last_error)) return true;
  }
  if (error) *error = last_error;
  return false;
}

}  // namespace torva::platform
