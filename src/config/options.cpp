#include "config/options.h"

#include <charconv>
#include <climits>
#include <variant>

#include "config/ini_file.h"
#include "text/byte_string.h"

namespace torva::config {
namespace {

using R = OptionsRecord;

struct IntField {
  int R::*member;
  int min = INT_MIN, max = INT_MAX;
};
struct BoolField {
  bool R::*member;
};
struct TextField {
  std::string R::*member;
  std::size_t max_len = std::string::npos;
  bool is_directory = false;
};
struct ListField {
  std::vector<std::string> R::*member;
  const char* prefix;
};

struct Field {
  const char* section;
  const char* key;  // lists: unused (the prefix names the keys)
  std::variant<IntField, BoolField, TextField, ListField> kind;
};

constexpr std::size_t kShortText = 80;
constexpr std::size_t kFontText = 128;

TextField Dir(std::string R::*m) { return TextField{m, std::string::npos, true}; }

// Every field in the order of the record. Ranges turn values that would break the
// connection (a zero time-out, a ban mask type that does not exist) into the default.
const Field kFields[] = {
    {"General", "PrivNoticeDest", IntField{&R::PrivateNoticeDest, 0, 2}},
    {"General", "PrivMsgDest", IntField{&R::PrivateMsgDest, 0, 2}},
    {"General", "AutoMinNewMsgs", BoolField{&R::AutoMinNewMsgs}},
    {"General", "DedicatedMsgWins", BoolField{&R::UseDedicatedMsgWins}},
    {"General", "NoMsgInterrupts", BoolField{&R::NoMsgInterrupts}},
    {"General", "ConnectTimeout", IntField{&R::ConnectTimeout, 1}},
    {"General", "Reconnect", BoolField{&R::AutoReconnect}},
    {"General", "BeepNotice", BoolField{&R::BeepOnNotices}},
    {"General", "ScrollBufSz", IntField{&R::ScrollBufferSize}},
    {"OPS", "DefaultKickMsg", TextField{&R::DefaultKickMsg, kShortText}},
    {"OPS", "UseOpPanel", BoolField{&R::UseOpControlPanel}},
    {"OPS", "BanMethod", IntField{&R::BanMethod, 0, 5}},
    {"OPS", "KickConfirm", BoolField{&R::ConfirmKicks}},
    {"OPS", "KickPrompt", BoolField{&R::PromptForKickMsg}},
    {"OPS", "DeopOnBan", BoolField{&R::DeopOnBan}},
    {"DCC", "AutoAcceptDcc", BoolField{&R::AutoAcceptDCCFiles}},
    {"DCC", "AutoAcceptDccChat", BoolField{&R::AutoAcceptDCCChat}},
    {"DCC", "AutoMinDccWin", BoolField{&R::AutoMinDcc}},
    {"DCC", "AutoHideDccWin", BoolField{&R::AutoHideDCC}},
    {"DCC", "AutoCloseDccWin", BoolField{&R::AutoCloseDcc}},
    {"DCC", "UseDCCDragnDrop", BoolField{&R::UseDCCDragNDrop}},
    {"DCC", "LogDCCChats", BoolField{&R::LogDCCChats}},
    {"DCC", "UseLFN", BoolField{&R::UseLFNSupport}},
    {"DCC", "FillSpaces", BoolField{&R::FillSpaces}},
    {"DCC", "DCCGetPath", Dir(&R::DefaultDCCGetPath)},
    {"DCC", "DCCSendPath", Dir(&R::DefaultDCCSendPath)},
    {"DCC", "BioGetPath", Dir(&R::DefaultBioGetPath)},
    // A block is held in memory whole: keep it to a sane size.
    {"DCC", "DCCBufSize", IntField{&R::DCCBufferSize, 1, 1 << 20}},
    {"DCC", "DCCChatTimeout", IntField{&R::DCCChatTimeOut, 1}},
    {"DCC", "DCCFileTimeout", IntField{&R::DccFileTimeOut, 1}},
    {"CTCP", "CTCPFinger", TextField{&R::CTCPFinger, kShortText}},
    {"CTCP", "CTCPUserInfo", TextField{&R::CTCPUserInfo, kShortText}},
    {"Advanced", "FloodControl", BoolField{&R::EnableFloodControl}},
    {"Advanced", "FloodDelay", IntField{&R::FloodDelayRate, 0}},
    {"Advanced", "FloodLimit", IntField{&R::FloodLimit, 1}},
    {"Advanced", "CTCPControl", BoolField{&R::EnableCTCPControl}},
    {"Advanced", "CTCPFloodRate", IntField{&R::CTCPFloodRate, 0}},
    {"Fonts", "ServerFont", TextField{&R::ServerFont, kFontText}},
    {"Fonts", "ChannelFont", TextField{&R::ChannelFont, kFontText}},
    {"Fonts", "MessageFont", TextField{&R::MessageFont, kFontText}},
    {"Fonts", "DccChatFont", TextField{&R::DccChatFont, kFontText}},
    {"Sound", "SoundPath", Dir(&R::SoundPath)},
    {"Sound", "Enabled", BoolField{&R::EnableSounds}},
    {"Sound", "NoSoundOverlap", BoolField{&R::NoSoundOverlap}},
    {"Sound", "SndFilenotfound", BoolField{&R::SndFileNotFound}},
    {"Sound", "SndShowBlanks", BoolField{&R::SndShowBlanks}},
    {"highlight", "", ListField{&R::HighlightList, "hl"}},
    {"highlight", "hlEnabled", BoolField{&R::HiliteOwnMsg}},
    {"highlight", "hlbeep", BoolField{&R::HiliteBeep}},
    {"notify", "", ListField{&R::NotifyList, "no"}},
    {"notify", "noEnabled", BoolField{&R::EnableNotify}},
    {"notify", "NotifyRedir", BoolField{&R::NotifyToActiveWin}},
    {"ignore", "", ListField{&R::IgnoreList, "ig"}},
    {"ignore", "igEnabled", BoolField{&R::IgnoreEnabled}},
    {"AutoOp", "", ListField{&R::AutoopList, "op"}},
    {"AutoOp", "opEnabled", BoolField{&R::EnableAutoOp}},
    {"Protect", "", ListField{&R::ProtectList, "pr"}},
    {"Protect", "prEnabled", BoolField{&R::EnableProtect}},
    {"Protect", "UseBanProtect", BoolField{&R::EnableBanProtect}},
    {"General", "LogChannels", BoolField{&R::LogChannels}},
    {"General", "LogPrivMsg", BoolField{&R::LogPrivMsg}},
    {"General", "LogServerMsg", BoolField{&R::LogServerMsg}},
    {"DCC", "LogDCCTrans", BoolField{&R::KeepDccLog}},
    {"General", "LogDir", Dir(&R::LogDirectory)},
    {"General", "EnhEvents", BoolField{&R::EnhancedEvents}},
    {"General", "HidePingPong", BoolField{&R::HideServerPingPong}},
    {"General", "AutoJoin", BoolField{&R::AutoJoin}},
    {"General", "AutoReJoin", BoolField{&R::AutoRejoin}},
    {"General", "HideOwnNick", BoolField{&R::HideOwnNick}},
    {"General", "AutoTile", BoolField{&R::AutoTile}},
    {"General", "BeepOnInactive", BoolField{&R::BeepOnInactive}},
    {"General", "AutoWhoisOnMsg", BoolField{&R::AutoWhoisOnMsg}},
    {"General", "ShowMemberCount", BoolField{&R::ShowMemberCount}},
    {"General", "AutoWrap", BoolField{&R::AutoWrap}},
    {"General", "HideJoinParts", BoolField{&R::HideJoinsParts}},
    {"General", "MultiLine", BoolField{&R::MultiLineEditors}},
    {"General", "WideNickList", BoolField{&R::WideNickList}},
    {"General", "LeftNickList", BoolField{&R::LeftNickList}},
    {"General", "WindowTags", BoolField{&R::UseWindowTags}},
    {"General", "Usetimestamps", BoolField{&R::UseTimestamps}},
    {"General", "EditHeightAdj", IntField{&R::EditHeightAdj}},
    {"General", "LogOffMsg", TextField{&R::LogOffMessage}},
};

constexpr int kMinScrollBuffer = 128;

std::string CountKey(const char* prefix) { return std::string(prefix) + "Count"; }

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <typename... F>
Overload(F...) -> Overload<F...>;

}  // namespace

std::filesystem::path DefaultProfilePath(const platform::DataDir& data_dir) {
  return data_dir.Resolve("torva.ini");
}

std::filesystem::path ProfilePath(std::string_view name, const platform::DataDir& data_dir) {
  return name.empty() ? DefaultProfilePath(data_dir) : data_dir.Resolve(name);
}

void ReadOptions(const std::filesystem::path& profile, OptionsRecord& record,
                 const platform::DataDir& data_dir) {
  static const OptionsRecord kDefaults;
  const auto doc = IniFile::Open(profile)->Snapshot();
  for (const Field& f : kFields) {
    std::visit(Overload{
                   [&](const IntField& i) {
                     const int def = kDefaults.*i.member;
                     const int v = doc->ReadInteger(f.section, f.key, def);
                     record.*i.member = (v < i.min || v > i.max) ? def : v;
                   },
                   [&](const BoolField& b) { record.*b.member = doc->ReadBool(f.section, f.key, kDefaults.*b.member); },
                   [&](const TextField& t) {
                     std::string v = doc->ReadString(f.section, f.key, kDefaults.*t.member);
                     if (v.size() > t.max_len) v.resize(t.max_len);
                     if (t.is_directory && v.empty()) v = data_dir.AsSetting();
                     record.*t.member = std::move(v);
                   },
                   [&](const ListField& l) { record.*l.member = doc->ReadList(f.section, CountKey(l.prefix), l.prefix); },
               },
               f.kind);
  }
  if (record.ScrollBufferSize < kMinScrollBuffer) record.ScrollBufferSize = kMinScrollBuffer;
}

bool WriteOptions(const std::filesystem::path& profile, const OptionsRecord& record, std::string* error) {
  auto ini = IniFile::Open(profile);
  const bool ok = ini->Update([&](IniDocument& doc) {
    for (const Field& f : kFields) {
      std::visit(Overload{
                     [&](const IntField& i) { doc.WriteInteger(f.section, f.key, record.*i.member); },
                     [&](const BoolField& b) { doc.WriteBool(f.section, f.key, record.*b.member, BoolStyle::kOneZero); },
                     [&](const TextField& t) { doc.WriteString(f.section, f.key, record.*t.member); },
                     [&](const ListField& l) { doc.WriteList(f.section, CountKey(l.prefix), l.prefix, record.*l.member); },
                 },
                 f.kind);
    }
    return true;  // a refused value shows in doc.error() and abandons the whole write
  });
  if (!ok && error) *error = ini->last_error();
  return ok;
}

// ---- font text -----------------------------------------------------------------------

FontSpec ParseFontText(std::string_view text) {
  FontSpec f;
  const std::size_t c1 = text.find(',');
  f.name = std::string(text.substr(0, c1));
  if (c1 == text.npos) return f;
  const std::string_view rest = text.substr(c1 + 1);
  const std::size_t c2 = rest.find(',');
  const std::string_view size = rest.substr(0, c2);
  int n = 0;
  const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
  if (ec == std::errc() && end == size.data() + size.size() && n > 0) f.size = n;
  if (c2 == rest.npos) return f;
  const std::string_view flags = rest.substr(c2 + 1);
  const auto on = [&](std::size_t i) { return i < flags.size() && flags[i] == '1'; };
  f.bold = on(0);
  f.italic = on(1);
  f.underline = on(2);
  f.strike_out = on(3);
  return f;
}

std::string FontText(const FontSpec& font) {
  std::string s = font.name + "," + text::IntToStr(font.size) + ",";
  for (const bool b : {font.bold, font.italic, font.underline, font.strike_out}) s += b ? '1' : '0';
  return s;
}

}  // namespace torva::config
