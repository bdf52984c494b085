/*
 * Parses the text after /SET into words, finds the option row by name without regard to A-Z case,
 * and lets a short-lived SetRun act on it according to the row's kind. SetRun writes into the
 * context's options record, program settings, verbose flag or DDE tag, or calls SetTarget for
 * anything outside them. It appends notice and error lines to the result. Flags in the result tell
 * the caller what changed, and FLOOD and NOTIFY also re-apply the session settings. RunSaveCommand
 * writes the record to the profile and returns lines only when that fails.
 */
#include "config/set_command.h"

#include <system_error>

#include "config/options_apply.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::config {
namespace {

using namespace torva::text::literals;
using O = SetOption;
using K = SetKind;

// The array is sized by kSetOptionCount, so a new option needs both an enum value and a row here.
// Row order is the search order of FindSetOption, and each row's kind picks the SetRun handler.
constexpr SetOptionRow kTable[kSetOptionCount] = {
    {"CTCP", O::kCtcp, K::kOnElse},
    {"FLOOD", O::kFlood, K::kOnOff},
    {"DEBUG", O::kDebug, K::kOnOff},
    {"NOTIFY", O::kNotify, K::kOnOff},
    {"IGNORE", O::kIgnore, K::kOnOff},
    {"AUTOOP", O::kAutoOp, K::kOnOff},
    {"SOUND", O::kSound, K::kOnOff},
    {"AUTOMIN", O::kAutoMin, K::kOnOff},
    {"NOPOPUP", O::kNoPopup, K::kOnOff},
    {"EVENTS", O::kEvents, K::kOnOff},
    {"IDENTD", O::kIdentd, K::kOnOff},
    {"CHANLIST", O::kChanList, K::kOnElse},
    {"VERBOSE", O::kVerbose, K::kOnElse},
    {"HEADERS", O::kHeaders, K::kNone},
    {"CMDBAR", O::kCmdBar, K::kOnElse},
    {"TOOLBAR", O::kToolbar, K::kOnElse},
    {"TABS", O::kTabs, K::kOnElse},
    {"STATUSBAR", O::kStatusBar, K::kOnElse},
    {"DEBUGWIN", O::kDebugWin, K::kText},
    {"LOGS", O::kLogs, K::kOnElse},
    {"TIMESTAMPS", O::kTimestamps, K::kOnElse},
    {"LOGPATH", O::kLogPath, K::kText},
    {"SOUNDPATH", O::kSoundPath, K::kText},
    {"GETPATH", O::kGetPath, K::kText},
    {"SENDPATH", O::kSendPath, K::kText},
    {"TAG", O::kTag, K::kOnElse},
    {"HILITEOWNMSG", O::kHiliteOwnMsg, K::kOnOff},
    {"EDITOR", O::kEditor, K::kEditor},
    {"DCCEOLM", O::kDccEolm, K::kLineEnd},
    {"TITLE", O::kTitle, K::kRestText},
    {"PROTECT", O::kProtect, K::kOnOff},
    {"CLIPTEXT", O::kClipText, K::kRestText},
    {"DDETAG", O::kDdeTag, K::kText},
    {"DIRECTLINE", O::kDirectLine, K::kOnElse},
    {"OPPANEL", O::kOpPanel, K::kOnElse},
};

// DDETAG values are cut to this many bytes by text::Limit before they are stored.
constexpr std::size_t kDdeTagMax = 25;

// Skips leading blanks and returns the text up to the next blank. It leaves s starting at that
// blank, which is not consumed: "  ab cd" returns "ab" and leaves " cd". When s holds only blanks
// or nothing, s is emptied and an empty word is returned.
std::string_view NextWord(std::string_view& s) {
  const std::size_t start = s.find_first_not_of(' ');
  if (start == s.npos) {
    s = {};
    return {};
  }
  s.remove_prefix(start);
  const std::size_t end = s.find(' ');
  const std::string_view word = s.substr(0, end);
  s.remove_prefix(word.size());
  return word;
}

// value is owned because it may be upper-cased in place, and third holds an optional extra word
// such as the IDENTD user id or the DIRECTLINE text.
struct SetWords {
  std::string_view name;
  std::string value;
  std::string_view third;
  std::string_view rest;  // after the name
  bool quiet = false;
};

// For "title  My Window -q": name "title", rest "My Window -q", value "My", third "Window", and
// the next word "-q" sets quiet. Note that rest keeps the -Q flag.
SetWords SplitWords(std::string_view args) {
  SetWords w;
  w.name = NextWord(args);
  // rest is taken before the value is consumed, so it holds everything after the name.
  const std::size_t rest_start = args.find_first_not_of(' ');
  w.rest = rest_start == args.npos ? std::string_view() : args.substr(rest_start);
  w.value = std::string(NextWord(args));
  // Only ON and OFF are upper-cased, so OnOff can compare exactly while paths and names keep their
  // case.
  if (text::EqualsNoCase(w.value, "ON") || text::EqualsNoCase(w.value, "OFF")) text::UpperAZInPlace(w.value);
  const std::string_view third = NextWord(args);
  // A third word starting with '-' is taken as the flag slot: "-Q" in any case sets quiet, and any
  // other dash word is dropped rather than kept as third.
  if (!third.empty() && third.front() == '-') {
    w.quiet = text::EqualsNoCase(third, "-Q");
  } else {
    w.third = third;
    w.quiet = text::EqualsNoCase(NextWord(args), "-Q");
  }
  return w;
}

// Accepts one or two characters, each CR or LF: "\r\n", "\n\r", "\r\r" and "\n" all pass, while ""
// and "\r\n\r" do not.
bool IsLineEnd(std::string_view v) {
  if (v.empty() || v.size() > 2) return false;
  for (const char c : v)
    if (c != '\r' && c != '\n') return false;
  return true;
}

// Returns null for options not stored as a record flag, so OnOff falls through to DEBUG or to the
// target.
bool* RecordSwitch(OptionsRecord& r, O option) {
  switch (option) {
    case O::kFlood: return &r.enable_flood_control;
    case O::kNotify: return &r.enable_notify;
    case O::kIgnore: return &r.ignore_enabled;
    case O::kAutoOp: return &r.enable_auto_op;
    case O::kSound: return &r.enable_sounds;
    case O::kAutoMin: return &r.auto_min_new_msgs;
    case O::kNoPopup: return &r.no_msg_interrupts;
    case O::kHiliteOwnMsg: return &r.hilite_own_msg;
    case O::kProtect: return &r.enable_protect;
    default: return nullptr;
  }
}

// Returns null for options other than the four record paths, so Text tries DEBUGWIN and DDETAG
// next.
std::string* RecordPath(OptionsRecord& r, O option) {
  switch (option) {
    case O::kLogPath: return &r.log_directory;
    case O::kSoundPath: return &r.sound_path;
    case O::kGetPath: return &r.default_dcc_get_path;
    case O::kSendPath: return &r.default_dcc_send_path;
    default: return nullptr;
  }
}

// Whether a switch of the current window applies to the window the command came from.
bool AppliesToWindow(O option, SetWindowKind kind) {
  // Server windows count only for TIMESTAMPS, and kOther windows take none of LOGS, TAG,
  // DIRECTLINE, OPPANEL or TIMESTAMPS. Every other option applies in every window.
  const bool conversation = kind == SetWindowKind::kChannel || kind == SetWindowKind::kQuery;
  switch (option) {
    case O::kLogs:
    case O::kTag:
    case O::kDirectLine:
    case O::kOpPanel: return conversation;
    case O::kTimestamps: return conversation || kind == SetWindowKind::kServer;
    default: return true;
  }
}

// Holds references to the context, the result and the split words, so it lives only inside
// RunSetCommand. name_ views the table row's name.
class SetRun {
 public:
  SetRun(SetContext& ctx, SetCommandResult& result, const SetWords& words)
      : ctx_(ctx), r_(result), w_(words), name_(result.option->name) {}

  // kRestText passes the whole rest of the line and does nothing without a target. kNone accepts
  // the value silently and adds no line.
  void Run() {
    switch (r_.option->kind) {
      case K::kOnOff: return OnOff();
      case K::kOnElse: return OnElse();
      case K::kText: return Text();
      case K::kRestText:
        if (ctx_.target) ctx_.target->SetText(r_.option->option, w_.rest);
        return;
      case K::kEditor: return Editor();
      case K::kLineEnd: return LineEnd();
      case K::kNone: return;
    }
  }

 private:
  // Adds a separator after the error unless told not to. Editor's "File not found" line has none.
  void Error(std::string text, bool separator = true) {
    r_.lines.push_back({kSetErrorCategory, std::move(text)});
    if (separator) r_.lines.push_back(SetLine::Separator());
  }
  // -Q suppresses the confirmation unless even_quiet is set, as LineEnd does.
  void Confirm(std::string_view value, bool even_quiet = false) {
    if (!r_.quiet || even_quiet) r_.lines.push_back({kSetNoticeCategory, text::Cat({name_, " ตั้ง : "_cp874, value})});
  }
  // A switch outside the record; false (with the reason shown) when it was not made.
  bool External(bool on, std::string_view extra = {}) {
    // Without a target, the switch counts as made, so callers go on and confirm. When the target
    // refuses without a message, a generic "Unable to set" line is shown.
    if (!ctx_.target) return true;
    std::string error;
    if (ctx_.target->Switch(r_.option->option, on, extra, &error)) return true;
    Error(error.empty() ? text::Cat({"Unable to set ", name_}) : std::move(error));
    return false;
  }
  // reapplied is set even when there is no live target to call.
  void Reapply() {
    if (ctx_.live) ctx_.live->ApplySessionSettings();
    r_.reapplied = true;
  }

  // For "/SET SOUND on", the value becomes "ON", enable_sounds is set, options_changed is flagged
  // and one confirmation line is added. A record field is checked first, then DEBUG, then the
  // target, which receives the third word as extra only for IDENTD.
  void OnOff() {
    if (w_.value != "ON" && w_.value != "OFF") {
      Error(text::Cat({"Allowed values for ", name_, " are \x02ON\x02 or \x02OFF\x02"}));
      return;
    }
    const bool on = w_.value == "ON";
    const O option = r_.option->option;
    if (bool* field = RecordSwitch(ctx_.options, option)) {
      *field = on;
      r_.options_changed = true;
    } else if (option == O::kDebug) {
      ctx_.program.debug = on;
      r_.program_changed = true;
    } else if (!External(on, option == O::kIdentd ? w_.third : std::string_view())) {
      return;  // not made: no confirmation of a state that is not in force
    }
    Confirm(w_.value);
    if (option == O::kFlood || option == O::kNotify) Reapply();
  }

  // "ON" in any case means on, and anything else, including no value, means off. VERBOSE only sets
  // the connection flag and shows nothing. Window switches typed in a window they do not apply to
  // are dropped without a line.
  void OnElse() {
    const bool on = text::EqualsNoCase(w_.value, "ON");
    const O option = r_.option->option;
    if (option == O::kVerbose) {
      ctx_.verbose = on;
      return;
    }
    if (!AppliesToWindow(option, ctx_.current_window)) return;
    if (!External(on, option == O::kDirectLine ? w_.third : std::string_view())) return;
    // The confirmation names the state taken, whatever word turned it off.
    if (option == O::kCtcp) Confirm(on ? "ON" : "OFF");
  }

  // The value is only the second word, so a path containing blanks is cut at the first one. None
  // of these options adds a confirmation line.
  void Text() {
    const O option = r_.option->option;
    if (std::string* path = RecordPath(ctx_.options, option)) {
      // An empty directory means the data directory, as when the record is read.
      *path = w_.value.empty() && ctx_.data_dir ? ctx_.data_dir->AsSetting() : w_.value;
      r_.options_changed = true;
    } else if (option == O::kDebugWin) {
      ctx_.program.script_window = w_.value;
      r_.program_changed = true;
    } else if (option == O::kDdeTag) {
      ctx_.dde_tag = std::string(text::Limit(w_.value, kDdeTagMax));
    }
  }

  // A relative name is resolved against the data directory when there is one. The error_code
  // overload makes a filesystem failure count as "not found" instead of throwing. The name is
  // stored as typed, not as the resolved path.
  void Editor() {
    std::error_code ec;
    const bool exists =
        !w_.value.empty() && std::filesystem::is_regular_file(
                                 ctx_.data_dir ? ctx_.data_dir->Resolve(w_.value) : platform::NameToPath(w_.value), ec);
    if (!exists) {
      Error(text::Cat({"File not found: ", w_.value}), false);
      return;  // nothing stored: nothing to confirm
    }
    ctx_.program.editor = w_.value;
    r_.program_changed = true;
    Confirm(w_.value);
  }

  // Confirmed even under -Q.
  void LineEnd() {
    if (!IsLineEnd(w_.value)) {
      Error(text::Cat({"Invalid setting for ", name_}));
      return;
    }
    ctx_.program.dcc_line_end = w_.value;
    r_.program_changed = true;
    Confirm(w_.value, true);
  }

  SetContext& ctx_;
  SetCommandResult& r_;
  const SetWords& w_;
  std::string_view name_;
};

}  // namespace

std::span<const SetOptionRow> SetOptionTable() { return kTable; }

// Linear search, so the first row whose name matches wins. The result points into the static
// table.
const SetOptionRow* FindSetOption(std::string_view name) {
  for (const SetOptionRow& row : kTable)
    if (text::EqualsNoCase(row.name, name)) return &row;
  return nullptr;
}

// quiet is recorded before the lookup, so it is set even for an unknown option, whose result has a
// null option, an error line and a separator.
SetCommandResult RunSetCommand(std::string_view args, SetContext& ctx) {
  const SetWords words = SplitWords(args);
  SetCommandResult result;
  result.quiet = words.quiet;
  result.option = FindSetOption(words.name);
  if (!result.option) {
    result.lines.push_back({kSetErrorCategory, text::Cat({"Unknown option: ", words.name})});
    result.lines.push_back(SetLine::Separator());
    return result;
  }
  SetRun(ctx, result, words).Run();
  return result;
}

// Returns an empty vector when WriteOptions succeeds. Otherwise it returns an error line with the
// writer's reason, followed by a separator.
std::vector<SetLine> RunSaveCommand(const std::filesystem::path& profile, const OptionsRecord& options) {
  std::string error;
  if (WriteOptions(profile, options, &error)) return {};
  return {{kSetErrorCategory, text::Cat({"Unable to save the settings: ", error})}, SetLine::Separator()};
}

}  // namespace torva::config
