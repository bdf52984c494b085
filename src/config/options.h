#pragma once
// The per-connection options, kept in the connection's profile (sections "General",
// "OPS", "DCC", "CTCP", "Advanced", "Fonts", "Sound" and one section per list).
// Booleans are stored as "1"/"0". Missing keys, unreadable numbers and numbers outside a
// field's range take the field's default; directories read as empty become the data
// directory.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"

namespace torva::config {

inline constexpr std::string_view kDefaultFont = "system,9,0000";

struct OptionsRecord {
  // "General"
  int private_notice_dest = 0;  // 0 server window, 1 query window, 2 current window
  int private_msg_dest = 1;     // 0 messages window, 1 query per sender, 2 current window
  bool auto_min_new_msgs = false;
  bool use_dedicated_msg_wins = true;
  bool no_msg_interrupts = false;
  int connect_timeout = 30;  // seconds
  bool auto_reconnect = false;
  bool beep_on_notices = false;
  int scroll_buffer_size = 128;  // lines; never below 128
  // "OPS"
  std::string default_kick_msg;  // at most 80 bytes
  bool use_op_control_panel = false;
  int ban_method = 0;  // mask type 0..5
  bool confirm_kicks = false;
  bool prompt_for_kick_msg = false;
  bool deop_on_ban = false;
  // "DCC"
  bool auto_accept_dcc_files = false;
  bool auto_accept_dcc_chat = false;
  bool auto_min_dcc = false;
  bool auto_hide_dcc = false;
  bool auto_close_dcc = false;
  bool use_dcc_drag_n_drop = false;
  bool log_dcc_chats = false;
  bool use_lfn_support = false;
  bool fill_spaces = true;
  std::string default_dcc_get_path;  // directories: empty means the data directory
  std::string default_dcc_send_path;
  std::string default_bio_get_path;
  int dcc_buffer_size = 1024;  // bytes
  int dcc_chat_time_out = 30;  // seconds
  int dcc_file_time_out = 30;  // seconds
  // "CTCP"
  std::string ctcp_finger;     // at most 80 bytes
  std::string ctcp_user_info;  // at most 80 bytes
  // "Advanced"
  bool enable_flood_control = false;
  int flood_delay_rate = 500;  // milliseconds
  int flood_limit = 4;         // lines
  bool enable_ctcp_control = false;
  int ctcp_flood_rate = 2000;  // milliseconds
  // "Fonts": font texts (see FontSpec), at most 128 bytes
  std::string server_font{kDefaultFont};
  std::string channel_font{kDefaultFont};
  std::string message_font{kDefaultFont};
  std::string dcc_chat_font{kDefaultFont};
  // "Sound"
  std::string sound_path;
  bool enable_sounds = false;
  bool no_sound_overlap = false;
  bool snd_file_not_found = true;
  bool snd_show_blanks = false;
  // Lists and their switches, each in its own section
  std::vector<std::string> highlight_list;  // "highlight", prefix "hl"
  bool hilite_own_msg = false;
  bool hilite_beep = false;
  std::vector<std::string> notify_list;  // "notify", prefix "no"
  bool enable_notify = false;
  bool notify_to_active_win = false;
  std::vector<std::string> ignore_list;  // "ignore", prefix "ig"
  bool ignore_enabled = false;
  std::vector<std::string> auto_op_list;  // "AutoOp", prefix "op"
  bool enable_auto_op = false;
  std::vector<std::string> protect_list;  // "Protect", prefix "pr"
  bool enable_protect = false;
  bool enable_ban_protect = false;
  // Logging and display switches ("General", KeepDccLog in "DCC")
  bool log_channels = false;
  bool log_priv_msg = false;
  bool log_server_msg = false;
  bool keep_dcc_log = false;
  std::string log_directory;
  bool enhanced_events = false;
  bool hide_server_ping_pong = false;
  bool auto_join = false;
  bool auto_rejoin = false;
  bool hide_own_nick = false;
  bool auto_tile = false;
  bool beep_on_inactive = false;
  bool auto_whois_on_msg = false;
  bool show_member_count = true;
  bool auto_wrap = false;
  bool hide_joins_parts = false;
  bool multi_line_editors = false;
  bool wide_nick_list = false;
  bool left_nick_list = false;
  bool use_window_tags = false;
  bool use_timestamps = false;
  int edit_height_adj = 2;
  std::string log_off_message;

  bool operator==(const OptionsRecord&) const = default;
};

// The profile used when none is named: "torva.ini" in the data directory.
std::filesystem::path DefaultProfilePath(const platform::DataDir& data_dir);
// A profile name from settings or a command; empty names the default profile.
std::filesystem::path ProfilePath(std::string_view name, const platform::DataDir& data_dir);

// Fills `record` from the profile (a missing file gives every default).
void ReadOptions(const std::filesystem::path& profile, OptionsRecord& record, const platform::DataDir& data_dir);
// Writes every key with one atomic rewrite; false with `error` when it fails.
bool WriteOptions(const std::filesystem::path& profile, const OptionsRecord& record, std::string* error = nullptr);

// Font text: name "," size "," and four flag characters (bold, italic, underline,
// strike-out; "1" is on, anything else off).
struct FontSpec {
  std::string name = "system";
  int size = 9;
  bool bold = false, italic = false, underline = false, strike_out = false;
  bool operator==(const FontSpec&) const = default;
};
FontSpec ParseFontText(std::string_view text);
std::string FontText(const FontSpec& font);

}  // namespace torva::config
