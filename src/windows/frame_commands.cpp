#include "windows/frame_commands.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "config/ini_file.h"
#include "config/options.h"
#include "irc/command_table.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"
#include "windows/connection.h"
#include "windows/frame_settings.h"
#include "windows/log_file.h"

namespace torva::windows {

using text::Cat;
namespace fs = std::filesystem;

namespace {

std::string_view FirstWord(std::string_view rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest.substr(0, rest.find(' '));
}

void ShowError(Connection& c, std::string_view text) {
  c.server().Show(display::kErrorMessage, text);
  c.server().ShowSeparator();
}

// Starts the first of `programs` that can be started, with `args`.
bool StartAny(platform::Launcher& launcher, std::initializer_list<std::string_view> programs,
              const std::vector<std::string>& args) {
  std::string error;
  for (std::string_view program : programs)
    if (!program.empty() && launcher.StartProgram(std::string(program), args, &error)) return true;
  return false;
}

// The window a command names (a window of the connection, or its server window), else
// the source. False when the name matches no window.
bool CommandTarget(Connection& c, irc::SessionWindow* source, std::string_view name, irc::SessionWindow** target) {
  *target = source;
  if (name.empty()) return true;
  bool is_server = false;
  irc::SessionWindow* w = c.server().FindWindow(name, false, &is_server);
  *target = w;
  return w || is_server;
}

void PlayMedia(Connection& c, std::string_view file) {
  platform::Launcher* launcher = c.services().launcher;
  std::error_code ec;
  for (const fs::path& found : MediaCandidates(file, c.server().settings().options.sound_path, c.services().data_dir)) {
    if (!fs::is_regular_file(found, ec)) continue;
    // Absolute, so that no player takes a name beginning with "-" for an option.
    const fs::path candidate = fs::absolute(found, ec);
    // The program the desktop opens the file with plays it.
    std::string error = "no program to play it";
    if (launcher && launcher->OpenDocument(candidate, &error)) return;
    ShowError(c, Cat({"Unable to play ", file, ": ", text::Utf8ToCp874(error)}));
    return;
  }
  ShowError(c, Cat({"File not found: ", file}));
}

void Speak(Connection& c, std::string_view text) {
  // A speech program of the desktop speaks the text given as its argument: the one the
  // settings name, else the first one installed.
  const auto ini = config::IniFile::Open(MainSettingsPath(c.services().data_dir));
  const std::string program = ini->ReadString("TextToSpeech", "SpeechAppName");
  // "--": text beginning with "-" is spoken, never taken for an option.
  const std::vector<std::string> args{"--", text::Cp874ToUtf8(text)};
  platform::Launcher* launcher = c.services().launcher;
  const bool spoken =
      launcher && !text.empty() &&
      (program.empty() ? StartAny(*launcher, {"spd-say", "espeak-ng"}, args) : StartAny(*launcher, {program}, args));
  if (!spoken) ShowError(c, "Unable to speak text.");
}

void SaveBuffer(Connection& c, irc::SessionWindow* source, std::string_view file) {
  FrameView* frame = c.services().frame;
  // The rows as they are now: the questions below may run other events meanwhile.
  const auto rows = frame ? frame->TextRows(c, source) : std::nullopt;
  if (!rows) {
    ShowError(c, "Unable to save the buffer: this window keeps no text");
    return;
  }
  std::string contents;
  for (const std::string& row : *rows) {
    contents += row;
    contents += "\r\n";
  }
  const std::string window_name = source ? source->Name() : c.server().ServerName();
  const platform::DataDir data_dir = c.services().data_dir;
  ConnectionList& list = c.list();  // the connection may end while a question is up
  fs::path target;
  if (file.empty()) {
    // The window's name made safe as a file name, in the data directory.
    const fs::path preset = data_dir.path() / fs::path(LogFileName(window_name)).replace_extension(".txt");
    const auto chosen = frame->AskSaveFile("Save buffer to disk", preset);
    if (!chosen) return;
    target = *chosen;
  } else {
    target = platform::NameToPath(file);
    if (!target.has_parent_path()) target = data_dir.path() / target;
  }
  std::error_code ec;
  if (fs::exists(target, ec)) {
    if (!frame->AskYesNo(Cat({PathText(target), " already exists. Overwrite?"}))) return;
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  if (!out && list.Contains(&c)) ShowError(c, Cat({"Unable to save the buffer to ", PathText(target)}));
}

}  // namespace

std::vector<fs::path> MediaCandidates(std::string_view file, std::string_view sound_path,
                                      const platform::DataDir& data_dir) {
  const fs::path given = platform::NameToPath(file);
  if (given.has_parent_path()) return {given};
  std::vector<fs::path> candidates;
  if (!sound_path.empty()) candidates.push_back(platform::NameToPath(sound_path) / given);
  candidates.push_back(data_dir.Resolve(given.string()));
  return candidates;
}

bool RunFrameCommand(Connection& c, irc::SessionWindow* source, int id, std::string_view rest) {
  FrameView* frame = c.services().frame;
  switch (id) {
    case irc::kCmdClose:  // only the server window itself comes here
    case irc::kCmdMin:
    case irc::kCmdMax:
    case irc::kCmdRestore: {
      irc::SessionWindow* target = nullptr;
      if (!CommandTarget(c, source, FirstWord(rest), &target)) return true;  // no such window: nothing happens
      using A = FrameView::WindowAction;
      const A action = id == irc::kCmdClose ? A::kClose
                       : id == irc::kCmdMin ? A::kMinimize
                       : id == irc::kCmdMax ? A::kMaximize
                                            : A::kRestore;
      return frame && frame->Arrange(c, target, action);
    }
    case irc::kCmdTile: return frame && frame->Tile();
    case irc::kCmdCascade: return frame && frame->Cascade();
    case irc::kCmdExit:
      if (!frame) return false;
      frame->Exit();
      return true;
    case irc::kCmdBeep:
      if (frame) frame->Beep();
      return true;
    case irc::kCmdLogin: {
      const std::string_view name = FirstWord(rest);
      const fs::path profile = config::ProfilePath(name, c.services().data_dir);
      std::error_code ec;
      if (name.empty() || !fs::is_regular_file(profile, ec)) {
        ShowError(c, Cat({"Connection profile not found: ", name}));
        return true;
      }
      return frame && frame->OpenProfile(profile);
    }
    case irc::kCmdChanMode:
      if (source && source->IsChannel() && frame) frame->OpenModeDialog(c, *source);
      return true;
    case irc::kCmdAServ: {
      const std::string command(rest);
      std::vector<irc::ServerWindow*> servers;
      for (const auto& each : c.list().connections()) servers.push_back(&each->server());
      for (irc::ServerWindow* s : servers)
        if (c.list().Find(*s)) s->ExecuteLine(command);  // a line may close another connection
      return true;
    }
    case irc::kCmdSound:
    case irc::kCmdMedia:
      // After the request went out: heard here too, through the connection's sound step
      // (only when sounds are on).
      c.ctcp().sounds().Play(c.server(), {.file = rest}, c.services().loop.NowMs());
      return true;
    case irc::kCmdRunMenu: {
      const std::string name = text::UpperAZ(FirstWord(rest));
      switch (frame ? frame->ChooseMenuItem(name) : FrameView::MenuResult::kNotFound) {
        case FrameView::MenuResult::kNotFound: ShowError(c, Cat({"Menu item not found: ", name})); break;
        case FrameView::MenuResult::kNoCommand: ShowError(c, Cat({"Menu item has no command: ", name})); break;
        case FrameView::MenuResult::kChosen: break;
      }
      return true;
    }
    case irc::kCmdSpeak: Speak(c, rest); return true;
    case irc::kCmdSaveBuffer: SaveBuffer(c, source, FirstWord(rest)); return true;
    case irc::kCmdPlayMedia: {
      const std::string_view file = FirstWord(rest);
      if (!file.empty()) PlayMedia(c, file);
      return true;
    }
    default: return false;
  }
}

}  // namespace torva::windows
