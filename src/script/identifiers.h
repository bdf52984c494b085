#pragma once
// The "$" identifiers of the command language ($ME, $DATE, $SNICK, ...): a fixed table
// of 32 names, looked up without regard to A-Z case, whose values come from the
// connection, the expansion's current window, the clock and the program around it.
//
// CommandLanguage installs an Identifiers of its own; the front end tells it about the
// frame, the clipboard and the other services through an IdentifierEnvironment:
//
//   language.identifiers().SetEnvironment(&desktop_facts);
//   language.identifiers().SetClock([] { return FixedLocalTime(); });   // tests

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "irc/version.h"
#include "script/script_host.h"

namespace torva::script {

class CommandLanguage;

// The table's numbers.
enum IdentifierId : int {
  kIdHash = 0,
  kIdMe,
  kIdActiveWin,
  kIdDate,
  kIdTime,
  kIdDay,
  kIdHost,
  kIdIp,
  kIdNetId,
  kIdServer,
  kIdUserMode,
  kIdVersion,
  kIdMediaFile,
  kIdMembers,
  kIdTopic,
  kIdMode,
  kIdAudience,
  kIdSnick,
  kIdUrl,
  kIdActiveUrl,
  kIdActiveUrlTitle,
  kIdActiveUrlPage,
  kIdTorvaPath,
  kIdSoundPath,
  kIdLogPath,
  kIdGetPath,
  kIdSendPath,
  kIdTitle,
  kIdClipText,
  kIdIdentd,
  kIdDdeTag,
  kIdFservUsers,
};
inline constexpr int kIdentifierCount = 32;

// The number of the identifier `word` names (any case), or -1. No allocation.
int LookupIdentifier(std::string_view word);

using irc::kVersionText;
inline constexpr std::size_t kMaxClipText = 512;

// What the program around a connection knows. Every default answers as when the service
// is missing: empty texts, no selection, no file-server connections.
class IdentifierEnvironment {
 public:
  virtual ~IdentifierEnvironment() = default;
  // The window whose tab is selected: a conversation window's name or a server window's
  // server name; empty when no tab is selected or it is another kind of window.
  virtual std::string ActiveWindowName() { return {}; }
  virtual std::string MainWindowCaption() { return {}; }
  virtual std::string ClipboardText() { return {}; }
  // The file the media player shows (empty when idle).
  virtual std::string MediaFile() { return {}; }
  // The link selected in the link catcher's list; nothing when none is.
  virtual std::optional<std::string> SelectedLink() { return std::nullopt; }
  struct Page {
    std::string address, title;
  };
  // The page the web browser shows; nothing when there is no browser to ask.
  virtual std::optional<Page> BrowserPage() { return std::nullopt; }
  // The user id the ident server offers.
  virtual std::string IdentUserId() { return {}; }
  // Open file-server connections (0 when the file server is not running).
  virtual int FileServerConnections() { return 0; }

  // A channel, query or chat window's state.
  virtual int MemberCount(irc::SessionWindow&) { return 0; }
  virtual std::string Topic(irc::SessionWindow&) { return {}; }
  virtual std::string ModeString(irc::SessionWindow&) { return {}; }
  // The first selected nickname of the window's list, without its status mark; nothing
  // when none is selected.
  virtual std::optional<std::string> SelectedNick(irc::SessionWindow&) { return std::nullopt; }
};

class Identifiers final : public IdentifierSource {
 public:
  // The local date and time now.
  using LocalClock = std::function<std::tm()>;

  explicit Identifiers(CommandLanguage& language);

  void SetEnvironment(IdentifierEnvironment* environment) {
    environment_ = environment ? environment : &no_environment_;
  }
  void SetClock(LocalClock clock);
  // strftime formats of $DATE and $TIME.
  void SetDateTimeFormats(std::string date, std::string time) {
    date_format_ = std::move(date);
    time_format_ = std::move(time);
  }

  IdentifierResult Lookup(irc::ServerWindow& server, irc::SessionWindow* current, std::string_view name,
                          std::string& value) override;
  // The value of identifier `id` (0..31); kLacking for $SNICK and $URL without a value.
  IdentifierResult Value(int id, irc::ServerWindow& server, irc::SessionWindow* current, std::string& value);

 private:
  void FormatNow(const std::string& format, std::string& value) const;

  CommandLanguage& language_;
  IdentifierEnvironment no_environment_;
  IdentifierEnvironment* environment_ = &no_environment_;
  LocalClock clock_;
  std::string date_format_ = "%d/%m/%Y";
  std::string time_format_ = "%H:%M:%S";
};

// A directory setting as $SOUNDPATH and the others give it: with a separator at its end
// ("\" unless the text uses "/" only), a lone "\" when empty.
void AppendDirectory(std::string_view dir, std::string& value);

}  // namespace torva::script
