/*
 * Runs one chat window (a channel, a query, the collector, a DCC chat or a display window): it
 * turns server events into display lines, keeps the channel's members, modes and topic, and builds
 * the caption from them. Incoming lines enter through ShowMessageLine and HandleChannelEvent,
 * which update state, call Raise so script handlers can suppress a line, and then Show it; Show
 * goes through AddToWindow to the view and the log. Handlers, Raise and Execute may close the
 * window, so handlers hold a shared_from_this reference and check closed_ after each such call.
 * Finish is the one teardown path: it unregisters the window, stops the log and saves the window
 * position. Kicks, deops and bans can trigger protection replies; joins can trigger auto-op and
 * clone handling, all sent through Execute.
 */
#include "windows/message_window.h"

#include "windows/input_line.h"

#include <algorithm>

#include "display/format_codes.h"
#include "irc/char_set.h"
#include "irc/match.h"
#include "irc/tokenizer.h"
#include "platform/data_dir.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

using namespace torva::text::literals;

namespace torva::windows {
namespace {

// RecentCorrespondents keeps at most this many nicks; Add drops the oldest first.
constexpr std::size_t kMaxRecent = 10;
// The caption of a channel window whose session ended: name and this mark only.
constexpr std::string_view kNotJoinedMark = " (not joined)";
// MassMode puts at most this many nicks on one MODE line, so 14 nicks go out as lines of 6, 6 and
// 2.
constexpr std::size_t kMassModePerLine = 6;

// Protect-list test: an entry holding a full address is compared part by part with the
// target's full address; any other entry is a wildcard pattern on the nick.
// A target may itself be a mask (a ban): its nick part stands for the nick.
bool ListMatches(const std::vector<std::string>& list, std::string_view target, std::string_view address) {
  // Without a known address the target is used as it stands. A plain nick then is no full address,
  // so entries that hold a full address cannot match it. A ban mask such as "a!*@h" is compared
  // whole.
  const std::string full = address.empty() ? std::string(target) : irc::FullAddress(target, address);
  const bool full_known = irc::IsFullAddress(full);
  // The text before the first '!', or the whole target when it has none: "bob!*@*" gives "bob",
  // and "bob" stays "bob".
  const std::string_view nick = target.substr(0, target.find('!'));
  for (const auto& e : list) {
    // Blank entries protect no one.
    if (e.empty()) continue;
    // An entry holding a full address only matches when the target's full address is known; every
    // other entry is a wildcard on the nick alone.
    if (irc::IsFullAddress(e) ? full_known && irc::AddressMatches(full, e, false) : irc::WildcardMatch(e, nick))
      return true;
  }
  return false;
}

std::string_view HostOf(std::string_view address) {
  const auto at = address.find('@');
  return at == std::string_view::npos ? std::string_view{} : address.substr(at + 1);
}

// A reason after its leading blanks and one ":".
std::string_view Reason(std::string_view text) {
  // For example, "  :bye now" gives "bye now".
  irc::DropLeading(text, irc::kSpace);
  return irc::WithoutColon(text);
}

// The total size is summed first, so the result is allocated once however many parts are joined.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  std::string s;
  s.reserve(n);
  for (auto p : parts) s += p;
  return s;
}

}  // namespace

std::string_view CollectorName() {
  return "\xAB"
         "Messages"
         "\xBB";
}

// Any earlier entry for the nick is removed, ignoring case, before the new one is appended. A nick
// therefore appears once, newest last, in its latest spelling. For example, adding "Bob" when
// "bob" is held moves it to the end as "Bob".
void RecentCorrespondents::Add(std::string_view nick) {
  std::erase_if(names_, [&](const std::string& n) { return text::EqualsNoCase(n, nick); });
  names_.emplace_back(nick);
  while (names_.size() > kMaxRecent) names_.pop_front();
}

// ---- creation and closing -------------------------------------------------------------

MessageWindow::MessageWindow(irc::ServerWindow& server, WindowKind kind, std::string name, Hooks hooks,
                             MessageWindowSetup setup)
    : server_(server),
      kind_(kind),
      name_(std::move(name)),
      hooks_(hooks),
      setup_(std::move(setup)),
      joined_(kind == WindowKind::kChannel),
      log_([&server](display::Category category, std::string_view text) { server.Show(category, text); },
           setup_.clock) {}

// The window is built straight into a shared_ptr because Close, Finish and the event handlers call
// shared_from_this, which needs an owning shared_ptr.
std::shared_ptr<MessageWindow> MessageWindow::Create(irc::ServerWindow& server, WindowKind kind, std::string name,
                                                     Hooks hooks, MessageWindowSetup setup) {
  std::shared_ptr<MessageWindow> w(new MessageWindow(server, kind, std::move(name), hooks, std::move(setup)));
  server.AddWindow(w);
  const auto& o = w->Options();
  if (o.use_window_tags && hooks.view)
    hooks.view->SetHeader(Cat({" ", server.CurrentNick(), " on ", server.ServerName()}));
  w->UpdateCaption();
  // Channels log when log_channels is set, queries and the collector when log_priv_msg is set, and
  // DCC chats when log_dcc_chats is set. Other kinds never start a log here.
  const bool autolog = (kind == WindowKind::kChannel && o.log_channels) ||
                       ((kind == WindowKind::kQuery || kind == WindowKind::kCollector) && o.log_priv_msg) ||
                       (kind == WindowKind::kDccChat && o.log_dcc_chats);
  if (autolog) w->StartLog();
  // Only a new query beeps and may send an automatic WHOIS for its partner.
  if (kind == WindowKind::kQuery) {
    if (hooks.view) hooks.view->Beep();
    if (o.auto_whois_on_msg) w->Execute(Cat({"/WHOIS ", w->name_}));
  }
  return w;
}

InputLine& MessageWindow::input_line(irc::CommandProcessor& processor) {
  // The InputLine is made on the first call and bound to the processor given then. Later calls
  // return that same line and ignore their argument.
  if (!input_line_) input_line_ = std::make_unique<InputLine>(*this, processor);
  return *input_line_;
}

MessageWindow::~MessageWindow() = default;  // the log closes without its closing line

// Calling Close again after the window has closed does nothing.
void MessageWindow::Close() {
  if (closed_) return;
  // Keeps the window alive even if the PART or the chat's closing drops the last other owner.
  auto self = shared_from_this();
  if (kind_ == WindowKind::kChannel && joined_) {
    joined_ = false;
    // joined_ is cleared before the PART is sent, so anything that runs from the PART sees a
    // window that is no longer joined, and a nested Close sends no second PART.
    Execute(Cat({"/PART ", name_}));
  }
  // A chat ends (and says so, and raises its close event) while the window is still open.
  if (chat_) chat_->WindowClosing();
  // The chat's closing can already have finished the window; Finish must not run twice.
  if (closed_) return;
  Finish();
}

// The window stays open after its session ends. It loses its members and operator controls, and
// its caption gets the not-joined mark.
void MessageWindow::SessionEnded() {
  if (kind_ != WindowKind::kChannel || !joined_) return;
  joined_ = false;
  // A window that is already closed still has joined_ cleared, but its view is left untouched.
  if (closed_) return;
  members_.Clear();
  if (hooks_.view) hooks_.view->MembersReset(members_);
  UpdateMemberCount();
  if (we_are_op_) {
    we_are_op_ = false;
    if (hooks_.view) hooks_.view->SetOpControls(false);
  }
  UpdateCaption();
}

// Only a channel that is not joined refuses typed text; every other window accepts it.
bool MessageWindow::AcceptsTypedText() {
  if (kind_ != WindowKind::kChannel || joined_) return true;
  Show(display::kErrorMessage, Cat({"Not joined to ", name_, ": the text was not sent (/join ", name_, ")"}));
  return false;
}

// Finish runs only once. Setting closed_ before the callbacks makes every handler that checks
// closed_ stop early.
void MessageWindow::Finish() {
  if (closed_) return;
  auto self = shared_from_this();
  closed_ = true;
  if (setup_.closing) setup_.closing(*this);
  // From here on, the server no longer finds this window by its name.
  server_.RemoveWindow(this);
  log_.Stop();
  // The position is saved only when a placement is known and a data directory is set. DCC chats
  // and display windows never save theirs.
  if (placement_ && kind_ != WindowKind::kDccChat && kind_ != WindowKind::kDisplay && !setup_.data_dir.empty()) {
    const auto file = config::IniFile::Open(platform::DataDir(setup_.data_dir).File(kPositionsFileName));
    (void)WriteWindowPosition(*file, name_, *placement_);
  }
  if (hooks_.view) hooks_.view->Closed();
}

// A query uses its saved position only while the application is active; channels and the collector
// always use theirs.
bool MessageWindow::UsesSavedPosition(bool app_active) const {
  return kind_ == WindowKind::kChannel || kind_ == WindowKind::kCollector ||
         (kind_ == WindowKind::kQuery && app_active);
}

// Without a data directory there is nothing to read.
std::optional<WindowRect> MessageWindow::SavedPosition() const {
  if (setup_.data_dir.empty()) return std::nullopt;
  const auto file = config::IniFile::Open(platform::DataDir(setup_.data_dir).File(kPositionsFileName));
  return ReadWindowPosition(*file, name_);
}

// ---- display --------------------------------------------------------------------------

void MessageWindow::AddToWindow(std::string_view display_line) {
  // The view and the log both get the line cut to kMaxLineLength.
  const std::string_view line = display_line.substr(0, kMaxLineLength);
  // After the first line shown since joining, a topic change is news worth a line.
  topic_seen_ = true;
  if (hooks_.view) {
    // Attention is raised once per stretch of inactivity, with one optional beep. Activated clears
    // it, so the next unseen line can raise it again.
    if (!hooks_.view->IsActive() && !needs_attention_) {
      needs_attention_ = true;
      hooks_.view->SetAttention(true);
      if (Options().beep_on_inactive) hooks_.view->Beep();
    }
    hooks_.view->AddLine(line);
  }
  log_.WriteLine(line);
}

void MessageWindow::Activated() {
  if (!needs_attention_) return;
  needs_attention_ = false;
  if (hooks_.view) hooks_.view->SetAttention(false);
}

// The category is a single leading character: the stored line is the category followed by the
// text.
void MessageWindow::Show(display::Category category, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line += category;
  line += text;
  AddToWindow(line);
}

// Links are not offered once the window has closed.
void MessageWindow::OfferLinks(std::string_view text) {
  if (hooks_.links && !closed_) hooks_.links->OfferText(text);
}

void MessageWindow::ShowStripped(display::Category category, std::string_view text) {
  Show(category, display::StripCodes(text));
}

// Without an event sink the caller's default `allow` is returned unchanged. With a sink, the
// handlers decide, and they may close this window; callers therefore check closed_ afterwards.
bool MessageWindow::Raise(int number, std::string_view nick, std::string_view address, std::string_view text,
                          std::span<const irc::EventParam> params, bool allow) {
  irc::EventSink* events = server_.events();
  if (!events) return allow;
  irc::EventArgs args{nick, address, text, {}, params, this, allow};
  return events->RaiseEvent(server_, number, args);
}

// Empty when the nick is not a member or its address is not known yet.
std::string MessageWindow::AddressOfMember(std::string_view nick) const {
  const MemberEntry* e = members_.Get(nick);
  return e && e->address ? e->address->address : std::string();
}

void MessageWindow::UpdateCaption() {
  // For example, joined channel "#a" with modes "+nt" and topic "hi" gives "#a [+nt] hi". If it is
  // not joined, the caption is the name plus the not-joined mark. A DCC chat with "bob" gives
  // "DCC-bob", and a known peer address adds " [u@h]".
  std::string c = kind_ == WindowKind::kDccChat ? Cat({"DCC-", name_}) : name_;
  if (kind_ == WindowKind::kChannel && !joined_) {
    c += kNotJoinedMark;
  } else if (kind_ == WindowKind::kChannel) {
    // last_mode_text_ is refreshed only while the channel is joined.
    last_mode_text_ = modes_.ModeText().substr(0, kMaxLastModeText);
    c += ' ';
    if (!last_mode_text_.empty()) c.append("[").append(last_mode_text_).append("] ");
    c += topic_;
  }
  if (!peer_address_.empty()) c.append(" [").append(peer_address_).append("]");
  caption_ = std::move(c);
  if (hooks_.view) hooks_.view->SetCaption(caption_);
}

void MessageWindow::SetPeerAddress(std::string_view address) {
  peer_address_ = address.substr(0, kMaxPeerAddress);
  // The mask is built with mask type 3 from nick!address, then cut to the same limit as the
  // address.
  peer_mask_ = irc::MakeAddressMask(3, irc::FullAddress(name_, peer_address_)).substr(0, kMaxPeerAddress);
  UpdateCaption();
}

void MessageWindow::RecordPeer(std::string_view nick, std::string_view address) {
  if (address.empty()) return;
  // In a channel, RecordAddress keeps the first address known for each member.
  if (kind_ == WindowKind::kChannel) {
    members_.RecordAddress(nick, address);
    return;
  }
  // A query or chat stores only the partner's first address; later changes reach it through
  // OnMemberReport.
  if ((kind_ != WindowKind::kQuery && kind_ != WindowKind::kDccChat) || !peer_address_.empty() ||
      !text::EqualsNoCase(nick, name_))
    return;
  peer_address_ = address.substr(0, kMaxPeerAddress);
  peer_mask_ = irc::MakeAddressMask(3, irc::FullAddress(nick, peer_address_)).substr(0, kMaxPeerAddress);
  UpdateCaption();
}

// ---- message lines --------------------------------------------------------------------

void MessageWindow::ShowMessageLine(int code, std::string_view nick, std::string_view text, std::string_view address) {
  // Raise below can close the window; this reference keeps it alive until the function returns.
  auto self = shared_from_this();
  const bool me = IsSelf(nick);
  // The sender's address is stored before any event fires, so handlers can already find it.
  if (!me) RecordPeer(nick, address);
  const auto& o = Options();
  switch (code) {
    case kCodePrivmsg: {
      if (text.empty()) return;
      // Our own line is highlighted only when hilite_own_msg is set; otherwise any non-empty
      // highlight word found anywhere in the text, ignoring case, highlights it. For example, the
      // word "tor" highlights "torva rocks".
      bool hilite = me && o.hilite_own_msg;
      for (const auto& word : o.highlight_list) {
        if (hilite) break;
        hilite = !word.empty() && text::FindNoCase(text, word) != std::string_view::npos;
      }
      if (!me) {
        unread_ = true;
        if (kind_ == WindowKind::kCollector && hooks_.recent) hooks_.recent->Add(nick);
        // A handler can suppress the line, or close the window, before anything is shown.
        if (!Raise(irc::kOnText, nick, address, text) || closed_) return;
      }
      // A highlighted line is wrapped in the same control byte on both sides.
      const std::string_view mark = hilite ? "\x05" : "";
      if (me && o.hide_own_nick)
        Show(display::kNormalText, Cat({mark, "> ", text, mark}));
      else
        Show(display::kNormalText, Cat({mark, "<", nick, "> ", text, mark}));
      if (hilite && o.hilite_beep && hooks_.view) hooks_.view->Beep();
      OfferLinks(text);
      return;
    }
    case kCodeAction:
    case kCodeMe:
      // Our own actions raise no event and are always shown.
      if (!me && (!Raise(irc::kOnAction, nick, address, text) || closed_)) return;
      Show(display::kAction, Cat({nick, " ", text}));
      // Only kCodeMe lines, not kCodeAction lines, are offered for links.
      if (code == kCodeMe) OfferLinks(text);
      return;
    case kCodeNotice:
      if (text.empty()) return;
      if (!me && (!Raise(irc::kOnNotice, nick, address, text) || closed_)) return;
      Show(display::kNotice, Cat({nick, ": ", text}));
      OfferLinks(text);
      return;
    // Op notices and wallchops raise no event; only op notices are scanned for links.
    case kCodeOpNotice:
    case kCodeWallChops:
      if (text.empty()) return;
      Show(display::kWallop, Cat({nick, ": ", text}));
      if (code == kCodeOpNotice) OfferLinks(text);
      return;
    case kCodeSound:
    case kCodeMedia:
    case kCodeCtcpSound:
    case kCodeCtcpMedia: Show(display::kMedia, Cat({nick, " ", text})); return;
    default: return;
  }
}

// ---- channel events -------------------------------------------------------------------

void MessageWindow::HandleChannelEvent(int code, std::string_view nick, std::string_view text,
                                       std::string_view address) {
  // Events that arrive after the window has closed are dropped.
  if (closed_) return;
  auto self = shared_from_this();
  const bool channel = kind_ == WindowKind::kChannel;
  switch (code) {
    case kCodeAction:
    // Message lines are not handled on this path: they only produce an error line.
    case kCodeMe: Show(display::kErrorMessage, "Unprocessed action"); return;
    case kCodePrivmsg: Show(display::kErrorMessage, "unprocessed message"); return;
    case kCodeNotice: Show(display::kErrorMessage, "unprocessed notice"); return;
    case kCodeJoin:
      if (channel) OnJoin(nick, address, text);
      return;
    case kCodeMemberAway:
    case kCodeMemberAccount:
    // These reports also reach queries and chats; OnMemberReport sorts them out by window kind.
    case kCodeMemberHost: OnMemberReport(code, nick, text); return;
    case kCodePart:
      if (channel) OnPart(nick, text, address);
      return;
    case kCodeQuit:
      if (channel) OnQuit(nick, text, address);
      return;
    case kCodeMode:
      if (channel) OnMode(nick, text, address);
      return;
    case kCodeNick:
      // The partner of a query or chat renamed themselves, so the window takes the new name. The
      // server is told so that its lookup by name follows the change.
      if (channel) {
        OnNick(nick, text, address);
      } else if ((kind_ == WindowKind::kQuery || kind_ == WindowKind::kDccChat) && text::EqualsNoCase(name_, nick) &&
                 !text.empty()) {
        name_ = text;
        server_.WindowRenamed(this);
        if (hooks_.view) hooks_.view->SetTabText(kind_ == WindowKind::kDccChat ? Cat({"DCC-", name_}) : name_);
        UpdateCaption();
      }
      return;
    case kCodeKick:
      if (channel) OnKick(nick, text, address);
      return;
    case kCodeTopic:
    case kCodeTopicReply:
      if (channel) OnTopic(nick, text, address, code == kCodeTopicReply);
      return;
    case kCodeSound:
      RecordPeer(nick, address);
      if (!IsSelf(nick) && (!Raise(irc::kOnSound, nick, address, text) || closed_)) return;
      Show(display::kMedia, Cat({nick, " ", text}));
      return;
    case kCodeBanEntry:
      // Ban entries collect until the end reply, which shows them all at once and then empties the
      // list for the next request.
      if (channel) ban_list_.emplace_back(text);
      return;
    case kCodeBanEnd:
      if (!channel) return;
      if (hooks_.view) hooks_.view->ShowBanList(ban_list_);
      ban_list_.clear();
      return;
    default: return;
  }
}

// Put can move the entry, so the view first removes it at its old place and then inserts it at its
// new one. Away state is sent again after the insert because the inserted row carries only its
// display text.
void MessageWindow::PutMember(MemberEntry entry) {
  int old_index = -1;
  const int index = members_.Put(std::move(entry), &old_index);
  if (!hooks_.view) return;
  if (old_index >= 0) hooks_.view->MemberRemoved(old_index);
  hooks_.view->MemberInserted(index, members_.DisplayAt(static_cast<std::size_t>(index)));
  if (members_.at(static_cast<std::size_t>(index)).away) hooks_.view->MemberAwayChanged(index, true);
}

// Nicks that are not members change nothing and leave the count alone.
void MessageWindow::RemoveMember(std::string_view nick) {
  const int index = members_.Remove(nick);
  if (index < 0) return;
  if (hooks_.view) hooks_.view->MemberRemoved(index);
  UpdateMemberCount();
}

void MessageWindow::UpdateMemberCount() {
  if (!hooks_.view || !Options().show_member_count) return;
  // The count is followed by a cp874-encoded literal.
  hooks_.view->SetMemberCount(Cat({text::IntToStr(static_cast<long long>(members_.size())), " รายชื่อ"_cp874}));
}

// Assign replaces the whole list, so the view is reset rather than patched row by row.
void MessageWindow::SetMembers(const std::vector<std::string>& displays) {
  members_.Assign(displays);
  if (hooks_.view) hooks_.view->MembersReset(members_);
  UpdateMemberCount();
  // Operator status held on joining (a channel we made, a rejoin) shows only in the
  // names list: without this, protection and auto-op stayed off until a MODE came.
  if (const MemberEntry* me = members_.Get(server_.CurrentNick()); me && me->mark == '@' && !we_are_op_) {
    we_are_op_ = true;
    if (hooks_.view) hooks_.view->SetOpControls(Options().use_op_control_panel);
  }
}

// `account` arrives as the event text of the join.
void MessageWindow::OnJoin(std::string_view nick, std::string_view address, std::string_view account) {
  const bool me = IsSelf(nick);
  if (me) {
    const bool was_joined = joined_;
    joined_ = true;
    topic_seen_ = false;
    // The caption changes only when this join ends a not-joined state.
    if (!was_joined) UpdateCaption();
  } else {
    MemberEntry e;
    e.nick = nick;
    if (!address.empty()) e.address = MemberAddress{std::string(address)};
    e.account = account;
    PutMember(std::move(e));
    UpdateMemberCount();
    // Auto-op is tried only while we hold operator status. Either check can close the window, so
    // each one is followed by a test of closed_.
    if (we_are_op_) AutoOpCheck(nick, address);
    if (closed_) return;
    CloneCheck(nick, address);
    if (closed_) return;
  }
  // Our own join raises kOnJoined; anyone else's raises kOnJoin.
  if (!Raise(me ? irc::kOnJoined : irc::kOnJoin, nick, address) || closed_) return;
  if (!Options().hide_joins_parts)
    ShowStripped(display::kJoin, Cat({nick, " [", address, "] ", "เข้ามาห้อง "_cp874, name_}));
  // The user's own join line belongs to joining: the topic is not seen yet.
  if (me) topic_seen_ = false;
}

// An empty value means the member is back or has no account; a non-empty one means away, or names
// the account or the new host.
void MessageWindow::OnMemberReport(int code, std::string_view nick, std::string_view value) {
  if (kind_ == WindowKind::kChannel) {
    switch (code) {
      case kCodeMemberAway: {
        const MemberEntry* e = members_.Get(nick);
        // Reports for non-members, or ones that leave the away state as it is, change nothing and
        // reach no view.
        if (!e || e->away == !value.empty()) return;
        const int index = members_.SetAway(nick, !value.empty());
        if (hooks_.view) hooks_.view->MemberAwayChanged(index, !value.empty());
        return;
      }
      // Account changes are stored silently, without a line or a view update.
      case kCodeMemberAccount: members_.SetAccount(nick, value); return;
      case kCodeMemberHost:
        // A changed address, not a member who left and came back: one quiet line.
        if (members_.ReplaceAddress(nick, value) < 0) return;
        Show(display::kChannelNotices, Cat({nick, " changed host to ", value}));
        return;
      default: return;
    }
  }
  // The partner of a query or chat: state changes are told there, once each.
  if ((kind_ != WindowKind::kQuery && kind_ != WindowKind::kDccChat) || !text::EqualsNoCase(nick, name_)) return;
  if (code == kCodeMemberAway) {
    const bool away = !value.empty();
    // A repeated "back", or an away with the same text, is dropped. A new away text is shown even
    // while the partner is already away.
    if (away == peer_away_ && (!away || value == peer_away_text_)) return;
    peer_away_ = away;
    peer_away_text_ = value;
    Show(display::kAwayMessage, away ? Cat({nick, " is away: ", value}) : Cat({nick, " is back"}));
  } else if (code == kCodeMemberHost && value != peer_address_) {
    peer_address_ = value.substr(0, kMaxPeerAddress);
    peer_mask_ = irc::MakeAddressMask(3, irc::FullAddress(nick, peer_address_)).substr(0, kMaxPeerAddress);
    UpdateCaption();
    Show(display::kChannelNotices, Cat({nick, " changed host to ", peer_address_}));
  }
}

// The member leaves the list before the event fires, so handlers already find them gone. Our own
// part raises no event.
void MessageWindow::OnPart(std::string_view nick, std::string_view text, std::string_view address) {
  RemoveMember(nick);
  const std::string_view reason = Reason(text);
  if (!IsSelf(nick) && (!Raise(irc::kOnPart, nick, address, reason) || closed_)) return;
  if (Options().hide_joins_parts) return;
  const std::string tail = reason.empty() ? std::string() : Cat({" (", reason, ")"});
  ShowStripped(display::kPart, Cat({nick, " [", address, "] ", "ออกไปจาก "_cp874, name_, tail}));
}

void MessageWindow::OnQuit(std::string_view nick, std::string_view text, std::string_view address) {
  // A quitting nick that is not a member of this channel leaves no line here.
  if (!members_.Get(nick)) return;
  RemoveMember(nick);
  const std::string_view reason = Reason(text);
  // Handlers receive the quit text both as the event text and as "quitmsg".
  const irc::EventParam quit[] = {{"quitmsg", reason}};
  if (!IsSelf(nick) && (!Raise(irc::kOnQuit, nick, address, reason, quit) || closed_)) return;
  if (Options().hide_joins_parts) return;
  ShowStripped(display::kNote, Cat({nick, " [", address, "] ", "ออกไปจาก IRC ("_cp874, reason, ")"}));
}

void MessageWindow::OnNick(std::string_view old_nick, std::string_view new_nick, std::string_view address) {
  const MemberEntry* found = members_.Get(old_nick);
  if (!found || new_nick.empty()) return;
  // The entry is copied before Remove because `found` points into the list and does not survive
  // the removal.
  MemberEntry renamed = *found;
  renamed.nick = new_nick;
  // A newly known address replaces the old one, cut to kMaxMemberAddress; without one, the old
  // address carries over.
  if (!address.empty()) renamed.address = MemberAddress{std::string(address.substr(0, kMaxMemberAddress))};
  // Remove and Put together re-sort the entry under its new nick and re-hash it. The view gets the
  // removal here and the insertion from PutMember.
  const int old_index = members_.Remove(old_nick);
  if (hooks_.view) hooks_.view->MemberRemoved(old_index);
  PutMember(std::move(renamed));
  // Our own nick change updates the header and raises no event.
  if (IsSelf(old_nick)) {
    Show(display::kChannelNotices, Cat({"ตอนนี้คุณใช้ชื่อเป็น "_cp874, new_nick}));
    if (Options().use_window_tags && hooks_.view)
      hooks_.view->SetHeader(Cat({" ", new_nick, " on ", server_.ServerName()}));
    return;
  }
  const irc::EventParam nicks[] = {{"OldNick", old_nick}, {"NewNick", new_nick}};
  if (!Raise(irc::kOnNick, old_nick, address, {}, nicks) || closed_) return;
  Show(display::kChannelNotices, Cat({old_nick, " เปลี่ยนชื่อเป็น "_cp874, new_nick}));
}

void MessageWindow::OnKick(std::string_view kicker, std::string_view text, std::string_view address) {
  std::string_view rest = text;
  // The text is "victim :reason"; the first token names the victim.
  const std::string victim(irc::TakeToken(rest, irc::kSpace));
  const std::string reason(Reason(rest));
  if (victim.empty()) return;
  // We were kicked. The line goes to the server window because this window is about to finish.
  if (text::EqualsNoCase(victim, server_.CurrentNick())) {
    joined_ = false;
    // Out of the lookup at once: whatever runs from here on finds no window by this name.
    server_.RemoveWindow(this);
    server_.Show(display::kKick, Cat({kicker, " ได้เตะคุณออกจากห้อง "_cp874, name_, " (", reason, ")"}));
    const irc::EventParam kicked[] = {{"kickmsg", reason}};
    // The rejoin is sent only when no handler vetoed the kicked event and auto_rejoin is set; the
    // window finishes either way.
    const bool allow = Raise(irc::kOnKicked, kicker, address, reason, kicked);
    if (allow && Options().auto_rejoin) Execute(Cat({"/JOIN ", name_}));
    Finish();
    return;
  }
  // Stores the kicker's address if this is the first time it is known.
  members_.RecordAddress(kicker, address);
  const irc::EventParam kick[] = {{"kickmsg", reason}};
  // ProtectionCheck raises kOnKick and may answer the kick. Its result only decides whether the
  // line is shown: the victim leaves the list either way.
  const bool allow = ProtectionCheck(Offence::kKick, kicker, address, victim, kick);
  if (closed_) return;
  RemoveMember(victim);
  if (allow) Show(display::kKick, Cat({kicker, " เตะผู้เล่น "_cp874, victim, " ห้อง "_cp874, name_, " (", reason, ")"}));
}

void MessageWindow::SetBanner(PageBanner banner) {
  banner_ = std::move(banner);
  // The view gets a pointer into the stored banner, valid until the banner is replaced or removed.
  if (hooks_.view) hooks_.view->ShowBanner(&*banner_);
}

void MessageWindow::RemoveBanner() {
  if (!banner_) return;
  banner_.reset();
  if (hooks_.view) hooks_.view->ShowBanner(nullptr);
}

// Characters below 32 are dropped and the length is capped at kMaxTopic. For example, "a\tb"
// becomes "ab".
void MessageWindow::SetTopic(std::string_view topic) {
  topic_.clear();
  for (char c : topic)
    if (static_cast<unsigned char>(c) >= 32 && topic_.size() < kMaxTopic) topic_ += c;
  UpdateCaption();
}

void MessageWindow::ShowTopic() { Show(display::kChannelNotices, Cat({name_, " topic: ", topic_})); }

void MessageWindow::OnTopic(std::string_view nick, std::string_view topic, std::string_view address, bool reply) {
  // The old topic is kept for the "lasttopic" parameter.
  const std::string last = topic_;
  SetTopic(topic);
  if (reply) {
    // A topic reply is shown only once a line has been shown since joining; the first reply after
    // a join sets the topic and caption quietly.
    if (topic_seen_) Show(display::kChannelNotices, Cat({nick, " ได้เปลี่ยนหัวข้อห้องเป็น \""_cp874, topic, "\""}));
    topic_seen_ = true;
    return;
  }
  const bool me = IsSelf(nick);
  // A change seen before any line since joining is shown only when we made it; others' changes
  // still raise kOnTopic.
  const bool seen = topic_seen_;
  topic_seen_ = true;
  const irc::EventParam last_topic[] = {{"lasttopic", last}};
  if (!me && (!Raise(irc::kOnTopic, nick, address, topic, last_topic) || closed_)) return;
  if (seen || me) Show(display::kChannelNotices, Cat({nick, " แก้ใขหัวข้อเป็น  \""_cp874, topic, "\""}));
}

// ---- modes ----------------------------------------------------------------------------

void MessageWindow::OnMode(std::string_view nick, std::string_view text, std::string_view address) {
  // Also stores the setter's address the first time it is known.
  members_.RecordAddress(nick, address);
  // A mode counts as server-set when the nick equals the address.
  const bool by_server = nick == address;
  // The snapshot supplies "lastmode", "lastkey" and "lastlimit" to the event.
  const ChannelModes before = modes_;
  std::string_view params = text;
  // Parameters are taken in order as the letters need them. For "+ov-k a b x", 'o' takes "a", 'v'
  // takes "b", and '-k' clears the key and takes "x".
  const std::string_view letters = irc::TakeToken(params, irc::kSpace);
  bool adding = true, changed = false;
  for (char c : letters) {
    switch (c) {
      case '+':
      case '-': adding = c == '+'; break;
      case 'b': {
        const std::string mask(irc::TakeToken(params, irc::kSpace));
        // A removed ban still consumes its mask but raises nothing.
        if (!adding) break;
        const irc::EventParam ban[] = {{"banmask", mask}};
        // Only a mask equal to our own nick raises the banned events; other masks raise the
        // server-ban event or go through the ban protection.
        if (!text::EqualsNoCase(mask, server_.CurrentNick())) {
          if (by_server)
            Raise(irc::kOnServerBan, nick, address, {}, ban);
          else
            ProtectionCheck(Offence::kBan, nick, address, mask, ban);
        } else if (by_server) {
          Raise(irc::kOnServerBanned, "*", "*@*", {}, ban);
        } else {
          Raise(irc::kOnBanned, nick, address, {}, ban);
        }
        break;
      }
      case 'k':
        modes_.k = adding;
        modes_.key = adding ? std::string(irc::TakeToken(params, irc::kSpace)) : std::string();
        // Removing the key still consumes one parameter, even though the value is dropped.
        if (!adding) irc::TakeToken(params, irc::kSpace);
        changed = true;
        break;
      case 'l':
        modes_.l = adding;
        // A limit takes a parameter only when it is being set.
        modes_.limit = adding ? std::string(irc::TakeToken(params, irc::kSpace)) : std::string();
        changed = true;
        break;
      case 'i':
      case 'm':
      case 'n':
      case 'p':
      case 's':
      case 't':
      case 'z':
        *modes_.Flag(c) = adding;
        changed = true;
        break;
      case 'o':
      // Operator and q changes leave `changed` false, so on their own they raise no kOnMode.
      case 'q': {
        const std::string target(irc::TakeToken(params, irc::kSpace));
        ChangeStatus(target, c == 'o' ? '@' : '.', adding, nick, address, by_server);
        break;
      }
      case 'v': {
        const std::string target(irc::TakeToken(params, irc::kSpace));
        // The entry is re-put only when its voice actually changes, which spares the view a
        // needless move.
        if (const MemberEntry* e = members_.Get(target); e && e->voice != adding) {
          MemberEntry voiced = *e;
          voiced.voice = adding;
          PutMember(std::move(voiced));
        }
        changed = true;
        break;
      }
      default: break;
    }
    // Once a handler has closed the window, the remaining letters are left unparsed.
    if (closed_) return;
  }
  bool allow = true;
  // The mode event fires only for others' changes to flags, key, limit or voice.
  if (changed && !IsSelf(nick)) {
    const std::string last_mode = before.ModeText(), mode = modes_.ModeText();
    const irc::EventParam vars[] = {{"key", modes_.key},         {"lastkey", before.key}, {"lastmode", last_mode},
                                    {"lastlimit", before.limit}, {"limit", modes_.limit}, {"mode", mode}};
    allow = Raise(by_server ? irc::kOnServerMode : irc::kOnMode, nick, address, text, vars);
    if (closed_) return;
  }
  // The caption is refreshed even when a handler suppressed the line.
  if (allow) ShowStripped(display::kChannelNotices, Cat({nick, " ตั้งโหมด : "_cp874, text}));
  UpdateCaption();
}

void MessageWindow::ChangeStatus(std::string_view target, char mark, bool adding, std::string_view actor,
                                 std::string_view address, bool by_server) {
  if (const MemberEntry* e = members_.Get(target)) {
    // Only the given mark is added or cleared. For example, "-o" on a member marked '.' changes
    // nothing, and "+o" on a '.' member replaces the '.' with '@'.
    if ((e->mark == mark) != adding) {
      MemberEntry changed = *e;
      changed.mark = adding ? mark : 0;
      PutMember(std::move(changed));
    }
  }
  const irc::EventParam victim[] = {{"victim", target}, {"opserver", actor}};
  // Our own status drives we_are_op_, which gates protection and auto-op, and the op controls.
  if (text::EqualsNoCase(target, server_.CurrentNick())) {
    we_are_op_ = adding;
    if (hooks_.view) hooks_.view->SetOpControls(adding && Options().use_op_control_panel);
    if (by_server)
      Raise(adding ? irc::kOnServerOpped : irc::kOnServerDeopped, "*", "*@*");
    else
      Raise(adding ? irc::kOnOped : irc::kOnDeoped, actor, address);
  } else if (!adding) {
    // Someone else lost status: server deops only raise an event, while user deops go through the
    // deop protection.
    if (by_server)
      Raise(irc::kOnServerDeop, actor, address, {}, std::span(victim, 1));
    else
      ProtectionCheck(Offence::kDeop, actor, address, target);
  } else if (by_server) {
    Raise(irc::kOnServerOp, actor, address, {}, victim);
  } else {
    Raise(irc::kOnOp, actor, address, {}, std::span(victim, 1));
  }
}

// Modes set this way raise no events and show no line; only the caption changes.
void MessageWindow::ApplyModeString(std::string_view modes) {
  modes_.ApplyModeString(modes);
  UpdateCaption();
}

// ---- reactions ------------------------------------------------------------------------

bool MessageWindow::ProtectionCheck(Offence what, std::string_view actor, std::string_view address,
                                    std::string_view victim, std::span<const irc::EventParam> extra_params) {
  // Actors named X or W, our own actions, and acts on oneself raise no event and are allowed.
  if (text::EqualsNoCase(actor, "X") || text::EqualsNoCase(actor, "W") || IsSelf(actor) ||
      text::EqualsNoCase(actor, victim))
    return true;
  // A ban names a mask; its nick part stands for the victim.
  const std::string_view victim_nick = what == Offence::kBan ? victim.substr(0, victim.find('!')) : victim;
  // The victim comes first, followed by the caller's extra parameters.
  std::vector<irc::EventParam> params{{"victim", victim_nick}};
  params.insert(params.end(), extra_params.begin(), extra_params.end());
  const int event = what == Offence::kKick ? irc::kOnKick : what == Offence::kDeop ? irc::kOnDeop : irc::kOnBan;
  const bool allow = Raise(event, actor, address, {}, params);
  if (!allow || closed_) return allow;
  const auto& o = Options();
  // Replies are sent only when protection is on and we hold operator status.
  if (!o.enable_protect || !we_are_op_) return allow;
  std::string victim_address;
  // A ban victim is a mask, so no address is looked up for it; ListMatches uses the mask itself.
  if (what != Offence::kBan)
    if (const MemberEntry* e = members_.Get(victim); e && e->address) victim_address = e->address->address;
  // A reply is sent only when the victim is protected and the actor is not.
  if (!ListMatches(o.protect_list, victim, victim_address) || ListMatches(o.protect_list, actor, address)) return allow;
  switch (what) {
    case Offence::kKick: Execute(Cat({"/KICK ", name_, " ", actor, " Don't kick ", victim})); break;
    // Deops the actor and re-ops the victim in one line, such as "/MODE #c -o+o bad good".
    case Offence::kDeop: Execute(Cat({"/MODE ", name_, " -o+o ", actor, " ", victim})); break;
    case Offence::kBan: {
      if (!o.enable_ban_protect) break;
      const std::string actor_mask =
          irc::MakeAddressMask(irc::MaskTypeOrBanMethod(-1, o.ban_method), irc::FullAddress(actor, address));
      const std::string kick = Cat({"/KICK ", name_, " ", actor, " That was a bad idea"});
      // Deops the actor, lifts the ban on the victim's mask and bans a mask made from the actor's
      // address. The kick follows only if the window is still open.
      Execute(Cat({"/MODE ", name_, " -o-b+b ", actor, " ", victim, " ", actor_mask}));
      if (!closed_) Execute(kick);
      break;
    }
  }
  return allow;
}

void MessageWindow::AutoOpCheck(std::string_view nick, std::string_view address) {
  const auto& o = Options();
  if (!o.enable_auto_op) return;
  // Auto-op patterns are matched against "nick!address".
  const std::string full = Cat({nick, "!", address});
  // One grant per joiner, however many entries match.
  for (const auto& entry : o.auto_op_list)
    if (!entry.empty() && irc::WildcardMatch(entry, full)) {
      Execute(Cat({"/MODE ", name_, " +o ", nick}));
      return;
    }
}

void MessageWindow::CloneCheck(std::string_view nick, std::string_view address) {
  const std::string_view host = HostOf(address);
  // Counted, not listed: thousands of users behind one gateway host must not make every
  // join cost as much as the members before it.
  std::size_t count = members_.CountWithHost(host);
  // The joiner is already in the list, so a count of 2 means one other member shares their host.
  if (count < 2) return;
  // The user never counts as a clone of anyone: their own entry is left out.
  if (const MemberEntry* self = members_.Get(server_.CurrentNick()); self && text::EqualsNoCase(self->Host(), host))
    --count;
  if (count < 2) return;
  const std::string mask = Cat({"*!*@", host});
  const irc::EventParam clone_mask[] = {{"CloneMask", mask}};
  // The default passed here is false: without an event sink, or unless a handler allows it,
  // nothing is done to the clones.
  const bool allow =
      Raise(irc::kOnClones, nick, address, text::IntToStr(static_cast<long long>(count)), clone_mask, false);
  if (!allow || closed_) return;
  std::vector<std::string> clones;
  // Display texts are gathered, leaving out our own nick. They are then deopped, the channel is
  // made invite-only with a ban on the host, and each clone is kicked.
  for (const MemberEntry* e : members_.WithHost(host))
    if (!text::EqualsNoCase(e->nick, server_.CurrentNick())) clones.push_back(e->Display());
  MassMode(clones, '-');
  if (closed_) return;
  Execute(Cat({"/MODE ", name_, " +ib ", mask}));
  const std::string& message = Options().default_kick_msg;
  for (const auto& c : clones) {
    if (closed_) return;
    // Parse strips the mark and the voice sign to recover the bare nick.
    const MemberEntry bare = MemberEntry::Parse(c);
    Execute(message.empty() ? Cat({"/KICK ", name_, " ", bare.nick})
                            : Cat({"/KICK ", name_, " ", bare.nick, " ", message}));
  }
}

// Names may be display texts or full addresses; anything from '!' on is dropped.
void MessageWindow::MassMode(const std::vector<std::string>& names, char sign) {
  std::vector<std::string> picked;
  for (std::string_view name : names) {
    name = name.substr(0, name.find('!'));
    // Only an '@' mark counts as operator here, so '-' picks operators and '+' picks the rest. For
    // example, "@a", ".b" and "c" with '+' pick "b" and "c".
    const bool op = !name.empty() && name.front() == '@';
    const MemberEntry bare = MemberEntry::Parse(name);
    // Empty names and our own nick are skipped.
    if (bare.nick.empty() || text::EqualsNoCase(bare.nick, server_.CurrentNick())) continue;
    if (sign == '-' ? op : !op) picked.push_back(bare.nick);
  }
  for (std::size_t i = 0; i < picked.size() && !closed_; i += kMassModePerLine) {
    const std::size_t n = std::min(kMassModePerLine, picked.size() - i);
    std::string line = Cat({"/MODE ", name_, " "});
    line += sign;
    // One 'o' per picked nick, such as "/MODE #c -oo a b ".
    line.append(n, 'o');
    line += ' ';
    for (std::size_t j = i; j < i + n; ++j) line.append(picked[j]).append(" ");
    Execute(line);
  }
}

// ---- logging --------------------------------------------------------------------------

std::filesystem::path MessageWindow::LogPath() const {
  // The file name marks DCC chats apart from other windows.
  return LogFolder(Options().log_directory, setup_.data_dir) / LogFileName(name_, kind_ == WindowKind::kDccChat);
}

void MessageWindow::StartLog() {
  // A running log is left as it is.
  if (!log_.logging()) log_.Start(LogPath());
}

void MessageWindow::StopLog() { log_.Stop(); }

void MessageWindow::ViewLog() {
  const bool was_logging = log_.logging();
  // A running log opens its current file; otherwise the file the log would use is opened.
  const std::filesystem::path file = was_logging ? log_.path() : LogPath();
  StopLog();
  if (hooks_.launcher) {
    std::string error;
    const std::string editor = setup_.editor ? setup_.editor() : std::string();
    // Without a configured editor the file goes to the system's document opener; otherwise the
    // editor is started with the file as its argument.
    const bool ok = editor.empty()
                        ? hooks_.launcher->OpenDocument(file, &error)
                        : hooks_.launcher->StartProgram(platform::NameToPath(editor), {file.string()}, &error);
    // Failures are reported in the server window.
    if (!ok) server_.Show(display::kErrorMessage, Cat({"Unable to open ", PathText(file), ": ", error}));
  }
  // The log restarts only if it was running before and the window is still open.
  if (was_logging && !closed_) StartLog();
}

}  // namespace torva::windows
