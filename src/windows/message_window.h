#pragma once
// One conversation of one server connection: a channel, a private conversation, the
// collector of private messages, a DCC chat or a plain output window.
//
// The window keeps the member list, the channel modes and the topic, turns what the
// connection delivers into display lines, raises the user's events, runs the protection,
// auto-op and clone reactions and logs what it shows. Its widgets are reached through
// MessageWindowView; with none, it works all the same.
//
// Anything that runs the user's commands (events, executed lines) may close this window
// or others: operations keep the window alive while they run and re-check afterwards.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "irc/dispatch.h"
#include "irc/event_ids.h"
#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "platform/launcher.h"
#include "windows/channel_modes.h"
#include "windows/log_file.h"
#include "windows/member_list.h"
#include "windows/window_kind.h"
#include "windows/window_positions.h"

namespace torva::windows {

// The collector's name: byte 0xAB, "Messages", byte 0xBB.
std::string_view CollectorName();

inline constexpr std::size_t kMaxLineLength = 520;
inline constexpr std::size_t kMaxTopic = 200;
inline constexpr std::size_t kMaxPeerAddress = 80;

// The codes delivered to HandleChannelEvent (command ids and numerics) and ShowMessageLine
// (command ids, or CTCP ids for incoming CTCP: 0 ACTION, 9 SOUND, 10 MEDIA).
enum WindowCode : int {
  kCodeAction = 0,
  kCodePrivmsg = 1,
  kCodeNotice = 2,
  kCodeJoin = 4,
  kCodePart = 5,
  kCodeQuit = 6,
  kCodeMe = 7,
  kCodeMode = 8,
  kCodeNick = 9,
  kCodeCtcpSound = 9,
  kCodeCtcpMedia = 10,
  kCodeKick = 11,
  kCodeTopic = 15,
  kCodeSound = 25,
  kCodeMedia = 26,
  kCodeOpNotice = 49,
  kCodeWallChops = 113,
  kCodeTopicReply = 332,
  kCodeBanEntry = 367,
  kCodeBanEnd = 368,
  kCodeMemberAway = irc::kMemberAway,
  kCodeMemberAccount = irc::kMemberAccount,
  kCodeMemberHost = irc::kMemberHost,
};

class MessageWindow;

// A fetched page shown as a scrolling banner across the top of a channel or query window.
struct PageBanner {
  std::string address;             // the page shown
  std::string previous_address;    // the page shown before (the links chooser's "back")
  std::string text;                // the page as plain text
  std::vector<std::string> links;  // "description:address"
};

// The widgets of a window (a recorder in tests).
class MessageWindowView {
 public:
  virtual ~MessageWindowView() = default;
  virtual void AddLine(std::string_view /*display_line*/) {}
  // Member list changes: the whole list, one entry in, one entry out.
  virtual void MembersReset(const MemberList&) {}
  virtual void MemberInserted(int /*index*/, std::string_view /*display*/) {}
  virtual void MemberRemoved(int /*index*/) {}
  // A member's away state changed (the entry's text stays).
  virtual void MemberAwayChanged(int /*index*/, bool /*away*/) {}
  // Positions of the selected members of the list (0-based, in list order).
  virtual std::vector<int> SelectedMemberPositions() const { return {}; }
  virtual void SetMemberCount(std::string_view /*text*/) {}
  virtual void SetCaption(std::string_view /*caption*/) {}
  virtual void SetTabText(std::string_view /*text*/) {}
  virtual void SetHeader(std::string_view /*text*/) {}
  virtual void SetOpControls(bool /*visible*/) {}
  virtual void ShowBanList(const std::vector<std::string>& /*entries*/) {}
  // The window's banner changed; nullptr: it was removed.
  virtual void ShowBanner(const PageBanner* /*banner*/) {}
  // Whether this is the active window of the active application.
  virtual bool IsActive() const { return true; }
  // Highlights (or clears) the window's tab.
  virtual void SetAttention(bool /*on*/) {}
  virtual void Beep() {}
  // The window has closed: the tab goes.
  virtual void Closed() {}
};

// The program-wide list of recent correspondents (at most 10; a name present moves to
// the end).
class RecentCorrespondents {
 public:
  void Add(std::string_view nick);
  const std::deque<std::string>& names() const { return names_; }

 private:
  std::deque<std::string> names_;
};

// Where shown message texts are offered for their links (the catcher decides whether it
// is enabled).
class LinkOffer {
 public:
  virtual ~LinkOffer() = default;
  virtual void OfferText(std::string_view text) = 0;
};

// The window raises its events through its server window's event sink
// (irc::ServerWindow::events()).
struct MessageWindowHooks {
  MessageWindowView* view = nullptr;
  platform::Launcher* launcher = nullptr;
  RecentCorrespondents* recent = nullptr;
  LinkOffer* links = nullptr;
};

struct MessageWindowSetup {
  std::filesystem::path data_dir{};  // log folder when LogDir is empty; "zidavara.ini"
  // The EDITOR setting as it is when the log is viewed (none: the desktop's opener).
  std::function<std::string()> editor{};
  LogFile::Clock clock{};  // local time of log stamps (system clock when empty)
  // Told when the window starts closing (what it owns elsewhere goes with it).
  std::function<void(MessageWindow&)> closing{};
};

class InputLine;

// The connection of a DCC chat window, owned by the window.
class ChatStream {
 public:
  virtual ~ChatStream() = default;
  // Sends a typed line (a played one when `played`); false while the chat is not connected.
  virtual bool SendLine(std::string_view text, bool played) = 0;
  // The window is closing: a connected chat ends first, while the window is still open.
  virtual void WindowClosing() = 0;
};
}  // namespace torva::windows
namespace torva::irc {
class CommandProcessor;
}  // namespace torva::irc
namespace torva::windows {

class MessageWindow final : public irc::SessionWindow, public std::enable_shared_from_this<MessageWindow> {
 public:
  using Hooks = MessageWindowHooks;

  // Creates the window and adds it to the server window's list; starts its log when the
  // connection's settings say so.
  static std::shared_ptr<MessageWindow> Create(irc::ServerWindow& server, WindowKind kind, std::string name,
                                               Hooks hooks = {}, MessageWindowSetup setup = {});
  ~MessageWindow() override;

  // ---- irc::SessionWindow ----
  std::string Name() const override { return name_; }
  bool IsDccChat() const override { return kind_ == WindowKind::kDccChat; }
  bool IsChannel() const override { return kind_ == WindowKind::kChannel; }
  bool IsQuery() const override { return kind_ == WindowKind::kQuery; }
  void AddLine(std::string_view display_line) override { AddToWindow(display_line); }
  // Closing: a joined channel sends its part; the window leaves its server's list.
  void Close() override;
  // A channel of an ended session is no longer joined: its member list empties, its
  // caption says so, typed text is refused and closing it sends no PART.
  void SessionEnded() override;
  bool WeAreOperator() const override { return we_are_op_; }
  std::string AddressOfMember(std::string_view nick) const override;

  // ---- operations of the connection ----
  void AddToWindow(std::string_view display_line);
  void ShowMessageLine(int code, std::string_view nick, std::string_view text, std::string_view address);
  void HandleChannelEvent(int code, std::string_view nick, std::string_view text, std::string_view address);
  void SetMembers(const std::vector<std::string>& displays);
  void ApplyModeString(std::string_view modes);
  void SetTopic(std::string_view topic);
  void ShowTopic();
  int FindMember(std::string_view nick) const { return members_.Find(nick); }
  void UpdateCaption();
  // Operator status for many names ("-" takes it, "+" gives it), six per MODE line.
  void MassMode(const std::vector<std::string>& names, char sign);
  // The window became the active one: its attention mark is cleared.
  void Activated();

  // ---- logging ----
  void StartLog();
  void StopLog();
  // Stops logging, hands the log to the editor and logs again.
  void ViewLog();
  bool logging() const { return log_.logging(); }
  std::filesystem::path LogPath() const;

  // ---- window place ----
  // Whether the window takes its place from "zidavara.ini" (query windows only when the
  // program was active at their opening).
  bool UsesSavedPosition(bool app_active) const;
  std::optional<WindowRect> SavedPosition() const;
  // Stores the place (normal state only) when the window is destroyed.
  void SetPlacement(const WindowRect& rect) { placement_ = rect; }

  // ---- state ----
  WindowKind kind() const { return kind_; }
  irc::ServerWindow& server() const { return server_; }
  // The widgets that show this window (none in a headless run).
  MessageWindowView* view() const { return hooks_.view; }
  const MemberList& members() const { return members_; }
  const ChannelModes& modes() const { return modes_; }
  const std::string& topic() const { return topic_; }
  const std::string& caption() const { return caption_; }
  const std::string& last_mode_text() const { return last_mode_text_; }
  const std::string& peer_address() const { return peer_address_; }
  const std::string& peer_mask() const { return peer_mask_; }
  bool we_are_op() const { return we_are_op_; }
  bool joined() const { return joined_; }
  bool topic_seen() const { return topic_seen_; }
  bool needs_attention() const { return needs_attention_; }
  bool unread() const { return unread_; }
  bool closed() const { return closed_; }
  // The page banner across the top of the window, if one is shown.
  const std::optional<PageBanner>& banner() const { return banner_; }
  void SetBanner(PageBanner banner);
  void RemoveBanner();
  // The model of the window's input line, made on first use with the connection's command
  // processor (the widgets show its text).
  InputLine& input_line(irc::CommandProcessor& processor);
  // A channel that is not joined takes no typed text: it says so and gives false.
  bool AcceptsTypedText();

  // ---- DCC chat ----
  // The chat's connection; the window owns it from now on (an earlier one goes).
  void AttachChat(std::unique_ptr<ChatStream> chat) { chat_ = std::move(chat); }
  ChatStream* chat() const { return chat_.get(); }
  // Sends a line over the chat (a played one when `played`); false without a connected chat.
  bool SendChatLine(std::string_view text, bool played = false) { return chat_ && chat_->SendLine(text, played); }
  // The peer's "user@host" as the caption shows it.
  void SetPeerAddress(std::string_view address);
  // Raises one of the window's events; the keep-going flag afterwards.
  bool RaiseEvent(int number, std::string_view nick, std::string_view address, std::string_view text = {}) {
    return Raise(number, nick, address, text);
  }

 private:
  MessageWindow(irc::ServerWindow& server, WindowKind kind, std::string name, Hooks hooks, MessageWindowSetup setup);

  const config::OptionsRecord& Options() const { return server_.settings().options; }
  bool IsSelf(std::string_view nick) const { return nick == server_.CurrentNick(); }
  // Raises an event of this window; the answer is the keep-going flag, `allow` before
  // any handler ran.
  bool Raise(int number, std::string_view nick, std::string_view address, std::string_view text = {},
             std::span<const irc::EventParam> params = {}, bool allow = true);
  void Execute(std::string_view command) { server_.ExecuteLine(command); }
  void Show(display::Category category, std::string_view text);
  void ShowStripped(display::Category category, std::string_view text);
  void OfferLinks(std::string_view text);

  void PutMember(MemberEntry entry);
  void RemoveMember(std::string_view nick);
  void UpdateMemberCount();
  void RecordPeer(std::string_view nick, std::string_view address);

  void OnJoin(std::string_view nick, std::string_view address, std::string_view account);
  // AWAY, ACCOUNT and CHGHOST reports on a member or the query partner.
  void OnMemberReport(int code, std::string_view nick, std::string_view value);
  void OnPart(std::string_view nick, std::string_view text, std::string_view address);
  void OnQuit(std::string_view nick, std::string_view text, std::string_view address);
  void OnNick(std::string_view old_nick, std::string_view new_nick, std::string_view address);
  void OnKick(std::string_view kicker, std::string_view text, std::string_view address);
  void OnTopic(std::string_view nick, std::string_view topic, std::string_view address, bool reply);
  void OnMode(std::string_view nick, std::string_view modes, std::string_view address);
  void ChangeStatus(std::string_view target, char mark, bool adding, std::string_view actor, std::string_view address,
                    bool by_server);
  enum class Offence { kKick, kDeop, kBan };
  bool ProtectionCheck(Offence what, std::string_view actor, std::string_view address, std::string_view victim,
                       std::span<const irc::EventParam> extra_params = {});
  void AutoOpCheck(std::string_view nick, std::string_view address);
  void CloneCheck(std::string_view nick, std::string_view address);
  void Finish();

  irc::ServerWindow& server_;
  const WindowKind kind_;
  std::string name_;
  Hooks hooks_;
  MessageWindowSetup setup_;

  MemberList members_;
  ChannelModes modes_;
  std::string topic_, caption_, last_mode_text_, peer_address_, peer_mask_;
  std::optional<PageBanner> banner_;
  bool peer_away_ = false;  // the query partner's away state as last told (away-notify)
  std::string peer_away_text_;
  std::vector<std::string> ban_list_;
  bool we_are_op_ = false;
  bool joined_;
  bool topic_seen_ = false;
  bool needs_attention_ = false;
  bool unread_ = false;
  bool closed_ = false;
  std::optional<WindowRect> placement_;
  std::unique_ptr<InputLine> input_line_;
  std::unique_ptr<ChatStream> chat_;  // DCC chats only
  LogFile log_;
  std::string line_;  // scratch for building display lines
};

}  // namespace torva::windows
