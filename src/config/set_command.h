#pragma once
// /SET and /SAVE, independent of the command processor: they take the rest of the command
// line and the state they may change, and return the display lines to show.
//
// /SET changes the connection's options record in memory only (and a few run-time
// values); /SAVE writes the record to the profile. What /SET does to windows, the frame
// and services goes through SetTarget, which the caller implements over its objects.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/options.h"
#include "platform/data_dir.h"

namespace torva::config {

class LiveOptionsTarget;

// The SET option table, numbered as stored.
enum class SetOption : std::uint8_t {
  kCtcp = 0,
  kFlood,
  kDebug,
  kNotify,
  kIgnore,
  kAutoOp,
  kSound,
  kAutoMin,
  kNoPopup,
  kEvents,
  kIdentd,
  kChanList,
  kVerbose,
  kHeaders,
  kCmdBar,
  kToolbar,
  kTabs,
  kStatusBar,
  kDebugWin,
  kLogs,
  kTimestamps,
  kLogPath,
  kSoundPath,
  kGetPath,
  kSendPath,
  kTag,
  kHiliteOwnMsg,
  kEditor,
  kDccEolm,
  kTitle,
  kProtect,
  kClipText,
  kDdeTag,
  kDirectLine,
  kOpPanel,
};
inline constexpr int kSetOptionCount = 35;

// How an option takes its value.
enum class SetKind : std::uint8_t {
  kOnOff,     // "ON" or "OFF", anything else refused; confirmed
  kOnElse,    // "ON" is on, anything else off
  kText,      // the second word
  kRestText,  // the rest of the line after the name
  kEditor,    // a file that must exist
  kLineEnd,   // one or two CR/LF characters
  kNone,      // accepted and ignored
};

struct SetOptionRow {
  std::string_view name;
  SetOption option;
  SetKind kind;
};
std::span<const SetOptionRow> SetOptionTable();
// Looks the name up without regard to A-Z case.
const SetOptionRow* FindSetOption(std::string_view name);

// Values that live for the program run, shared by every connection.
struct ProgramSettings {
  bool debug = false;
  std::string script_window;  // the window that receives script output
  std::string editor;         // the program started to edit files
  std::string dcc_line_end = "\r\n";
  bool operator==(const ProgramSettings&) const = default;
};

// The kind of window the command was typed in; window switches act on channels and
// queries (and time stamps also on the server window) and do nothing elsewhere.
enum class SetWindowKind : std::uint8_t { kServer, kChannel, kQuery, kOther };

// What /SET reaches outside the record. Every call may be left unimplemented.
class SetTarget {
 public:
  virtual ~SetTarget() = default;
  // A switch of a window, the frame or a service: CTCP replies, EVENTS, IDENTD (with the
  // user id in `extra`), CHANLIST, CMDBAR, TOOLBAR, TABS, STATUSBAR, and for the current
  // window LOGS, TIMESTAMPS, TAG, DIRECTLINE (its text in `extra`) and OPPANEL.
  // Returns false, with `error`, when the switch could not be made (the ident server
  // did not start, say); the state is then left as it was.
  virtual bool Switch(SetOption /*option*/, bool /*on*/, std::string_view /*extra*/, std::string* /*error*/) {
    return true;
  }
  // TITLE (the main window's title) and CLIPTEXT (the clipboard).
  virtual void SetText(SetOption /*option*/, std::string_view /*text*/) {}
};

// The state /SET works on; the references must outlive the call.
struct SetContext {
  OptionsRecord& options;  // the connection's live record
  ProgramSettings& program;
  bool& verbose;         // the connection's verbose flag
  std::string& dde_tag;  // the connection's DDE tag, at most 25 bytes
  SetWindowKind current_window = SetWindowKind::kServer;
  const platform::DataDir* data_dir = nullptr;  // relative editor names, empty paths
  SetTarget* target = nullptr;
  LiveOptionsTarget* live = nullptr;  // FLOOD and NOTIFY re-apply the options through it
};

// Display categories of the lines returned.
inline constexpr int kSetNoticeCategory = 1;
inline constexpr int kSetErrorCategory = 15;

// One line to show in the window the command came from; a separator has category 0 and
// no text.
struct SetLine {
  int category = 0;
  std::string text;
  static SetLine Separator() { return {}; }
  bool is_separator() const { return category == 0; }
  bool operator==(const SetLine&) const = default;
};

struct SetCommandResult {
  std::vector<SetLine> lines;
  const SetOptionRow* option = nullptr;  // null: unknown option
  bool quiet = false;
  bool options_changed = false;  // a field of the record was set (/SAVE would write it)
  bool program_changed = false;  // a program-wide value was set
  bool reapplied = false;        // the options were re-applied to the connection
};

// `args` is the text after "/SET": option value [third] [-Q].
SetCommandResult RunSetCommand(std::string_view args, SetContext& ctx);

// /SAVE: writes the record to the profile. Nothing to show when it worked; an error line
// saying why when it did not.
std::vector<SetLine> RunSaveCommand(const std::filesystem::path& profile, const OptionsRecord& options);

}  // namespace torva::config
