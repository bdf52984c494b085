/*
 * Resolves the command language's $ identifiers to text. A name is upper-cased and binary-searched
 * in a byte-ordered table for its number. Value then fills the text from one of these: the server
 * window; the current window when it is a channel, query or chat; the clock; the language's own
 * settings; or the installed environment. The environment and the clock can be swapped. They
 * default to an empty environment and the system's local time, so every identifier has an answer
 * even without a front end.
 */
#include "script/identifiers.h"

#include <algorithm>
#include <array>

#include "irc/server_window.h"
#include "irc/vocabulary.h"
#include "platform/data_dir.h"
#include "script/command_language.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::script {

namespace {

using irc::VocabRow;

// In byte order for the binary search (checked while compiling).
constexpr VocabRow kIdentifierRows[] = {
    {"#", kIdHash},
    {"ACTIVEURL", kIdActiveUrl},
    {"ACTIVEURLPAGE", kIdActiveUrlPage},
    {"ACTIVEURLTITLE", kIdActiveUrlTitle},
    {"ACTIVEWIN", kIdActiveWin},
    {"AUDIENCE", kIdAudience},
    {"CLIPTEXT", kIdClipText},
    {"DATE", kIdDate},
    {"DAY", kIdDay},
    {"DDETAG", kIdDdeTag},
    {"FSERVUSERS", kIdFservUsers},
    {"GETPATH", kIdGetPath},
    {"HOST", kIdHost},
    {"IDENTD", kIdIdentd},
    {"IP", kIdIp},
    {"LOGPATH", kIdLogPath},
    {"ME", kIdMe},
    {"MEDIAFILE", kIdMediaFile},
    {"MEMBERS", kIdMembers},
    {"MODE", kIdMode},
    {"NETID", kIdNetId},
    {"SENDPATH", kIdSendPath},
    {"SERVER", kIdServer},
    {"SNICK", kIdSnick},
    {"SOUNDPATH", kIdSoundPath},
    {"TIME", kIdTime},
    {"TITLE", kIdTitle},
    {"TOPIC", kIdTopic},
    {"TORVAPATH", kIdTorvaPath},
    {"URL", kIdUrl},
    {"USERMODE", kIdUserMode},
    {"VERSION", kIdVersion},
};
static_assert(std::size(kIdentifierRows) == kIdentifierCount);
constexpr irc::VocabTable kIdentifierTable{kIdentifierRows, irc::CaseRule::Upper, -1, irc::Search::Binary};
// Size of LookupIdentifier's stack buffer: the longest name, "ACTIVEURLTITLE" at 14 bytes; a
// longer word cannot match and is refused before any copying.
constexpr std::size_t kLongest = [] {
  std::size_t n = 0;
  for (const VocabRow& row : kIdentifierRows) n = std::max(n, row.name.size());
  return n;
}();

constexpr std::array<std::string_view, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::size_t kMaxNetworkName = 25;

// The default LocalClock: localtime_r converts now into this function's own struct rather than a
// shared static one.
std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// A null window counts as no conversation.
bool IsConversation(const irc::SessionWindow* w) { return w && (w->IsChannel() || w->IsQuery() || w->IsDccChat()); }

}  // namespace

int LookupIdentifier(std::string_view word) {
  // Upper-cased into a buffer once, then searched with plain byte compares.
  if (word.empty() || word.size() > kLongest) return -1;
  char upper[kLongest];
  for (std::size_t i = 0; i < word.size(); ++i) upper[i] = text::ToUpperAZ(word[i]);
  const std::string_view key(upper, word.size());
  const auto rows = kIdentifierTable.Rows();
  // lower_bound finds the first row not below the key, and it is a match only when its name equals
  // the key exactly: "snick" becomes "SNICK" and gives kIdSnick, while "SNIC" lands on "SNICK" and
  // gives -1.
  const auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                   [](const VocabRow& row, std::string_view k) { return row.name < k; });
  return it != rows.end() && it->name == key ? it->id : -1;
}

void AppendDirectory(std::string_view dir, std::string& value) {
  value.append(dir);
  // A directory that already ends in either separator is appended unchanged; an empty one falls
  // through and gets "\" alone.
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return;
  // A path written with "/" only (this system's own) keeps that separator.
  const bool slashes = dir.find('/') != std::string_view::npos && dir.find('\\') == std::string_view::npos;
  // For example "/var/log" gains "/", while "C:\logs" or the mixed "C:/a\b" gains "\".
  value += slashes ? '/' : '\\';
}

Identifiers::Identifiers(CommandLanguage& language) : language_(language), clock_(SystemLocalTime) {}

// A null clock puts the system's local time back, so clock_ is never empty when FormatNow or $DAY
// calls it.
void Identifiers::SetClock(LocalClock clock) { clock_ = clock ? std::move(clock) : LocalClock(SystemLocalTime); }

void Identifiers::FormatNow(const std::string& format, std::string& value) const {
  const std::tm now = clock_();
  // strftime returns 0 when the result would not fit in 128 bytes, so an over-long format appends
  // nothing.
  char buffer[128];
  value.append(buffer, std::strftime(buffer, sizeof buffer, format.c_str(), &now));
}

IdentifierResult Identifiers::Lookup(irc::ServerWindow& server, irc::SessionWindow* current, std::string_view name,
                                     std::string& value) {
  // An unknown name gives kUnknown and leaves `value` as it was; only a known one reaches Value,
  // which clears it first.
  const int id = LookupIdentifier(name);
  if (id < 0) return IdentifierResult::kUnknown;
  return Value(id, server, current, value);
}

IdentifierResult Identifiers::Value(int id, irc::ServerWindow& server, irc::SessionWindow* current,
                                    std::string& value) {
  // Every case writes into an empty string, so a case that finds nothing still answers kValue with
  // empty text; only $SNICK and $URL answer kLacking.
  value.clear();
  const config::OptionsRecord& options = server.settings().options;
  // Identifiers 13 to 16 (and $SNICK) belong to channel, query and chat windows only.
  irc::SessionWindow* conversation = IsConversation(current) ? current : nullptr;
  switch (static_cast<IdentifierId>(id)) {
    case kIdHash: value = "#"; break;
    case kIdMe: value = server.CurrentNick(); break;
    case kIdActiveWin: value = environment_->ActiveWindowName(); break;
    case kIdDate: FormatNow(date_format_, value); break;
    case kIdTime: FormatNow(time_format_, value); break;
    case kIdDay: {
      const int day = clock_().tm_wday;
      // tm_wday 0 is Sunday, matching kDayNames; a day outside 0..6 from a substituted clock
      // leaves the text empty.
      if (day >= 0 && day < 7) value = kDayNames[static_cast<std::size_t>(day)];
      break;
    }
    case kIdHost: value = server.LocalHost(); break;
    case kIdIp: value = server.LocalAddressText(); break;
    case kIdNetId: value = text::Limit(server.NetworkName(), kMaxNetworkName); break;
    case kIdServer: value = server.ServerName(); break;
    case kIdUserMode: value = server.EncodeUserMode(); break;
    case kIdVersion: value = kVersionText; break;
    case kIdMediaFile: value = environment_->MediaFile(); break;
    case kIdMembers:
      if (conversation) value = text::IntToStr(environment_->MemberCount(*conversation));
      break;
    case kIdTopic:
      if (conversation) value = environment_->Topic(*conversation);
      break;
    case kIdMode:
      if (conversation) value = environment_->ModeString(*conversation);
      break;
    case kIdAudience:
      if (conversation) value = conversation->Name();
      break;
    case kIdSnick: {
      // $SNICK needs both a conversation window and a selected nick; either one missing gives
      // kLacking rather than empty text.
      if (!conversation) return IdentifierResult::kLacking;
      auto nick = environment_->SelectedNick(*conversation);
      if (!nick) return IdentifierResult::kLacking;
      value = std::move(*nick);
      break;
    }
    case kIdUrl: {
      auto link = environment_->SelectedLink();
      if (!link) return IdentifierResult::kLacking;
      value = std::move(*link);
      break;
    }
    case kIdActiveUrl:
    case kIdActiveUrlTitle:
    case kIdActiveUrlPage:
      // One page fetch serves three identifiers: with address "a" and title "t", $ACTIVEURL gives
      // "a", $ACTIVEURLTITLE "t" and $ACTIVEURLPAGE "a - t"; without a browser all three stay
      // empty.
      if (const auto page = environment_->BrowserPage()) {
        if (id != kIdActiveUrlTitle) value = page->address;
        if (id == kIdActiveUrlPage) value += " - ";
        if (id != kIdActiveUrl) value += page->title;
      }
      break;
    case kIdTorvaPath:
      // Empty unless the language has a file directory; DataDir then gives that directory in its
      // setting form.
      if (!language_.file_directory().empty()) value = platform::DataDir(language_.file_directory()).AsSetting();
      break;
    case kIdSoundPath: AppendDirectory(options.sound_path, value); break;
    case kIdLogPath: AppendDirectory(options.log_directory, value); break;
    case kIdGetPath: AppendDirectory(options.default_dcc_get_path, value); break;
    case kIdSendPath: AppendDirectory(options.default_dcc_send_path, value); break;
    case kIdTitle: value = environment_->MainWindowCaption(); break;
    case kIdClipText:
      value = environment_->ClipboardText();
      // The clipboard text is cut to kMaxClipText, 512 bytes.
      if (value.size() > kMaxClipText) value.resize(kMaxClipText);
      break;
    case kIdIdentd: value = environment_->IdentUserId(); break;
    case kIdDdeTag: value = language_.processor().dde_tag(); break;
    case kIdFservUsers: value = text::IntToStr(environment_->FileServerConnections()); break;
  }
  return IdentifierResult::kValue;
}

}  // namespace torva::script
