/*
 * Binds each options dialog control to a field of OptionsRecord through a table of rows, each
 * holding a member pointer, a kind and its limits. The model edits a private copy of the record
 * through those rows. Small builders fill in each kind's limits: a choice gets 0 to its label
 * count minus one, and a font gets 128 bytes. Getters and setters pull the member pointer out of
 * the row's variant and refuse a row of another type, and the setters also check range, length and
 * line breaks. The list pages edit the five vectors directly, and Accept passes the edited copy to
 * the live record, then the profile writer, then ApplyOptionsChange.
 */
#include "config/options_dialog_model.h"

#include <climits>
#include <utility>

#include "config/ini_document.h"
#include "config/options_apply.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::config {
namespace {

using R = OptionsRecord;
using Kind = OptionsControlKind;

// Labels for PrivateNoticeDest, indexed by the stored value: 0 is the server window and 2 the
// current window.
constexpr std::string_view kNoticeDest[] = {"Server window", "Query window", "Current window"};
// Labels for PrivateMsgDest, in the same order as its stored values 0 to 2.
constexpr std::string_view kMsgDest[] = {"Messages window", "Query window", "Current window"};
// The index is the ban mask type, so reordering these labels would change what each stored
// BanMethod value means.
constexpr std::string_view kBanMethods[] = {
    "User (nick!user@example.com)",
    "Ident, Port & Server (*!user@example.com)",
    "Ident,Server (*!ident@*server)",
    "Port,Server ( *!*@port.server )",
    "Nick (nick!*@*)",
    "Server (*!*@*server)",
};
// Byte limit for the kick message and the two CTCP replies.
constexpr std::size_t kShortText = 80;
// Byte limit for every font text, applied by Font below.
constexpr std::size_t kFontText = 128;

// Builds one table row. min and max are read only by SetNumber and max_len only by SetText, while
// choices is not read by the model itself.
OptionsControl Make(std::string_view name, Kind kind, decltype(OptionsControl::member) member, int min = 0, int max = 0,
                    std::size_t max_len = std::string::npos, std::span<const std::string_view> choices = {}) {
  return {name, kind, member, min, max, max_len, choices};
}
OptionsControl Check(std::string_view name, bool R::*m) { return Make(name, Kind::kCheck, m); }
// With no upper bound given, the range runs to INT_MAX, so only min limits the value.
OptionsControl Number(std::string_view name, int R::*m, int min, int max = INT_MAX) {
  return Make(name, Kind::kNumber, m, min, max);
}
OptionsControl Choice(std::string_view name, int R::*m, std::span<const std::string_view> labels) {
  // The range is 0 to the label count minus one, so three destination labels give 0 to 2. An empty
  // span would give a max of -1, and then no value would be accepted.
  return Make(name, Kind::kChoice, m, 0, static_cast<int>(labels.size()) - 1, std::string::npos, labels);
}
// The default npos leaves the text uncut, as it does for LogOffMessage.
OptionsControl Text(std::string_view name, std::string R::*m, std::size_t max_len = std::string::npos) {
  return Make(name, Kind::kText, m, 0, 0, max_len);
}
// Directories get no length limit.
OptionsControl Dir(std::string_view name, std::string R::*m) { return Make(name, Kind::kDirectory, m); }
OptionsControl Font(std::string_view name, std::string R::*m) { return Make(name, Kind::kFont, m, 0, 0, kFontText); }
// List rows hold a vector member, so no generic setter accepts them. Their pages are edited
// through AddEntry, EditEntry and DeleteEntry.
OptionsControl List(std::string_view name, std::vector<std::string> R::*m) { return Make(name, Kind::kList, m); }

// The ranges keep out values the connection cannot use (a zero time-out, a scroll
// buffer below the smallest one read back).
const std::vector<OptionsControl>& Controls() {
  // Built once, on the first call, and kept for the rest of the program, so the spans and pointers
  // handed out by OptionsControls and FindOptionsControl stay valid. A minimum of INT_MIN for
  // EditHeightAdj lets any int through, including negative values.
  static const std::vector<OptionsControl> kControls = {
      Choice("PrivateNoticeDest", &R::private_notice_dest, kNoticeDest),
      Choice("PrivateMsgDest", &R::private_msg_dest, kMsgDest),
      Check("AutoMinNewMsgs", &R::auto_min_new_msgs),
      Check("UseDedicatedMsgWins", &R::use_dedicated_msg_wins),
      Check("NoMsgInterrupts", &R::no_msg_interrupts),
      Number("ConnectTimeout", &R::connect_timeout, 1),
      Check("AutoReconnect", &R::auto_reconnect),
      Check("BeepOnNotices", &R::beep_on_notices),
      Number("ScrollBufferSize", &R::scroll_buffer_size, 128),
      Text("DefaultKickMsg", &R::default_kick_msg, kShortText),
      Check("UseOpControlPanel", &R::use_op_control_panel),
      Choice("BanMethod", &R::ban_method, kBanMethods),
      Check("ConfirmKicks", &R::confirm_kicks),
      Check("PromptForKickMsg", &R::prompt_for_kick_msg),
      Check("DeopOnBan", &R::deop_on_ban),
      Check("AutoAcceptDCCFiles", &R::auto_accept_dcc_files),
      Check("AutoAcceptDCCChat", &R::auto_accept_dcc_chat),
      Check("AutoMinDcc", &R::auto_min_dcc),
      Check("AutoHideDCC", &R::auto_hide_dcc),
      Check("AutoCloseDcc", &R::auto_close_dcc),
      Check("UseDCCDragNDrop", &R::use_dcc_drag_n_drop),
      Check("LogDCCChats", &R::log_dcc_chats),
      Check("UseLFNSupport", &R::use_lfn_support),
      Check("FillSpaces", &R::fill_spaces),
      Dir("DefaultDCCGetPath", &R::default_dcc_get_path),
      Dir("DefaultDCCSendPath", &R::default_dcc_send_path),
      Dir("DefaultBioGetPath", &R::default_bio_get_path),
      Number("DCCBufferSize", &R::dcc_buffer_size, 1, 1 << 20),
      Number("DCCChatTimeOut", &R::dcc_chat_time_out, 1),
      Number("DccFileTimeOut", &R::dcc_file_time_out, 1),
      Text("CTCPFinger", &R::ctcp_finger, kShortText),
      Text("CTCPUserInfo", &R::ctcp_user_info, kShortText),
      Check("EnableFloodControl", &R::enable_flood_control),
      Number("FloodDelayRate", &R::flood_delay_rate, 0),
      Number("FloodLimit", &R::flood_limit, 1),
      Check("EnableCTCPControl", &R::enable_ctcp_control),
      Number("CTCPFloodRate", &R::ctcp_flood_rate, 0),
      Font("ServerFont", &R::server_font),
      Font("ChannelFont", &R::channel_font),
      Font("MessageFont", &R::message_font),
      Font("DccChatFont", &R::dcc_chat_font),
      Dir("SoundPath", &R::sound_path),
      Check("EnableSounds", &R::enable_sounds),
      Check("NoSoundOverlap", &R::no_sound_overlap),
      Check("SndFileNotFound", &R::snd_file_not_found),
      Check("SndShowBlanks", &R::snd_show_blanks),
      List("HighlightList", &R::highlight_list),
      Check("HiliteOwnMsg", &R::hilite_own_msg),
      Check("HiliteBeep", &R::hilite_beep),
      List("NotifyList", &R::notify_list),
      Check("EnableNotify", &R::enable_notify),
      Check("NotifyToActiveWin", &R::notify_to_active_win),
      List("IgnoreList", &R::ignore_list),
      Check("IgnoreEnabled", &R::ignore_enabled),
      List("AutoopList", &R::auto_op_list),
      Check("EnableAutoOp", &R::enable_auto_op),
      List("ProtectList", &R::protect_list),
      Check("EnableProtect", &R::enable_protect),
      Check("EnableBanProtect", &R::enable_ban_protect),
      Check("LogChannels", &R::log_channels),
      Check("LogPrivMsg", &R::log_priv_msg),
      Check("LogServerMsg", &R::log_server_msg),
      Check("KeepDccLog", &R::keep_dcc_log),
      Dir("LogDirectory", &R::log_directory),
      Check("EnhancedEvents", &R::enhanced_events),
      Check("HideServerPingPong", &R::hide_server_ping_pong),
      Check("AutoJoin", &R::auto_join),
      Check("AutoRejoin", &R::auto_rejoin),
      Check("HideOwnNick", &R::hide_own_nick),
      Check("AutoTile", &R::auto_tile),
      Check("BeepOnInactive", &R::beep_on_inactive),
      Check("AutoWhoisOnMsg", &R::auto_whois_on_msg),
      Check("ShowMemberCount", &R::show_member_count),
      Check("AutoWrap", &R::auto_wrap),
      Check("HideJoinsParts", &R::hide_joins_parts),
      Check("MultiLineEditors", &R::multi_line_editors),
      Check("WideNickList", &R::wide_nick_list),
      Check("LeftNickList", &R::left_nick_list),
      Check("UseWindowTags", &R::use_window_tags),
      Check("UseTimestamps", &R::use_timestamps),
      Number("EditHeightAdj", &R::edit_height_adj, INT_MIN),
      Text("LogOffMessage", &R::log_off_message),
  };
  return kControls;
}

// Returns the row's member pointer of type T, or null when the row binds another type, as
// MemberOf<int> does on the AutoReconnect row. The accessors below treat null as a refusal.
template <class T>
T R::*MemberOf(const OptionsControl& c) {
  const auto* m = std::get_if<T R::*>(&c.member);
  return m ? *m : nullptr;
}

// The kinds whose string field SetText may change; list rows are excluded.
bool IsTextKind(Kind k) { return k == Kind::kText || k == Kind::kDirectory || k == Kind::kFont; }

}  // namespace

// A view over the static table built in Controls.
std::span<const OptionsControl> OptionsControls() { return Controls(); }

// A linear scan that compares names without regard to case, so "connecttimeout" finds the
// ConnectTimeout row. Returns null when no row matches.
const OptionsControl* FindOptionsControl(std::string_view name) {
  for (const OptionsControl& c : Controls())
    if (text::EqualsNoCase(c.name, name)) return &c;
  return nullptr;
}

// Unlike FindOptionsControl, this match is exact and case-sensitive. A name with no label is
// returned as it stands, so the result then points into the caller's string and lives no longer
// than it.
std::string_view OptionsControlLabel(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"PrivateNoticeDest", "Private notice destination"},
      {"PrivateMsgDest", "Private message destination"},
      {"AutoMinNewMsgs", "Minimise new message windows"},
      {"UseDedicatedMsgWins", "Dedicated message windows"},
      {"NoMsgInterrupts", "No message interrupts"},
      {"ConnectTimeout", "Connect time-out (seconds)"},
      {"AutoReconnect", "Reconnect"},
      {"BeepOnNotices", "Beep on notice"},
      {"ScrollBufferSize", "Scroll buffer size (lines)"},
      {"DefaultKickMsg", "Default kick message"},
      {"UseOpControlPanel", "Use operator panel"},
      {"ConfirmKicks", "Kick confirm"},
      {"PromptForKickMsg", "Kick prompt"},
      {"DeopOnBan", "Deop on ban"},
      {"AutoAcceptDCCFiles", "Auto-accept DCC files"},
      {"AutoAcceptDCCChat", "Auto-accept DCC chat"},
      {"AutoMinDcc", "Minimise DCC windows"},
      {"AutoHideDCC", "Hide DCC windows"},
      {"AutoCloseDcc", "Close DCC windows"},
      {"UseDCCDragNDrop", "DCC drag and drop"},
      {"LogDCCChats", "Log DCC chats"},
      {"UseLFNSupport", "Long file names"},
      {"FillSpaces", "Fill spaces"},
      {"DefaultDCCGetPath", "Download directory"},
      {"DefaultDCCSendPath", "Upload directory"},
      {"DefaultBioGetPath", "Bio directory"},
      {"DCCBufferSize", "DCC block size (bytes)"},
      {"DCCChatTimeOut", "DCC chat time-out (seconds)"},
      {"DccFileTimeOut", "DCC file time-out (seconds)"},
      {"CTCPFinger", "CTCP FINGER reply"},
      {"CTCPUserInfo", "CTCP USERINFO reply"},
      {"EnableFloodControl", "Flood control"},
      {"FloodDelayRate", "Flood delay (milliseconds)"},
      {"FloodLimit", "Flood limit (lines)"},
      {"EnableCTCPControl", "CTCP control"},
      {"CTCPFloodRate", "CTCP flood rate (milliseconds)"},
      {"SoundPath", "Sound directory"},
      {"EnableSounds", "Sounds enabled"},
      {"NoSoundOverlap", "No sound overlap"},
      {"SndFileNotFound", "Report missing sound file"},
      {"SndShowBlanks", "Show blank sound events"},
      {"HighlightList", "Highlight words"},
      {"HiliteOwnMsg", "Highlight enabled"},
      {"HiliteBeep", "Highlight beep"},
      {"NotifyList", "Notify list"},
      {"EnableNotify", "Notify enabled"},
      {"NotifyToActiveWin", "Notify to active window"},
      {"IgnoreList", "Ignore list"},
      {"IgnoreEnabled", "Ignore enabled"},
      {"AutoopList", "Auto-op list"},
      {"EnableAutoOp", "Auto-op enabled"},
      {"ProtectList", "Protect list"},
      {"EnableProtect", "Protect enabled"},
      {"EnableBanProtect", "Ban protect"},
      {"LogChannels", "Log channels"},
      {"LogPrivMsg", "Log private messages"},
      {"LogServerMsg", "Log server window"},
      {"KeepDccLog", "Log DCC transfers"},
      {"LogDirectory", "Log directory"},
      {"EnhancedEvents", "Enhanced events"},
      {"HideServerPingPong", "Hide ping and pong"},
      {"AutoJoin", "Auto join on invite"},
      {"AutoRejoin", "Auto rejoin after kick"},
      {"HideOwnNick", "Hide own nickname"},
      {"AutoTile", "Auto tile"},
      {"BeepOnInactive", "Beep when inactive"},
      {"AutoWhoisOnMsg", "WHOIS on message"},
      {"ShowMemberCount", "Show member count"},
      {"AutoWrap", "Auto wrap"},
      {"HideJoinsParts", "Hide joins and parts"},
      {"MultiLineEditors", "Multi-line input"},
      {"WideNickList", "Wide nickname list"},
      {"LeftNickList", "Nickname list on the left"},
      {"UseWindowTags", "Window tags"},
      {"UseTimestamps", "Time stamps"},
      {"EditHeightAdj", "Input height adjustment"},
      {"LogOffMessage", "Quit message"},
      {"BanMethod", "Ban method"},
      {"ServerFont", "Server window font"},
      {"ChannelFont", "Channel window font"},
      {"MessageFont", "Query window font"},
      {"DccChatFont", "DCC chat font"},
  };
  for (const auto& [control, label] : kLabels)
    if (control == name) return label;
  return name;
}

// The same static array that the BanMethod row uses as its choices.
std::span<const std::string_view> BanMethodLabels() { return kBanMethods; }

// Returns false both for an unchecked box and for a row that is not a bool field.
bool OptionsDialogModel::GetCheck(const OptionsControl& c) const {
  const auto m = MemberOf<bool>(c);
  return m && record_.*m;
}

// Any bool row is accepted, since there is no range to check.
bool OptionsDialogModel::SetCheck(const OptionsControl& c, bool on) {
  const auto m = MemberOf<bool>(c);
  if (!m) return false;
  record_.*m = on;
  return true;
}

// Returns 0 for a row that is not an int field.
int OptionsDialogModel::GetNumber(const OptionsControl& c) const {
  const auto m = MemberOf<int>(c);
  return m ? record_.*m : 0;
}

// Bounds are inclusive and apply to number and choice rows alike: ScrollBufferSize accepts 128 but
// refuses 127, and BanMethod refuses 6. On refusal the record is left unchanged.
bool OptionsDialogModel::SetNumber(const OptionsControl& c, int value) {
  const auto m = MemberOf<int>(c);
  if (!m || value < c.min || value > c.max) return false;
  record_.*m = value;
  return true;
}

// Returns an empty string for a row that is not a string field.
std::string OptionsDialogModel::GetText(const OptionsControl& c) const {
  const auto m = MemberOf<std::string>(c);
  return m ? record_.*m : std::string();
}

bool OptionsDialogModel::SetText(const OptionsControl& c, std::string_view value) {
  const auto m = MemberOf<std::string>(c);
  // A line break would end the ini line it is stored on.
  if (!m || !IsTextKind(c.kind) || HasLineBreakOrNul(value)) return false;
  // Text over the row's max_len is cut by text::Limit rather than refused; npos leaves it whole.
  record_.*m = std::string(text::Limit(value, c.max_len));
  return true;
}

// Parses the stored text on every call, so the result reflects the latest SetText or SetFont.
FontSpec OptionsDialogModel::GetFont(const OptionsControl& c) const { return ParseFontText(GetText(c)); }

// A comma in the name would run into the size field of the font text, so such names are refused.
// The built text must then pass SetText's length and line-break checks.
bool OptionsDialogModel::SetFont(const OptionsControl& c, const FontSpec& font) {
  return c.kind == Kind::kFont && font.name.find(',') == std::string::npos && SetText(c, FontText(font));
}

// kProtect breaks out of the switch, and so would any value outside the enumeration; both reach
// protect_list.
std::vector<std::string>& OptionsDialogModel::MutableList(OptionsListPage page) {
  switch (page) {
    case OptionsListPage::kHighlight: return record_.highlight_list;
    case OptionsListPage::kNotify: return record_.notify_list;
    case OptionsListPage::kIgnore: return record_.ignore_list;
    case OptionsListPage::kAutoOp: return record_.auto_op_list;
    case OptionsListPage::kProtect: break;
  }
  return record_.protect_list;
}

const std::vector<std::string>& OptionsDialogModel::List(OptionsListPage page) const {
  // Shares MutableList's page mapping, and the const_cast only serves that lookup. The vector
  // returned is the model's own, so later edits show through it.
  return const_cast<OptionsDialogModel*>(this)->MutableList(page);
}

bool OptionsDialogModel::AddEntry(OptionsListPage page, std::string_view entry) {
  // Blanks are trimmed first, so an entry made only of blanks counts as empty and is refused.
  entry = TrimIniBlanks(entry);
  if (entry.empty() || HasLineBreakOrNul(entry)) return false;
  // There is no duplicate check: adding the same entry twice stores it twice.
  MutableList(page).emplace_back(entry);
  return true;
}

bool OptionsDialogModel::EditEntry(OptionsListPage page, std::size_t index, std::string_view entry) {
  auto& list = MutableList(page);
  entry = TrimIniBlanks(entry);
  // Both the index and the entry are checked before anything is written, so a refused edit leaves
  // the list as it was.
  if (index >= list.size() || entry.empty() || HasLineBreakOrNul(entry)) return false;
  list[index] = std::string(entry);
  return true;
}

bool OptionsDialogModel::DeleteEntry(OptionsListPage page, std::size_t index) {
  auto& list = MutableList(page);
  if (index >= list.size()) return false;
  // Entries after the deleted one move down by one index.
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool OptionsDialogModel::Accept(OptionsRecord& live, const std::filesystem::path& profile, LiveOptionsTarget* target,
                                std::string* error) const {
  // Copied before `live` is overwritten, so the change is computed against the settings that were
  // in force.
  const OptionsRecord before = live;
  // Assigned before writing, so the new settings hold even when WriteOptions fails.
  live = record_;
  const bool written = WriteOptions(profile, live, error);
  // Runs whether or not the write succeeded. Accept is const, so the model keeps its record and
  // can be accepted again.
  if (target) ApplyOptionsChange(before, live, *target);
  return written;
}

}  // namespace torva::config
