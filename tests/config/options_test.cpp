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
  std::function<void(R&)> change;
  std::string changed_text;
};

template <class T>
std::function<void(R&)> Set(T R::*m, T v) {
  return [m, v](R& r) { r.*m = v; };
}
std::function<void(R&)> Flip(bool R::*m) {
  return [m](R& r) { r.*m = !(r.*m); };
}

const std::string kDirText = "<data dir>";  // stands for the data directory

std::vector<Row> Rows() {
  const std::string thai("ข้อความ"_cp874);
  return {
      {"General", "PrivNoticeDest", "0", Set(&R::PrivateNoticeDest, 2), "2"},
      {"General", "PrivMsgDest", "1", Set(&R::PrivateMsgDest, 0), "0"},
      {"General", "AutoMinNewMsgs", "0", Flip(&R::AutoMinNewMsgs), "1"},
      {"General", "DedicatedMsgWins", "1", Flip(&R::UseDedicatedMsgWins), "0"},
      {"General", "NoMsgInterrupts", "0", Flip(&R::NoMsgInterrupts), "1"},
      {"General", "ConnectTimeout", "30", Set(&R::ConnectTimeout, 45), "45"},
      {"General", "Reconnect", "0", Flip(&R::AutoReconnect), "1"},
      {"General", "BeepNotice", "0", Flip(&R::BeepOnNotices), "1"},
      {"General", "ScrollBufSz", "128", Set(&R::ScrollBufferSize, 500), "500"},
      {"OPS", "DefaultKickMsg", "", Set(&R::DefaultKickMsg, thai), thai},
      {"OPS", "UseOpPanel", "0", Flip(&R::UseOpControlPanel), "1"},
      {"OPS", "BanMethod", "0", Set(&R::BanMethod, 5), "5"},
      {"OPS", "KickConfirm", "0", Flip(&R::ConfirmKicks), "1"},
      {"OPS", "KickPrompt", "0", Flip(&R::PromptForKickMsg), "1"},
      {"OPS", "DeopOnBan", "0", Flip(&R::DeopOnBan), "1"},
      {"DCC", "AutoAcceptDcc", "0", Flip(&R::AutoAcceptDCCFiles), "1"},
      {"DCC", "AutoAcceptDccChat", "0", Flip(&R::AutoAcceptDCCChat), "1"},
      {"DCC", "AutoMinDccWin", "0", Flip(&R::AutoMinDcc), "1"},
      {"DCC", "AutoHideDccWin", "0", Flip(&R::AutoHideDCC), "1"},
      {"DCC", "AutoCloseDccWin", "0", Flip(&R::AutoCloseDcc), "1"},
      {"DCC", "UseDCCDragnDrop", "0", Flip(&R::UseDCCDragNDrop), "1"},
      {"DCC", "LogDCCChats", "0", Flip(&R::LogDCCChats), "1"},
      {"DCC", "UseLFN", "0", Flip(&R::UseLFNSupport), "1"},
      {"DCC", "FillSpaces", "1", Flip(&R::FillSpaces), "0"},
      {"DCC", "DCCGetPath", kDirText, Set(&R::DefaultDCCGetPath, std::string("/srv/get/")), "/srv/get/"},
      {"DCC", "DCCSendPath", kDirText, Set(&R::DefaultDCCSendPath, std::string("/srv/send/")), "/srv/send/"},
      {"DCC", "BioGetPath", kDirText, Set(&R::DefaultBioGetPath, std::string("/srv/bio/")), "/srv/bio/"},
      {"DCC", "DCCBufSize", "1024", Set(&R::DCCBufferSize, 4096), "4096"},
      {"DCC", "DCCChatTimeout", "30", Set(&R::DCCChatTimeOut, 60), "60"},
      {"DCC", "DCCFileTimeout", "30", Set(&R::DccFileTimeOut, 90), "90"},
      {"CTCP", "CTCPFinger", "", Set(&R::CTCPFinger, std::string("finger me")), "finger me"},
      {"CTCP", "CTCPUserInfo", "", Set(&R::CTCPUserInfo, std::string(" padded ")), " padded "},
      {"Advanced", "FloodControl", "0", Flip(&R::EnableFloodControl), "1"},
      {"Advanced", "FloodDelay", "500", Set(&R::FloodDelayRate, 750), "750"},
      {"Advanced", "FloodLimit", "4", Set(&R::FloodLimit, 9), "9"},
      {"Advanced", "CTCPControl", "0", Flip(&R::EnableCTCPControl), "1"},
      {"Advanced", "CTCPFloodRate", "2000", Set(&R::CTCPFloodRate, 3000), "3000"},
      {"Fonts", "ServerFont", "system,9,0000", Set(&R::ServerFont, std::string("Tahoma,10,1000")), "Tahoma,10,1000"},
      {"Fonts", "ChannelFont", "system,9,0000", Set(&R::ChannelFont, std::string("Tahoma,11,0100")), "Tahoma,11,0100"},
      {"Fonts", "MessageFont", "system,9,0000", Set(&R::MessageFont, std::string("Tahoma,12,0010")), "Tahoma,12,0010"},
      {"Fonts", "DccChatFont", "system,9,0000", Set(&R::DccChatFont, std::string("Tahoma,13,0001")), "Tahoma,13,0001"},
      {"Sound", "SoundPath", kDirText, Set(&R::SoundPath, std::string("/srv/snd/")), "/srv/snd/"},
      {"Sound", "Enabled", "0", Flip(&R::EnableSounds), "1"},
      {"Sound", "NoSoundOverlap", "0", Flip(&R::NoSoundOverlap), "1"},
      {"Sound", "SndFilenotfound", "1", Flip(&R::SndFileNotFound), "0"},
      {"Sound", "SndShowBlanks", "0", Flip(&R::SndShowBlanks), "1"},
      {"highlight", "hlCount", "0", Set(&R::HighlightList, {std::string("word"), thai}), "2"},
      {"highlight", "hlEnabled", "0", Flip(&R::HiliteOwnMsg), "1"},
      {"highlight", "hlbeep", "0", Flip(&R::HiliteBeep), "1"},
      {"notify", "noCount", "0", Set(&R::NotifyList, {std::string("friend")}), "1"},
      {"notify", "noEnabled", "0", Flip(&R::EnableNotify), "1"},
      {"notify", "NotifyRedir", "0", Flip(&R::NotifyToActiveWin), "1"},
      {"ignore", "igCount", "0", Set(&R::IgnoreList, {std::string("*!*@spam.example")}), "1"},
      {"ignore", "igEnabled", "0", Flip(&R::IgnoreEnabled), "1"},
      {"AutoOp", "opCount", "0", Set(&R::AutoopList, {std::string("a"), std::string("b"), std::string("c")}), "3"},
      {"AutoOp", "opEnabled", "0", Flip(&R::EnableAutoOp), "1"},
      {"Protect", "prCount", "0", Set(&R::ProtectList, {std::string("p")}), "1"},
      {"Protect", "prEnabled", "0", Flip(&R::EnableProtect), "1"},
      {"Protect", "UseBanProtect", "0", Flip(&R::EnableBanProtect), "1"},
      {"General", "LogChannels", "0", Flip(&R::LogChannels), "1"},
      {"General", "LogPrivMsg", "0", Flip(&R::LogPrivMsg), "1"},
      {"General", "LogServerMsg", "0", Flip(&R::LogServerMsg), "1"},
      {"DCC", "LogDCCTrans", "0", Flip(&R::KeepDccLog), "1"},
      {"General", "LogDir", kDirText, Set(&R::LogDirectory, std::string("/srv/logs/")), "/srv/logs/"},
      {"General", "EnhEvents", "0", Flip(&R::EnhancedEvents), "1"},
      {"General", "HidePingPong", "0", Flip(&R::HideServerPingPong), "1"},
      {"General", "AutoJoin", "0", Flip(&R::AutoJoin), "1"},
      {"General", "AutoReJoin", "0", Flip(&R::AutoRejoin), "1"},
      {"General", "HideOwnNick", "0", Flip(&R::HideOwnNick), "1"},
      {"General", "AutoTile", "0", Flip(&R::AutoTile), "1"},
      {"General", "BeepOnInactive", "0", Flip(&R::BeepOnInactive), "1"},
      {"General", "AutoWhoisOnMsg", "0", Flip(&R::AutoWhoisOnMsg), "1"},
      {"General", "ShowMemberCount", "1", Flip(&R::ShowMemberCount), "0"},
      {"General", "AutoWrap", "0", Flip(&R::AutoWrap), "1"},
      {"General", "HideJoinParts", "0", Flip(&R::HideJoinsParts), "1"},
      {"General", "MultiLine", "0", Flip(&R::MultiLineEditors), "1"},
      {"General", "WideNickList", "0", Flip(&R::WideNickList), "1"},
      {"General", "LeftNickList", "0", Flip(&R::LeftNickList), "1"},
      {"General", "WindowTags", "0", Flip(&R::UseWindowTags), "1"},
      {"General", "Usetimestamps", "0", Flip(&R::UseTimestamps), "1"},
      {"General", "EditHeightAdj", "2", Set(&R::EditHeightAdj, -3), "-3"},
      {"General", "LogOffMsg", "", Set(&R::LogOffMessage, std::string("bye; see you")), "bye; see you"},
  };
}

class OptionsTest : public ::testing::Test {
 protected:
  TempDir tmp;
  platform::DataDir data{tmp.path()};

  std::string Raw(const std::filesystem::path& file, const char* section, const char* key) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(file, bytes, nullptr));
    const auto v = IniDocument::Parse(bytes).Find(section, key);
    return v ? *v : "<missing>";
  }
};

TEST_F(OptionsTest, MissingProfileGivesDefaults) {
  R read;
  read.BanMethod = 3;
  ReadOptions(tmp.path() / "none.ini", read, data);
  R want;
  for (std::string* dir : {&want.DefaultDCCGetPath, &want.DefaultDCCSendPath, &want.DefaultBioGetPath,
                           &want.SoundPath, &want.LogDirectory})
    *dir = data.AsSetting();
  EXPECT_EQ(read, want);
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
  for (const std::string& s : IniFile::Open(base)->Sections()) keys += IniFile::Open(base)->Keys(s).size();
  EXPECT_EQ(keys, rows.size());
  for (const Row& row : rows) {
    const std::string want = row.default_text == kDirText ? data.AsSetting() : row.default_text;
    EXPECT_EQ(Raw(base, row.section, row.key), want) << row.section << "/" << row.key;
  }

  // Each field changed alone lands under its own key and comes back unchanged.
  int n = 0;
  for (const Row& row : rows) {
    const auto file = tmp.path() / ("p" + std::to_string(++n) + ".ini");
    R changed = defaults;
    row.change(changed);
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
  r.HighlightList = {"one", "", "three"};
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
  const StoredCase cases[] = {
      {"OPS", "BanMethod", "6", f(&R::BanMethod), 0},
      {"OPS", "BanMethod", "-1", f(&R::BanMethod), 0},
      {"OPS", "BanMethod", "4", f(&R::BanMethod), 4},
      {"General", "PrivNoticeDest", "3", f(&R::PrivateNoticeDest), 0},
      {"General", "PrivMsgDest", "x", f(&R::PrivateMsgDest), 1},
      {"Advanced", "FloodLimit", "0", f(&R::FloodLimit), 4},
      {"Advanced", "FloodDelay", "-5", f(&R::FloodDelayRate), 500},
      {"Advanced", "CTCPFloodRate", "0", f(&R::CTCPFloodRate), 0},
      {"General", "ConnectTimeout", "0", f(&R::ConnectTimeout), 30},
      {"DCC", "DCCBufSize", "0", f(&R::DCCBufferSize), 1024},
      {"DCC", "DCCBufSize", "2147483647", f(&R::DCCBufferSize), 1024},
      {"DCC", "DCCChatTimeout", "-1", f(&R::DCCChatTimeOut), 30},
      {"DCC", "DCCFileTimeout", "1e3", f(&R::DccFileTimeOut), 30},
      {"General", "ScrollBufSz", "50", f(&R::ScrollBufferSize), 128},
      {"General", "ScrollBufSz", "500", f(&R::ScrollBufferSize), 500},
      {"General", "ScrollBufSz", "junk", f(&R::ScrollBufferSize), 128},
  };
  for (const StoredCase& c : cases) {
    tmp.Write("p.ini", std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
    R r;
    ReadOptions(tmp.path() / "p.ini", r, data);
    EXPECT_EQ(c.field(r), c.want) << c.key << "=" << c.stored;
  }
}

TEST_F(OptionsTest, TextsAreCutAndEmptyDirectoriesBecomeTheDataDirectory) {
  tmp.Write("p.ini", "[OPS]\r\nDefaultKickMsg=" + std::string(100, 'k') + "\r\n[Fonts]\r\nServerFont=" +
                         std::string(200, 'f') + "\r\n[General]\r\nLogDir=\r\nLogOffMsg=" + std::string(300, 'q') +
                         "\r\n[Sound]\r\nSoundPath=/snd/\r\n");
  R r;
  ReadOptions(tmp.path() / "p.ini", r, data);
  EXPECT_EQ(r.DefaultKickMsg, std::string(80, 'k'));
  EXPECT_EQ(r.ServerFont, std::string(128, 'f'));
  EXPECT_EQ(r.LogOffMessage, std::string(300, 'q'));
  EXPECT_EQ(r.LogDirectory, data.AsSetting());
  EXPECT_EQ(r.SoundPath, "/snd/");
}

TEST_F(OptionsTest, RefusedValueWritesNothing) {
  R r;
  r.LogOffMessage = "two\r\nlines";
  std::string error;
  EXPECT_FALSE(WriteOptions(tmp.path() / "p.ini", r, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "p.ini"));
}

TEST_F(OptionsTest, ProfileNames) {
  EXPECT_EQ(ProfilePath("", data), tmp.path() / "torva.ini");
  tmp.Write("Mine.INI", "");
  EXPECT_EQ(ProfilePath("mine.ini", data), tmp.path() / "Mine.INI");
}

TEST(FontTextTest, ParsesAndFormats) {
  EXPECT_EQ(ParseFontText("system,9,0000"), FontSpec{});
  EXPECT_EQ(ParseFontText("Tahoma,12,1x01"), (FontSpec{"Tahoma", 12, true, false, false, true}));
  EXPECT_EQ(ParseFontText("Tahoma,big,11"), (FontSpec{"Tahoma", 9, true, true, false, false}));
  EXPECT_EQ(FontText(FontSpec{"Courier New", 10, false, true, true, false}), "Courier New,10,0110");
}

}  // namespace
}  // namespace torva::config
