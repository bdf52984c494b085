/*
 * Maps every OptionsRecord member to a profile section and key through one table, kFields, built
 * from pointers to members. ReadOptions and WriteOptions both walk that table in order, and
 * std::visit on each entry's variant picks the matching IniDocument call. Reading uses one
 * snapshot and falls back to a default-constructed record's values for missing or out-of-range
 * numbers. Writing runs inside a single IniFile::Update, so the profile is rewritten at most once
 * and one refused value leaves the file unchanged. The font helpers convert between FontSpec and
 * its "name,size,flags" text.
 */
#include "config/options.h"

#include <charconv>
#include <climits>
#include <variant>

#include "config/ini_file.h"
#include "text/byte_string.h"

namespace torva::config {
namespace {

using R = OptionsRecord;

// The range is inclusive and is applied only when reading; the defaults span all of int, so such
// fields are never rejected.
struct IntField {
  int R::*member;
  int min = INT_MIN, max = INT_MAX;
};
struct BoolField {
  bool R::*member;
};
// max_len cuts the text on reading only. An empty value of an is_directory field is replaced by
// the data directory's setting text.
struct TextField {
  std::string R::*member;
  std::size_t max_len = std::string::npos;
  bool is_directory = false;
};
// The prefix names the item keys and, through CountKey, the count key: "hl" gives "hlCount" and
// "hl1", "hl2", ...
struct ListField {
  std::vector<std::string> R::*member;
  const char* prefix;
};

// One row of the table; `kind` decides which read and write calls are used and what checks follow.
struct Field {
  const char* section;
  const char* key;  // lists: unused (the prefix names the keys)
  std::variant<IntField, BoolField, TextField, ListField> kind;
};

// Byte limits, not character limits: the text is never transcoded.
constexpr std::size_t kShortText = 80;
constexpr std::size_t kFontText = 128;

// Directory fields have no length limit.
TextField Dir(std::string R::*m) { return TextField{m, std::string::npos, true}; }

// Every field in the order of the record. Ranges turn values that would break the
// connection (a zero time-out, a ban mask type that does not exist) into the default.
const Field kFields[] = {
    {"General", "PrivNoticeDest", IntField{&R::private_notice_dest, 0, 2}},
    {"General", "PrivMsgDest", IntField{&R::private_msg_dest, 0, 2}},
    {"General", "AutoMinNewMsgs", BoolField{&R::auto_min_new_msgs}},
    {"General", "DedicatedMsgWins", BoolField{&R::use_dedicated_msg_wins}},
    {"General", "NoMsgInterrupts", BoolField{&R::no_msg_interrupts}},
    {"General", "ConnectTimeout", IntField{&R::connect_timeout, 1}},
    {"General", "Reconnect", BoolField{&R::auto_reconnect}},
    {"General", "BeepNotice", BoolField{&R::beep_on_notices}},
    {"General", "ScrollBufSz", IntField{&R::scroll_buffer_size}},
    {"OPS", "DefaultKickMsg", TextField{&R::default_kick_msg, kShortText}},
    {"OPS", "UseOpPanel", BoolField{&R::use_op_control_panel}},
    {"OPS", "BanMethod", IntField{&R::ban_method, 0, 5}},
    {"OPS", "KickConfirm", BoolField{&R::confirm_kicks}},
    {"OPS", "KickPrompt", BoolField{&R::prompt_for_kick_msg}},
    {"OPS", "DeopOnBan", BoolField{&R::deop_on_ban}},
    {"DCC", "AutoAcceptDcc", BoolField{&R::auto_accept_dcc_files}},
    {"DCC", "AutoAcceptDccChat", BoolField{&R::auto_accept_dcc_chat}},
    {"DCC", "AutoMinDccWin", BoolField{&R::auto_min_dcc}},
    {"DCC", "AutoHideDccWin", BoolField{&R::auto_hide_dcc}},
    {"DCC", "AutoCloseDccWin", BoolField{&R::auto_close_dcc}},
    {"DCC", "UseDCCDragnDrop", BoolField{&R::use_dcc_drag_n_drop}},
    {"DCC", "LogDCCChats", BoolField{&R::log_dcc_chats}},
    {"DCC", "UseLFN", BoolField{&R::use_lfn_support}},
    {"DCC", "FillSpaces", BoolField{&R::fill_spaces}},
    {"DCC", "DCCGetPath", Dir(&R::default_dcc_get_path)},
    {"DCC", "DCCSendPath", Dir(&R::default_dcc_send_path)},
    {"DCC", "BioGetPath", Dir(&R::default_bio_get_path)},
    // A block is held in memory whole: keep it to a sane size.
    {"DCC", "DCCBufSize", IntField{&R::dcc_buffer_size, 1, 1 << 20}},
    {"DCC", "DCCChatTimeout", IntField{&R::dcc_chat_time_out, 1}},
    {"DCC", "DCCFileTimeout", IntField{&R::dcc_file_time_out, 1}},
    {"CTCP", "CTCPFinger", TextField{&R::ctcp_finger, kShortText}},
    {"CTCP", "CTCPUserInfo", TextField{&R::ctcp_user_info, kShortText}},
    {"Advanced", "FloodControl", BoolField{&R::enable_flood_control}},
    {"Advanced", "FloodDelay", IntField{&R::flood_delay_rate, 0}},
    {"Advanced", "FloodLimit", IntField{&R::flood_limit, 1}},
    {"Advanced", "CTCPControl", BoolField{&R::enable_ctcp_control}},
    {"Advanced", "CTCPFloodRate", IntField{&R::ctcp_flood_rate, 0}},
    {"Fonts", "ServerFont", TextField{&R::server_font, kFontText}},
    {"Fonts", "ChannelFont", TextField{&R::channel_font, kFontText}},
    {"Fonts", "MessageFont", TextField{&R::message_font, kFontText}},
    {"Fonts", "DccChatFont", TextField{&R::dcc_chat_font, kFontText}},
    {"Sound", "SoundPath", Dir(&R::sound_path)},
    {"Sound", "Enabled", BoolField{&R::enable_sounds}},
    {"Sound", "NoSoundOverlap", BoolField{&R::no_sound_overlap}},
    {"Sound", "SndFilenotfound", BoolField{&R::snd_file_not_found}},
    {"Sound", "SndShowBlanks", BoolField{&R::snd_show_blanks}},
    {"highlight", "", ListField{&R::highlight_list, "hl"}},
    {"highlight", "hlEnabled", BoolField{&R::hilite_own_msg}},
    {"highlight", "hlbeep", BoolField{&R::hilite_beep}},
    {"notify", "", ListField{&R::notify_list, "no"}},
    {"notify", "noEnabled", BoolField{&R::enable_notify}},
    {"notify", "NotifyRedir", BoolField{&R::notify_to_active_win}},
    {"ignore", "", ListField{&R::ignore_list, "ig"}},
    {"ignore", "igEnabled", BoolField{&R::ignore_enabled}},
    {"AutoOp", "", ListField{&R::auto_op_list, "op"}},
    {"AutoOp", "opEnabled", BoolField{&R::enable_auto_op}},
    {"Protect", "", ListField{&R::protect_list, "pr"}},
    {"Protect", "prEnabled", BoolField{&R::enable_protect}},
    {"Protect", "UseBanProtect", BoolField{&R::enable_ban_protect}},
    {"General", "LogChannels", BoolField{&R::log_channels}},
    {"General", "LogPrivMsg", BoolField{&R::log_priv_msg}},
    {"General", "LogServerMsg", BoolField{&R::log_server_msg}},
    {"DCC", "LogDCCTrans", BoolField{&R::keep_dcc_log}},
    {"General", "LogDir", Dir(&R::log_directory)},
    {"General", "EnhEvents", BoolField{&R::enhanced_events}},
    {"General", "HidePingPong", BoolField{&R::hide_server_ping_pong}},
    {"General", "AutoJoin", BoolField{&R::auto_join}},
    {"General", "AutoReJoin", BoolField{&R::auto_rejoin}},
    {"General", "HideOwnNick", BoolField{&R::hide_own_nick}},
    {"General", "AutoTile", BoolField{&R::auto_tile}},
    {"General", "BeepOnInactive", BoolField{&R::beep_on_inactive}},
    {"General", "AutoWhoisOnMsg", BoolField{&R::auto_whois_on_msg}},
    {"General", "ShowMemberCount", BoolField{&R::show_member_count}},
    {"General", "AutoWrap", BoolField{&R::auto_wrap}},
    {"General", "HideJoinParts", BoolField{&R::hide_joins_parts}},
    {"General", "MultiLine", BoolField{&R::multi_line_editors}},
    {"General", "WideNickList", BoolField{&R::wide_nick_list}},
    {"General", "LeftNickList", BoolField{&R::left_nick_list}},
    {"General", "WindowTags", BoolField{&R::use_window_tags}},
    {"General", "Usetimestamps", BoolField{&R::use_timestamps}},
    {"General", "EditHeightAdj", IntField{&R::edit_height_adj}},
    {"General", "LogOffMsg", TextField{&R::log_off_message}},
};

// Applied after the table pass as a clamp. A stored 50 becomes 128, whereas an IntField range
// would turn it into the default.
constexpr int kMinScrollBuffer = 128;

// "no" gives "noCount".
std::string CountKey(const char* prefix) { return std::string(prefix) + "Count"; }

// Merges the four lambdas into one visitor whose overloaded call operators std::visit picks by
// alternative.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Lets Overload{...} take its lambda types from the arguments, since lambda types cannot be named.
template <typename... F>
Overload(F...) -> Overload<F...>;

}  // namespace

std::filesystem::path DefaultProfilePath(const platform::DataDir& data_dir) { return data_dir.Resolve("torva.ini"); }

// An empty name selects the default profile; any other name is resolved against the data directory
// as given.
std::filesystem::path ProfilePath(std::string_view name, const platform::DataDir& data_dir) {
  return name.empty() ? DefaultProfilePath(data_dir) : data_dir.Resolve(name);
}

void ReadOptions(const std::filesystem::path& profile, OptionsRecord& record, const platform::DataDir& data_dir) {
  // Built once; each field's default is read from its member here.
  static const OptionsRecord kDefaults;
  // One snapshot for all fields, so a change on disk in the middle of the pass cannot mix two
  // versions of the file.
  const auto doc = IniFile::Open(profile)->Snapshot();
  for (const Field& f : kFields) {
    std::visit(
        Overload{
            [&](const IntField& i) {
              const int def = kDefaults.*i.member;
              const int v = doc->ReadInteger(f.section, f.key, def);
              // ReadInteger already returns `def` for missing or unreadable text; this also
              // replaces a readable value outside the range, e.g. BanMethod 7 with range 0..5.
              record.*i.member = (v < i.min || v > i.max) ? def : v;
            },
            [&](const BoolField& b) { record.*b.member = doc->ReadBool(f.section, f.key, kDefaults.*b.member); },
            [&](const TextField& t) {
              // The default text is used when the key is missing; whatever results is then cut to
              // max_len bytes.
              std::string v = doc->ReadString(f.section, f.key, kDefaults.*t.member);
              if (v.size() > t.max_len) v.resize(t.max_len);
              // A present but empty value counts too, not only a missing key.
              if (t.is_directory && v.empty()) v = data_dir.AsSetting();
              record.*t.member = std::move(v);
            },
            [&](const ListField& l) { record.*l.member = doc->ReadList(f.section, CountKey(l.prefix), l.prefix); },
        },
        f.kind);
  }
  // Covers the stored value and a default alike.
  if (record.scroll_buffer_size < kMinScrollBuffer) record.scroll_buffer_size = kMinScrollBuffer;
}

// Writes every field, values as they are, with no range checks or length cuts. Lists are
// renumbered by WriteList. Keys of the profile that are not in the table stay untouched.
bool WriteOptions(const std::filesystem::path& profile, const OptionsRecord& record, std::string* error) {
  auto ini = IniFile::Open(profile);
  const bool ok = ini->Update([&](IniDocument& doc) {
    for (const Field& f : kFields) {
      std::visit(
          Overload{
              [&](const IntField& i) { doc.WriteInteger(f.section, f.key, record.*i.member); },
              [&](const BoolField& b) { doc.WriteBool(f.section, f.key, record.*b.member, BoolStyle::kOneZero); },
              [&](const TextField& t) { doc.WriteString(f.section, f.key, record.*t.member); },
              [&](const ListField& l) { doc.WriteList(f.section, CountKey(l.prefix), l.prefix, record.*l.member); },
          },
          f.kind);
    }
    return true;  // a refused value shows in doc.error() and abandons the whole write
  });
  // `error` is set only on failure and is taken from the handle, which holds the load, refusal or
  // write reason.
  if (!ok && error) *error = ini->last_error();
  return ok;
}

// ---- font text -----------------------------------------------------------------------

FontSpec ParseFontText(std::string_view text) {
  // "Courier,10,1010" gives name Courier, size 10, bold and underline. A missing part keeps the
  // FontSpec default, and the name runs up to the first comma, or is the whole text when there is
  // none.
  FontSpec f;
  const std::size_t c1 = text.find(',');
  f.name = std::string(text.substr(0, c1));
  if (c1 == text.npos) return f;
  const std::string_view rest = text.substr(c1 + 1);
  const std::size_t c2 = rest.find(',');
  const std::string_view size = rest.substr(0, c2);
  int n = 0;
  // The size must be the whole field and positive: "10pt", "0" or "-3" leave the default size.
  const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
  if (ec == std::errc() && end == size.data() + size.size() && n > 0) f.size = n;
  if (c2 == rest.npos) return f;
  const std::string_view flags = rest.substr(c2 + 1);
  // Flags are read by position; a missing character or anything other than '1' is false, and
  // characters after the fourth are ignored.
  const auto on = [&](std::size_t i) { return i < flags.size() && flags[i] == '1'; };
  f.bold = on(0);
  f.italic = on(1);
  f.underline = on(2);
  f.strike_out = on(3);
  return f;
}

// The inverse of ParseFontText: the flags are always written as four digits in the order bold,
// italic, underline, strike-out, e.g. bold only gives "1000".
std::string FontText(const FontSpec& font) {
  std::string s = font.name + "," + text::IntToStr(font.size) + ",";
  for (const bool b : {font.bold, font.italic, font.underline, font.strike_out}) s += b ? '1' : '0';
  return s;
}

}  // namespace torva::config
