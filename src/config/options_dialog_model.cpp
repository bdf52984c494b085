#include "config/options_dialog_model.h"

#include <climits>

#include "config/ini_document.h"
#include "config/options_apply.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::config {
namespace {

using R = OptionsRecord;
using Kind = OptionsControlKind;

constexpr std::string_view kNoticeDest[] = {"Server window", "Query window", "Current window"};
constexpr std::string_view kMsgDest[] = {"Messages window", "Query window", "Current window"};
constexpr std::string_view kBanMethods[] = {
    "User (nick!user@example.com)",   "Ident, Port & Server (*!user@example.com)", "Ident,Server (*!ident@*server)",
    "Port,Server ( *!*@port.server )", "Nick (nick!*@*)",                           "Server (*!*@*server)",
};
constexpr std::size_t kShortText = 80;
constexpr std::size_t kFontText = 128;

OptionsControl Make(std::string_view name, Kind kind, decltype(OptionsControl::member) member, int min = 0,
                    int max = 0, std::size_t max_len = std::string::npos,
                    std::span<const std::string_view> choices = {}) {
  return {name, kind, member, min, max, max_len, choices};
}
OptionsControl Check(std::string_view name, bool R::*m) { return Make(name, Kind::kCheck, m); }
OptionsControl Number(std::string_view name, int R::*m, int min, int max = INT_MAX) {
  return Make(name, Kind::kNumber, m, min, max);
}
OptionsControl Choice(std::string_view name, int R::*m, std::span<const std::string_view> labels) {
  return Make(name, Kind::kChoice, m, 0, static_cast<int>(labels.size()) - 1, std::string::npos, labels);
}
OptionsControl Text(std::string_view name, std::string R::*m, std::size_t max_len = std::string::npos) {
  return Make(name, Kind::kText, m, 0, 0, max_len);
}
OptionsControl Dir(std::string_view name, std::string R::*m) { return Make(name, Kind::kDirectory, m); }
OptionsControl Font(std::string_view name, std::string R::*m) { return Make(name, Kind::kFont, m, 0, 0, kFontText); }
OptionsControl List(std::string_view name, std::vector<std::string> R::*m) { return Make(name, Kind::kList, m); }

// The ranges keep out values the connection cannot use (a zero time-out, a scroll
// buffer below the smallest one read back).
const std::vector<OptionsControl>& Controls() {
  static const std::vector<OptionsControl> kControls = {
      Choice("PrivateNoticeDest", &R::PrivateNoticeDest, kNoticeDest),
      Choice("PrivateMsgDest", &R::PrivateMsgDest, kMsgDest),
      Check("AutoMinNewMsgs", &R::AutoMinNewMsgs),
      Check("UseDedicatedMsgWins", &R::UseDedicatedMsgWins),
      Check("NoMsgInterrupts", &R::NoMsgInterrupts),
      Number("ConnectTimeout", &R::ConnectTimeout, 1),
      Check("AutoReconnect", &R::AutoReconnect),
      Check("BeepOnNotices", &R::BeepOnNotices),
      Number("ScrollBufferSize", &R::ScrollBufferSize, 128),
      Text("DefaultKickMsg", &R::DefaultKickMsg, kShortText),
      Check("UseOpControlPanel", &R::UseOpControlPanel),
      Choice("BanMethod", &R::BanMethod, kBanMethods),
      Check("ConfirmKicks", &R::ConfirmKicks),
      Check("PromptForKickMsg", &R::PromptForKickMsg),
      Check("DeopOnBan", &R::DeopOnBan),
      Check("AutoAcceptDCCFiles", &R::AutoAcceptDCCFiles),
      Check("AutoAcceptDCCChat", &R::AutoAcceptDCCChat),
      Check("AutoMinDcc", &R::AutoMinDcc),
      Check("AutoHideDCC", &R::AutoHideDCC),
      Check("AutoCloseDcc", &R::AutoCloseDcc),
      Check("UseDCCDragNDrop", &R::UseDCCDragNDrop),
      Check("LogDCCChats", &R::LogDCCChats),
      Check("UseLFNSupport", &R::UseLFNSupport),
      Check("FillSpaces", &R::FillSpaces),
      Dir("DefaultDCCGetPath", &R::DefaultDCCGetPath),
      Dir("DefaultDCCSendPath", &R::DefaultDCCSendPath),
      Dir("DefaultBioGetPath", &R::DefaultBioGetPath),
      Number("DCCBufferSize", &R::DCCBufferSize, 1, 1 << 20),
      Number("DCCChatTimeOut", &R::DCCChatTimeOut, 1),
      Number("DccFileTimeOut", &R::DccFileTimeOut, 1),
      Text("CTCPFinger", &R::CTCPFinger, kShortText),
      Text("CTCPUserInfo", &R::CTCPUserInfo, kShortText),
      Check("EnableFloodControl", &R::EnableFloodControl),
      Number("FloodDelayRate", &R::FloodDelayRate, 0),
      Number("FloodLimit", &R::FloodLimit, 1),
      Check("EnableCTCPControl", &R::EnableCTCPControl),
      Number("CTCPFloodRate", &R::CTCPFloodRate, 0),
      Font("ServerFont", &R::ServerFont),
      Font("ChannelFont", &R::ChannelFont),
      Font("MessageFont", &R::MessageFont),
      Font("DccChatFont", &R::DccChatFont),
      Dir("SoundPath", &R::SoundPath),
      Check("EnableSounds", &R::EnableSounds),
      Check("NoSoundOverlap", &R::NoSoundOverlap),
      Check("SndFileNotFound", &R::SndFileNotFound),
      Check("SndShowBlanks", &R::SndShowBlanks),
      List("HighlightList", &R::HighlightList),
      Check("HiliteOwnMsg", &R::HiliteOwnMsg),
      Check("HiliteBeep", &R::HiliteBeep),
      List("NotifyList", &R::NotifyList),
      Check("EnableNotify", &R::EnableNotify),
      Check("NotifyToActiveWin", &R::NotifyToActiveWin),
      List("IgnoreList", &R::IgnoreList),
      Check("IgnoreEnabled", &R::IgnoreEnabled),
      List("AutoopList", &R::AutoopList),
      Check("EnableAutoOp", &R::EnableAutoOp),
      List("ProtectList", &R::ProtectList),
      Check("EnableProtect", &R::EnableProtect),
      Check("EnableBanProtect", &R::EnableBanProtect),
      Check("LogChannels", &R::LogChannels),
      Check("LogPrivMsg", &R::LogPrivMsg),
      Check("LogServerMsg", &R::LogServerMsg),
      Check("KeepDccLog", &R::KeepDccLog),
      Dir("LogDirectory", &R::LogDirectory),
      Check("EnhancedEvents", &R::EnhancedEvents),
      Check("HideServerPingPong", &R::HideServerPingPong),
      Check("AutoJoin", &R::AutoJoin),
      Check("AutoRejoin", &R::AutoRejoin),
      Check("HideOwnNick", &R::HideOwnNick),
      Check("AutoTile", &R::AutoTile),
      Check("BeepOnInactive", &R::BeepOnInactive),
      Check("AutoWhoisOnMsg", &R::AutoWhoisOnMsg),
      Check("ShowMemberCount", &R::ShowMemberCount),
      Check("AutoWrap", &R::AutoWrap),
      Check("HideJoinsParts", &R::HideJoinsParts),
      Check("MultiLineEditors", &R::MultiLineEditors),
      Check("WideNickList", &R::WideNickList),
      Check("LeftNickList", &R::LeftNickList),
      Check("UseWindowTags", &R::UseWindowTags),
      Check("UseTimestamps", &R::UseTimestamps),
      Number("EditHeightAdj", &R::EditHeightAdj, INT_MIN),
      Text("LogOffMessage", &R::LogOffMessage),
  };
  return kControls;
}

template <class T>
T R::*MemberOf(const OptionsControl& c) {
  const auto* m = std::get_if<T R::*>(&c.member);
  return m ? *m : nullptr;
}

bool IsTextKind(Kind k) { return k == Kind::kText || k == Kind::kDirectory || k == Kind::kFont; }

}  // namespace

std::span<const OptionsControl> OptionsControls() { return Controls(); }

const OptionsControl* FindOptionsControl(std::string_view name) {
  for (const OptionsControl& c : Controls())
    if (text::EqualsNoCase(c.name, name)) return &c;
  return nullptr;
}

std::span<const std::string_view> BanMethodLabels() { return kBanMethods; }

bool OptionsDialogModel::GetCheck(const OptionsControl& c) const {
  const auto m = MemberOf<bool>(c);
  return m && record_.*m;
}

bool OptionsDialogModel::SetCheck(const OptionsControl& c, bool on) {
  const auto m = MemberOf<bool>(c);
  if (!m) return false;
  record_.*m = on;
  return true;
}

int OptionsDialogModel::GetNumber(const OptionsControl& c) const {
  const auto m = MemberOf<int>(c);
  return m ? record_.*m : 0;
}

bool OptionsDialogModel::SetNumber(const OptionsControl& c, int value) {
  const auto m = MemberOf<int>(c);
  if (!m || value < c.min || value > c.max) return false;
  record_.*m = value;
  return true;
}

std::string OptionsDialogModel::GetText(const OptionsControl& c) const {
  const auto m = MemberOf<std::string>(c);
  return m ? record_.*m : std::string();
}

bool OptionsDialogModel::SetText(const OptionsControl& c, std::string_view value) {
  const auto m = MemberOf<std::string>(c);
  // A line break would end the ini line it is stored on.
  if (!m || !IsTextKind(c.kind) || HasLineBreakOrNul(value)) return false;
  record_.*m = std::string(text::Limit(value, c.max_len));
  return true;
}

FontSpec OptionsDialogModel::GetFont(const OptionsControl& c) const { return ParseFontText(GetText(c)); }

bool OptionsDialogModel::SetFont(const OptionsControl& c, const FontSpec& font) {
  return c.kind == Kind::kFont && font.name.find(',') == std::string::npos && SetText(c, FontText(font));
}

std::vector<std::string>& OptionsDialogModel::MutableList(OptionsListPage page) {
  switch (page) {
    case OptionsListPage::kHighlight: return record_.HighlightList;
    case OptionsListPage::kNotify: return record_.NotifyList;
    case OptionsListPage::kIgnore: return record_.IgnoreList;
    case OptionsListPage::kAutoOp: return record_.AutoopList;
    case OptionsListPage::kProtect: break;
  }
  return record_.ProtectList;
}

const std::vector<std::string>& OptionsDialogModel::List(OptionsListPage page) const {
  return const_cast<OptionsDialogModel*>(this)->MutableList(page);
}

bool OptionsDialogModel::AddEntry(OptionsListPage page, std::string_view entry) {
  entry = TrimIniBlanks(entry);
  if (entry.empty() || HasLineBreakOrNul(entry)) return false;
  MutableList(page).emplace_back(entry);
  return true;
}

bool OptionsDialogModel::EditEntry(OptionsListPage page, std::size_t index, std::string_view entry) {
  auto& list = MutableList(page);
  entry = TrimIniBlanks(entry);
  if (index >= list.size() || entry.empty() || HasLineBreakOrNul(entry)) return false;
  list[index] = std::string(entry);
  return true;
}

bool OptionsDialogModel::DeleteEntry(OptionsListPage page, std::size_t index) {
  auto& list = MutableList(page);
  if (index >= list.size()) return false;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool OptionsDialogModel::Accept(OptionsRecord& live, const std::filesystem::path& profile, LiveOptionsTarget* target,
                                std::string* error) const {
  const OptionsRecord before = live;
  live = record_;
  const bool written = WriteOptions(profile, live, error);
  if (target) ApplyOptionsChange(before, live, *target);
  return written;
}

}  // namespace torva::config
