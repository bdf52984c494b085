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
  int PrivateNoticeDest = 0;  // 0 server window, 1 query window, 2 current window
  int PrivateMsgDest = 1;     // 0 messages window, 1 query per sender, 2 current window
  bool AutoMinNewMsgs = false;
  bool UseDedicatedMsgWins = true;
  bool NoMsgInterrupts = false;
  int ConnectTimeout = 30;  // seconds
  bool AutoReconnect = false;
  bool BeepOnNotices = false;
  int ScrollBufferSize = 128;  // lines; never below 128
  // "OPS"
  std::string DefaultKickMsg;  // at most 80 bytes
  bool UseOpControlPanel = false;
  int BanMethod = 0;  // mask type 0..5
  bool ConfirmKicks = false;
  bool PromptForKickMsg = false;
  bool DeopOnBan = false;
  // "DCC"
  bool AutoAcceptDCCFiles = false;
  bool AutoAcceptDCCChat = false;
  bool AutoMinDcc = false;
  bool AutoHideDCC = false;
  bool AutoCloseDcc = false;
  bool UseDCCDragNDrop = false;
  bool LogDCCChats = false;
  bool UseLFNSupport = false;
  bool FillSpaces = true;
  std::string DefaultDCCGetPath;   // directories: empty means the data directory
  std::string DefaultDCCSendPath;
  std::string DefaultBioGetPath;
  int DCCBufferSize = 1024;  // bytes
  int DCCChatTimeOut = 30;   // seconds
  int DccFileTimeOut = 30;   // seconds
  // "CTCP"
  std::string CTCPFinger;    // at most 80 bytes
  std::string CTCPUserInfo;  // at most 80 bytes
  // "Advanced"
  bool EnableFloodControl = false;
  int FloodDelayRate = 500;  // milliseconds
  int FloodLimit = 4;        // lines
  bool EnableCTCPControl = false;
  int CTCPFloodRate = 2000;  // milliseconds
  // "Fonts": font texts (see FontSpec), at most 128 bytes
  std::string ServerFont{kDefaultFont};
  std::string ChannelFont{kDefaultFont};
  std::string MessageFont{kDefaultFont};
  std::string DccChatFont{kDefaultFont};
  // "Sound"
  std::string SoundPath;
  bool EnableSounds = false;
  bool NoSoundOverlap = false;
  bool SndFileNotFound = true;
  bool SndShowBlanks = false;
  // Lists and their switches, each in its own section
  std::vector<std::string> HighlightList;  // "highlight", prefix "hl"
  bool HiliteOwnMsg = false;
  bool HiliteBeep = false;
  std::vector<std::string> NotifyList;  // "notify", prefix "no"
  bool EnableNotify = false;
  bool NotifyToActiveWin = false;
  std::vector<std::string> IgnoreList;  // "ignore", prefix "ig"
  bool IgnoreEnabled = false;
  std::vector<std::string> AutoopList;  // "AutoOp", prefix "op"
  bool EnableAutoOp = false;
  std::vector<std::string> ProtectList;  // "Protect", prefix "pr"
  bool EnableProtect = false;
  bool EnableBanProtect = false;
  // Logging and display switches ("General", KeepDccLog in "DCC")
  bool LogChannels = false;
  bool LogPrivMsg = false;
  bool LogServerMsg = false;
  bool KeepDccLog = false;
  std::string LogDirectory;
  bool EnhancedEvents = false;
  bool HideServerPingPong = false;
  bool AutoJoin = false;
  bool AutoRejoin = false;
  bool HideOwnNick = false;
  bool AutoTile = false;
  bool BeepOnInactive = false;
  bool AutoWhoisOnMsg = false;
  bool ShowMemberCount = true;
  bool AutoWrap = false;
  bool HideJoinsParts = false;
  bool MultiLineEditors = false;
  bool WideNickList = false;
  bool LeftNickList = false;
  bool UseWindowTags = false;
  bool UseTimestamps = false;
  int EditHeightAdj = 2;
  std::string LogOffMessage;

  bool operator==(const OptionsRecord&) const = default;
};

// The profile used when none is named: "torva.ini" in the data directory.
std::filesystem::path DefaultProfilePath(const platform::DataDir& data_dir);
// A profile name from settings or a command; empty names the default profile.
std::filesystem::path ProfilePath(std::string_view name, const platform::DataDir& data_dir);

// Fills `record` from the profile (a missing file gives every default).
void ReadOptions(const std::filesystem::path& profile, OptionsRecord& record,
                 const platform::DataDir& data_dir);
// Writes every key with one atomic rewrite; false with `error` when it fails.
bool WriteOptions(const std::filesystem::path& profile, const OptionsRecord& record,
                  std::string* error = nullptr);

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
