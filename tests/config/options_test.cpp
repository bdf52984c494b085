/*
 * Tests ReadOptions and WriteOptions, which map an OptionsRecord to and from a profile INI file,
 * against a table of every stored key that is kept apart from the code's own mapping. Each row
 * gives a key's default text and a change together with the text it must store. The main test
 * writes a default record, then each field changed alone, and reads both back. Further tests cover
 * numbers outside their range falling back to defaults, text length limits, empty directory keys
 * taking the data directory, refusal of values that cannot be stored, profile path lookup, and the
 * face,size,flags font text.
 */
#include "config/options.h"

#include <gtest/gtest.h>

#include <functional>

#include "config/ini_file.h"
#include "support/temp_dir.h"
#include "text/cp874.h"

namespace torva::config {
namespace {

using namespace torva::text::literals;
using torva::testing::TempDir;
using R = OptionsRecord;

// Every stored key, written out independently of the code's own table: section, key, the
// text a default record stores, and a change with the text it must store.
struct Row {
  const char* section;
  const char* key;
  std::string default_text;
  // Applied to a copy of the default record; it must make the record differ, or the round-trip
  // test stops at its ASSERT_NE.
  std::function<void(R&)> change;
  std::string changed_text;
};

template <class T>
std::function<void(R&)> Set(T R::*m, T v) {
  // The member pointer and value are captured by copy, so the returned function stays valid after
  // Set returns.
  return [m, v](R& r) { r.*m = v; };
}
std::function<void(R&)> Flip(bool R::*m) {
  return [m](R& r) { r.*m = !(r.*m); };
}

const std::string kDirText = "<data dir>";  // stands for the data directory

std::vector<Row> Rows() {
  // Text from the _cp874 literal shows that such bytes are stored and read back unchanged in a
  // text field and a list entry.
  const std::string thai("ข้อความ"_cp874);
  // List rows store the entry count as their changed text, e.g. three AutoOp entries give
  // opCount=3. EditHeightAdj shows that a negative number is stored with its sign. The row count
  // must equal the number of keys a default record writes.
  return {
      {"General", "PrivNoticeDest", "0", Set(&R::private_notice_dest, 2), "2"},
      {"General", "PrivMsgDest", "1", Set(&R::private_msg_dest, 0), "0"},
      {"General", "AutoMinNewMsgs", "0", Flip(&R::auto_min_new_msgs), "1"},
      {"General", "DedicatedMsgWins", "1", Flip(&R::use_dedicated_msg_wins), "0"},
      {"General", "NoMsgInterrupts", "0", Flip(&R::no_msg_interrupts), "1"},
      {"General", "ConnectTimeout", "30", Set(&R::connect_timeout, 45), "45"},
      {"General", "Reconnect", "0", Flip(&R::auto_reconnect), "1"},
      {"General", "BeepNotice", "0", Flip(&R::beep_on_notices), "1"},
      {"General", "ScrollBufSz", "128", Set(&R::scroll_buffer_size, 500), "500"},
      {"OPS", "DefaultKickMsg", "", Set(&R::default_kick_msg, thai), thai},
      {"OPS", "UseOpPanel", "0", Flip(&R::use_op_control_panel), "1"},
      {"OPS", "BanMethod", "0", Set(&R::ban_method, 5), "5"},
      {"OPS", "KickConfirm", "0", Flip(&R::confirm_kicks), "1"},
      {"OPS", "KickPrompt", "0", Flip(&R::prompt_for_kick_msg), "1"},
      {"OPS", "DeopOnBan", "0", Flip(&R::deop_on_ban), "1"},
      {"DCC", "AutoAcceptDcc", "0", Flip(&R::auto_accept_dcc_files), "1"},
      {"DCC", "AutoAcceptDccChat", "0", Flip(&R::auto_accept_dcc_chat), "1"},
      {"DCC", "AutoMinDccWin", "0", Flip(&R::auto_min_dcc), "1"},
      {"DCC", "AutoHideDccWin", "0", Flip(&R::auto_hide_dcc), "1"},
      {"DCC", "AutoCloseDccWin", "0", Flip(&R::auto_close_dcc), "1"},
      {"DCC", "UseDCCDragnDrop", "0", Flip(&R::use_dcc_drag_n_drop), "1"},
      {"DCC", "LogDCCChats", "0", Flip(&R::log_dcc_chats), "1"},
      {"DCC", "UseLFN", "0", Flip(&R::use_lfn_support), "1"},
      {"DCC", "FillSpaces", "1", Flip(&R::fill_spaces), "0"},
      {"DCC", "DCCGetPath", kDirText, Set(&R::default_dcc_get_path, std::string("/srv/get/")), "/srv/get/"},
      {"DCC", "DCCSendPath", kDirText, Set(&R::default_dcc_send_path, std::string("/srv/send/")), "/srv/send/"},
      {"DCC", "BioGetPath", kDirText, Set(&R::default_bio_get_path, std::string("/srv/bio/")), "/srv/bio/"},
      {"DCC", "DCCBufSize", "1024", Set(&R::dcc_buffer_size, 4096), "4096"},
      {"DCC", "DCCChatTimeout", "30", Set(&R::dcc_chat_time_out, 60), "60"},
      {"DCC", "DCCFileTimeout", "30", Set(&R::dcc_file_time_out, 90), "90"},
      {"CTCP", "CTCPFinger", "", Set(&R::ctcp_finger, std::string("finger me")), "finger me"},
      {"CTCP", "CTCPUserInfo", "", Set(&R::ctcp_user_info, std::string(" padded ")), " padded "},
      {"Advanced", "FloodControl", "0", Flip(&R::enable_flood_control), "1"},
      {"Advanced", "FloodDelay", "500", Set(&R::flood_delay_rate, 750), "750"},
      {"Advanced", "FloodLimit", "4", Set(&R::flood_limit, 9), "9"},
      {"Advanced", "CTCPControl", "0", Flip(&R::enable_ctcp_control), "1"},
      {"Advanced", "CTCPFloodRate", "2000", Set(&R::ctcp_flood_rate, 3000), "3000"},
      {"Fonts", "ServerFont", "system,9,0000", Set(&R::server_font, std::string("Tahoma,10,1000")), "Tahoma,10,1000"},
      {"Fonts", "ChannelFont", "system,9,0000", Set(&R::channel_font, std::string("Tahoma,11,0100")), "Tahoma,11,0100"},
      {"Fonts", "MessageFont", "system,9,0000", Set(&R::message_font, std::string("Tahoma,12,0010")), "Tahoma,12,0010"},
      {"Fonts", "DccChatFont", "system,9,0000", Set(&R::dcc_chat_font, std::string("Tahoma,13,0001")),
       "Tahoma,13,0001"},
      {"Sound", "SoundPath", kDirText, Set(&R::sound_path, std::string("/srv/snd/")), "/srv/snd/"},
      {"Sound", "Enabled", "0", Flip(&R::enable_sounds), "1"},
      {"Sound", "NoSoundOverlap", "0", Flip(&R::no_sound_overlap), "1"},
      {"Sound", "SndFilenotfound", "1", Flip(&R::snd_file_not_found), "0"},
      {"Sound", "SndShowBlanks", "0", Flip(&R::snd_show_blanks), "1"},
      {"highlight", "hlCount", "0", Set(&R::highlight_list, {std::string("word"), thai}), "2"},
      {"highlight", "hlEnabled", "0", Flip(&R::hilite_own_msg), "1"},
      {"highlight", "hlbeep", "0", Flip(&R::hilite_beep), "1"},
      {"notify", "noCount", "0", Set(&R::notify_list, {std::string("friend")}), "1"},
      {"notify", "noEnabled", "0", Flip(&R::enable_notify), "1"},
      {"notify", "NotifyRedir", "0", Flip(&R::notify_to_active_win), "1"},
      {"ignore", "igCount", "0", Set(&R::ignore_list, {std::string("*!*@spam.example")}), "1"},
      {"ignore", "igEnabled", "0", Flip(&R::ignore_enabled), "1"},
      {"AutoOp", "opCount", "0", Set(&R::auto_op_list, {std::string("a"), std::string("b"), std::string("c")}), "3"},
      {"AutoOp", "opEnabled", "0", Flip(&R::enable_auto_op), "1"},
      {"Protect", "prCount", "0", Set(&R::protect_list, {std::string("p")}), "1"},
      {"Protect", "prEnabled", "0", Flip(&R::enable_protect), "1"},
      {"Protect", "UseBanProtect", "0", Flip(&R::enable_ban_protect), "1"},
      {"General", "LogChannels", "0", Flip(&R::log_channels), "1"},
      {"General", "LogPrivMsg", "0", Flip(&R::log_priv_msg), "1"},
      {"General", "LogServerMsg", "0", Flip(&R::log_server_msg), "1"},
      {"DCC", "LogDCCTrans", "0", Flip(&R::keep_dcc_log), "1"},
      {"General", "LogDir", kDirText, Set(&R::log_directory, std::string("/srv/logs/")), "/srv/logs/"},
      {"General", "EnhEvents", "0", Flip(&R::enhanced_events), "1"},
      {"General", "HidePingPong", "0", Flip(&R::hide_server_ping_pong), "1"},
      {"General", "AutoJoin", "0", Flip(&R::auto_join), "1"},
      {"General", "AutoReJoin", "0", Flip(&R::auto_rejoin), "1"},
      {"General", "HideOwnNick", "0", Flip(&R::hide_own_nick), "1"},
      {"General", "AutoTile", "0", Flip(&R::auto_tile), "1"},
      {"General", "BeepOnInactive", "0", Flip(&R::beep_on_inactive), "1"},
      {"General", "AutoWhoisOnMsg", "0", Flip(&R::auto_whois_on_msg), "1"},
      {"General", "ShowMemberCount", "1", Flip(&R::show_member_count), "0"},
      {"General", "AutoWrap", "0", Flip(&R::auto_wrap), "1"},
      {"General", "HideJoinParts", "0", Flip(&R::hide_joins_parts), "1"},
      {"General", "MultiLine", "0", Flip(&R::multi_line_editors), "1"},
      {"General", "WideNickList", "0", Flip(&R::wide_nick_list), "1"},
      {"General", "LeftNickList", "0", Flip(&R::left_nick_list), "1"},
      {"General", "WindowTags", "0", Flip(&R::use_window_tags), "1"},
      {"General", "Usetimestamps", "0", Flip(&R::use_timestamps), "1"},
      {"General", "EditHeightAdj", "2", Set(&R::edit_height_adj, -3), "-3"},
      {"General", "LogOffMsg", "", Set(&R::log_off_message, std::string("bye; see you")), "bye; see you"},
  };
}

class OptionsTest : public ::testing::Test {
 protected:
  TempDir tmp;
  platform::DataDir data{tmp.path()};

  // Reads the raw bytes and parses them apart from any IniFile cache. It returns "<missing>" so
  // that an absent key differs from an empty value.
  std::string Raw(const std::filesystem::path& file, const char* section, const char* key) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(file, bytes, nullptr));
    const auto v = IniDocument::Parse(bytes).Find(section, key);
    return v ? *v : "<missing>";
  }
};

TEST_F(OptionsTest, MissingProfileGivesDefaults) {
  R read;
  // A non-default value set beforehand must be reset, so ReadOptions assigns every field rather
  // than only those found in the file.
  read.ban_method = 3;
  ReadOptions(tmp.path() / "none.ini", read, data);
  R want;
  // The five directory fields default to the data directory in its setting form rather than to an
  // empty text.
  for (std::string* dir : {&want.default_dcc_get_path, &want.default_dcc_send_path, &want.default_bio_get_path,
                           &want.sound_path, &want.log_directory})
    *dir = data.AsSetting();
  EXPECT_EQ(read, want);
  // Reading a missing profile must not create it.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "none.ini"));
}

TEST_F(OptionsTest, EveryFieldWritesItsKeyAndReadsBack) {
  const std::vector<Row> rows = Rows();
  R defaults;
  ReadOptions(tmp.path() / "none.ini", defaults, data);

  // A default record stores the default texts, and only these keys.
  const auto base = tmp.path() / "defaults.ini";
  ASSERT_TRUE(WriteOptions(base, defaults));
  std::size_t keys = 0;
  // Keys are counted across all sections, so a stray extra key or a missing one breaks the
  // equality with the row count.
  for (const std::string& s : IniFile::Open(base)->Sections()) keys += IniFile::Open(base)->Keys(s).size();
  EXPECT_EQ(keys, rows.size());
  for (const Row& row : rows) {
    // Directory rows are compared with the data directory's setting text, since that is what a
    // default record stores there.
    const std::string want = row.default_text == kDirText ? data.AsSetting() : row.default_text;
    EXPECT_EQ(Raw(base, row.section, row.key), want) << row.section << "/" << row.key;
  }

  // Each field changed alone lands under its own key and comes back unchanged.
  int n = 0;
  for (const Row& row : rows) {
    // Each row gets its own file p1.ini, p2.ini and so on, so one row's keys cannot leak into the
    // check of another.
    const auto file = tmp.path() / ("p" + std::to_string(++n) + ".ini");
    R changed = defaults;
    row.change(changed);
    // Guards against a change that happens to equal the default, which would prove nothing about
    // the key.
    ASSERT_NE(changed, defaults) << row.key;
    std::string error;
    ASSERT_TRUE(WriteOptions(file, changed, &error)) << error;
    EXPECT_EQ(Raw(file, row.section, row.key), row.changed_text) << row.section << "/" << row.key;
    R back;
    ReadOptions(file, back, data);
    EXPECT_EQ(back, changed) << row.section << "/" << row.key;
  }
}

TEST_F(OptionsTest, ListsAreStoredWithoutGaps) {
  R r;
  // The empty middle entry is dropped when writing, so "three" moves up to hl2 and the count is 2.
  r.highlight_list = {"one", "", "three"};
  const auto file = tmp.path() / "lists.ini";
  ASSERT_TRUE(WriteOptions(file, r));
  EXPECT_EQ(Raw(file, "highlight", "hlCount"), "2");
  EXPECT_EQ(Raw(file, "highlight", "hl2"), "three");
  EXPECT_EQ(Raw(file, "highlight", "hl3"), "<missing>");
}

struct StoredCase {
  const char* section;
  const char* key;
  const char* stored;
  std::function<int(const R&)> field;
  int want;
};

TEST_F(OptionsTest, UnreadableAndOutOfRangeNumbersTakeTheDefault) {
  const auto f = [](int R::*m) { return [m](const R& r) { return r.*m; }; };
  // Out-of-range values take the field's default. BanMethod keeps 4 but rejects 6 and -1,
  // PrivNoticeDest rejects 3, and FloodLimit and ConnectTimeout reject 0. DCCBufSize rejects both
  // 0 and INT_MAX, ScrollBufSz rejects 50 but keeps 500, and 1e3 is not read as an integer.
  // CTCPFloodRate reads 0 as 0, so zero is within its range.
  const StoredCase cases[] = {
      {"OPS", "BanMethod", "6", f(&R::ban_method), 0},
      {"OPS", "BanMethod", "-1", f(&R::ban_method), 0},
      {"OPS", "BanMethod", "4", f(&R::ban_method), 4},
      {"General", "PrivNoticeDest", "3", f(&R::private_notice_dest), 0},
      {"General", "PrivMsgDest", "x", f(&R::private_msg_dest), 1},
      {"Advanced", "FloodLimit", "0", f(&R::flood_limit), 4},
      {"Advanced", "FloodDelay", "-5", f(&R::flood_delay_rate), 500},
      {"Advanced", "CTCPFloodRate", "0", f(&R::ctcp_flood_rate), 0},
      {"General", "ConnectTimeout", "0", f(&R::connect_timeout), 30},
      {"DCC", "DCCBufSize", "0", f(&R::dcc_buffer_size), 1024},
      {"DCC", "DCCBufSize", "2147483647", f(&R::dcc_buffer_size), 1024},
      {"DCC", "DCCChatTimeout", "-1", f(&R::dcc_chat_time_out), 30},
      {"DCC", "DCCFileTimeout", "1e3", f(&R::dcc_file_time_out), 30},
      {"General", "ScrollBufSz", "50", f(&R::scroll_buffer_size), 128},
      {"General", "ScrollBufSz", "500", f(&R::scroll_buffer_size), 500},
      {"General", "ScrollBufSz", "junk", f(&R::scroll_buffer_size), 128},
  };
  for (const StoredCase& c : cases) {
    // Each case replaces the whole of p.ini, so only the key under test is present when the record
    // is read.
    tmp.Write("p.ini", std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
    R r;
    ReadOptions(tmp.path() / "p.ini", r, data);
    // The message shows the key and stored text of the failing case.
    EXPECT_EQ(c.field(r), c.want) << c.key << "=" << c.stored;
  }
}

TEST_F(OptionsTest, TextsAreCutAndEmptyDirectoriesBecomeTheDataDirectory) {
  // Builds one profile holding three overlong texts, an empty LogDir and a set SoundPath.
  tmp.Write("p.ini", "[OPS]\r\nDefaultKickMsg=" + std::string(100, 'k') + "\r\n[Fonts]\r\nServerFont=" +
                         std::string(200, 'f') + "\r\n[General]\r\nLogDir=\r\nLogOffMsg=" + std::string(300, 'q') +
                         "\r\n[Sound]\r\nSoundPath=/snd/\r\n");
  R r;
  ReadOptions(tmp.path() / "p.ini", r, data);
  // DefaultKickMsg is cut to 80 characters and ServerFont to 128. LogOffMsg keeps all 300, and the
  // empty LogDir becomes the data directory while a set SoundPath is kept.
  EXPECT_EQ(r.default_kick_msg, std::string(80, 'k'));
  EXPECT_EQ(r.server_font, std::string(128, 'f'));
  EXPECT_EQ(r.log_off_message, std::string(300, 'q'));
  EXPECT_EQ(r.log_directory, data.AsSetting());
  EXPECT_EQ(r.sound_path, "/snd/");
}

TEST_F(OptionsTest, RefusedValueWritesNothing) {
  R r;
  r.log_off_message = "two\r\nlines";
  std::string error;
  EXPECT_FALSE(WriteOptions(tmp.path() / "p.ini", r, &error));
  EXPECT_FALSE(error.empty());
  // The two-line value is refused before anything is written, so no file appears and the error
  // text is set.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "p.ini"));
}

TEST_F(OptionsTest, ProfileNames) {
  // An empty name gives torva.ini inside the data directory.
  EXPECT_EQ(ProfilePath("", data), tmp.path() / "torva.ini");
  tmp.Write("Mine.INI", "");
  // A differently cased name finds the existing file and returns its stored spelling.
  EXPECT_EQ(ProfilePath("mine.ini", data), tmp.path() / "Mine.INI");
}

TEST(FontTextTest, ParsesAndFormats) {
  // The default text parses to a default FontSpec, so a record holding it shows the default font.
  EXPECT_EQ(ParseFontText("system,9,0000"), FontSpec{});
  // Flag characters are read in order and only '1' sets a flag, so the x reads as false.
  EXPECT_EQ(ParseFontText("Tahoma,12,1x01"), (FontSpec{"Tahoma", 12, true, false, false, true}));
  // An unreadable size falls back to 9, and a flag string shorter than four characters leaves the
  // remaining flags false.
  EXPECT_EQ(ParseFontText("Tahoma,big,11"), (FontSpec{"Tahoma", 9, true, true, false, false}));
  // Formatting always writes all four flag digits, and the face name may contain blanks.
  EXPECT_EQ(FontText(FontSpec{"Courier New", 10, false, true, true, false}), "Courier New,10,0110");
}

}  // namespace
}  // namespace torva::config
