/*
 * Turns each parsed server message into window output, script events and session state for one
 * connection. Dispatch switches first on the message's route and then, for commands, on its code.
 * Every handler reads its parameters in order from the cursor in a Ctx, which also carries the
 * server window, the message and the event sink. Window work goes to host(), which is the setup's
 * host or a built-in default, while CTCP goes to setup_.ctcp. NAMES lines, LINKS lines, ISUPPORT
 * values, the channel list and the last WHOIS address are kept between messages, and NewSession
 * clears them when numeric 1 arrives.
 */
#include "irc/dispatch.h"

#include <algorithm>
#include <memory>

#include "config/server_list.h"
#include "display/categories.h"
#include "display/format_codes.h"
#include "irc/command_table.h"
#include "irc/conversions.h"
#include "irc/match.h"
#include "irc/server_window.h"
#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::irc {

using namespace text::literals;
using display::Category;
using text::Cat;

namespace {

// kMaxNamesLine bounds the names text of one printed NAMES line; the other two limits cut single
// fields of list, idle and ban replies.
constexpr CharSet kSpaceColon{" :"};
constexpr CharSet kUserhostNickEnd{" +="};
constexpr std::size_t kMaxNamesLine = 512;
constexpr std::size_t kMaxListToken = 60;
constexpr std::size_t kMaxBanToken = 80;

// The op-notice marker that opens a NOTICE sent to a channel's operators.
constexpr std::string_view kOpNoticeMarker = "-เฉพาะ @-"_cp874;

void SkipOneColon(std::string_view& s) { s = WithoutColon(s); }

// A leading ":" and spaces off, as the windows expect reasons.
std::string_view AfterColon(std::string_view s) {
  SkipOneColon(s);
  return s;
}

// Unix seconds as "yyyy-mm-dd hh:mm:ss (GMT)"; the value as received when not a number.
std::string DateText(std::string_view seconds) {
  // UnixToDateTime gives GMT, hence the suffix; a value that is not a number, such as "n/a", comes
  // back unchanged.
  const auto v = TryIntValue(seconds);
  if (!v) return std::string(seconds);
  return FormatDateTime(UnixToDateTime(*v)) + " (GMT)";
}

// The comparison with the current nick is exact and case-sensitive.
bool IsMe(ServerWindow& s, std::string_view nick) { return nick == s.CurrentNick(); }

// The announced channel prefixes, or "#&" when the announcement is empty or absurd: too
// long, repeated, or holding anything but printable punctuation that can open a name
// ("," separates names and ":" opens a trailing parameter). With no prefix at all every
// channel given to JOIN would get another "#".
std::string ChannelTypes(std::string_view announced) {
  // "#" and "#&!+" are kept; "", "##" (repeated), "#a" (a letter) and "#," all give "#&". The find
  // test keeps a character only at its first position.
  constexpr std::size_t kMaxTypes = 8;
  auto usable = [](char ch) {
    const bool alnum = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    return ch > ' ' && ch < 0x7F && !alnum && ch != ',' && ch != ':';
  };
  bool sane = !announced.empty() && announced.size() <= kMaxTypes;
  for (std::size_t i = 0; sane && i < announced.size(); ++i)
    sane = usable(announced[i]) && announced.find(announced[i]) == i;
  return sane ? std::string(announced) : std::string("#&");
}

}  // namespace

// A Ctx is built per message in Dispatch. Handlers advance rest with NextToken, so each reads the
// parameters in the order they come.
struct ServerDispatcher::Ctx {
  ServerWindow& s;
  ServerMessage& m;
  std::string_view rest;  // working cursor over the parameters

  void Show(display::Category category, std::string_view text) { s.Show(category, text); }
  void ShowSep(display::Category category, std::string_view text) {
    s.Show(category, text);
    s.ShowSeparator();
  }
  // Returns true when there is no event sink, so the caller's default output still happens; the
  // address defaults to the sender's.
  bool Raise(int id, std::string_view text, std::string_view target = {}, std::string_view address = {}) {
    return RaiseFor(id, m.nick, address.empty() ? std::string_view(m.address) : address, text, target);
  }
  bool RaiseFor(int id, std::string_view nick, std::string_view address, std::string_view text,
                std::string_view target) {
    EventSink* sink = events;
    if (!sink) return true;
    return sink->RaiseEvent(s, id, EventArgs{nick, address, text, target});
  }
  // A message window of this connection by name, or nullptr; `*server` set when the name
  // is the server window's.
  SessionWindow* Find(std::string_view name, bool* server = nullptr) {
    bool is_server = false;
    SessionWindow* w = s.FindWindow(name, false, &is_server);
    if (server) *server = is_server;
    return w;
  }
  EventSink* events = nullptr;
};

// host_ is the setup's host when one is given, else the built-in default_host_.
ServerDispatcher::ServerDispatcher(DispatchSetup setup)
    : setup_(std::move(setup)), host_(setup_.host ? setup_.host : &default_host_) {}

// Clears the per-session state; Welcome calls it on numeric 1 before the server window handles the
// welcome.
void ServerDispatcher::NewSession() {
  names_.clear();
  names_channel_.clear();
  links_.clear();
  network_channels_ = 0;
  support_ = {};
  ircx_ = ircx_seen_ = false;
  list_started_ = false;
  whois_nick_.clear();
}

void ServerDispatcher::Dispatch(ServerWindow& s, ServerMessage& m) {
  Ctx c{s, m, m.rest};
  c.events = s.events();
  switch (m.route) {
    case MessageRoute::kPing: s.HandlePing(m.rest); return;
    // The error line is shown before the server window handles the ERROR.
    case MessageRoute::kErrorReply:
      ErrorReply(c);
      s.HandleServerError();
      return;
    case MessageRoute::kServerText: Welcome(c); return;
    case MessageRoute::kNumeric: Numeric(c); return;
    // Unknown commands are first offered to MemberReport. The rest are shown raw, except PONG, and
    // the activity indicator is turned off.
    case MessageRoute::kUnknown:
      if (MemberReport(c)) return;
      if (m.command != "PONG") c.Show(Category::kInformation, Cat({"[", m.command, "] ", m.rest}));
      host().SetActivity(false);
      return;
    case MessageRoute::kCommand: break;
  }
  switch (m.code) {
    case kCmdPrivmsg:
    case kCmdNotice: Text(c); return;
    case kCmdJoin: Join(c); return;
    case kCmdPart: Part(c); return;
    case kCmdQuit: Quit(c); return;
    case kCmdMode: Mode(c); return;
    case kCmdNick: Nick(c); return;
    case kCmdPing: s.HandlePing(m.rest); return;
    // A KICK reaches only an open window for its channel; without one nothing is shown.
    case kCmdKick: {
      const std::string_view channel = NextToken(c.rest, kSpace);
      if (SessionWindow* w = c.Find(channel)) host().HandleChannelEvent(*w, kCmdKick, m.nick, c.rest, m.address);
      return;
    }
    // A TOPIC for a channel without a window is shown in the server window.
    case kCmdTopic: {
      const std::string channel(NextToken(c.rest, kSpace));
      SkipOneColon(c.rest);
      if (SessionWindow* w = c.Find(channel)) {
        host().HandleChannelEvent(*w, kCmdTopic, m.nick, c.rest, m.address);
      } else {
        c.ShowSep(Category::kInformation, Cat({"ตั้งหัวข้อของ "_cp874, channel, " คือ "_cp874, c.rest}));
      }
      return;
    }
    case kCmdInvite: Invite(c); return;
    // The nick is cut to 46 characters, and the line is shown only when the WALLOPS event allows
    // it.
    case kCmdWallops:
      if (c.Raise(kOnWallops, c.rest)) c.Show(Category::kWallop, Cat({text::Limit(m.nick, 46), c.rest}));
      return;
    default:
      // A table word no handler takes (a client command sent back to us).
      if (m.command != "PONG") c.Show(Category::kInformation, Cat({"[", m.command, "] ", m.rest}));
      host().SetActivity(false);
      return;
  }
}

// ---- commands ---------------------------------------------------------------------------

void ServerDispatcher::Join(Ctx& c) {
  // Leading spaces and a colon are dropped, so ":#chan" and "#chan" both name the channel.
  DropLeading(c.rest, kSpaceColon);
  std::string channel(NextToken(c.rest, kSpace));
  // "JOIN #chan account :Real Name" when extended-join is on ("*": not logged in).
  std::string account;
  if (c.s.CapabilityEnabled("extended-join")) {
    account = NextToken(c.rest, kSpace);
    if (account == "*") account.clear();
  }
  // Another user's join goes to the channel's window. Without one it is shown as a line, with a
  // separator unless the name found is the server window's.
  if (!IsMe(c.s, c.m.nick)) {
    bool server = false;
    if (SessionWindow* w = c.Find(channel, &server)) {
      host().HandleChannelEvent(*w, kCmdJoin, c.m.nick, account, c.m.address);
    } else if (server) {
      c.Show(Category::kJoin, Cat({" ", c.m.nick, " ", c.m.address}));
    } else {
      c.ShowSep(Category::kJoin, Cat({" ", c.m.nick, " ", c.m.address}));
    }
    return;
  }
  // For our own join, the name is cut at a BEL character, and an empty result is ignored.
  if (const auto bell = channel.find('\x07'); bell != std::string::npos) channel.resize(bell);
  if (channel.empty()) return;
  host().RecordChannel(channel);
  SessionWindow* w = c.Find(channel);
  // The window is opened when missing. The MODE query asks for the channel's modes, which come
  // back as numeric 324 and are applied in Numeric.
  if (!w) w = host().OpenWindow(c.s, OpenKind::kChannel, channel);
  if (w) host().HandleChannelEvent(*w, kCmdJoin, c.m.nick, account, c.m.address);
  c.s.QueueLine("MODE " + channel);
}

// Returns false, leaving the message to the unknown-command path, unless it is AWAY, ACCOUNT or
// CHGHOST with the matching capability enabled. AWAY passes the away text (empty when the user is
// back), ACCOUNT passes the account with "*" turned into empty, and CHGHOST passes "user@newhost".
// A CHGHOST missing either word is consumed without effect.
bool ServerDispatcher::MemberReport(Ctx& c) {
  int code = 0;
  std::string value;
  if (c.m.command == "AWAY" && c.s.CapabilityEnabled("away-notify")) {
    code = kMemberAway;
    DropLeading(c.rest, kSpace);
    value = AfterColon(c.rest);
  } else if (c.m.command == "ACCOUNT" && c.s.CapabilityEnabled("account-notify")) {
    code = kMemberAccount;
    DropLeading(c.rest, kSpaceColon);
    value = NextToken(c.rest, kSpace);
    if (value == "*") value.clear();
  } else if (c.m.command == "CHGHOST" && c.s.CapabilityEnabled("chghost")) {
    code = kMemberHost;
    const std::string_view user = NextToken(c.rest, kSpace);
    DropLeading(c.rest, kSpaceColon);
    const std::string_view new_host = NextToken(c.rest, kSpace);
    if (user.empty() || new_host.empty()) return true;
    value = Cat({user, "@", new_host});
  } else {
    return false;
  }
  // Changes without a prefix, or sent by the server itself, are consumed without being delivered.
  if (!c.m.has_prefix || c.m.FromServer()) return true;
  // Windows may close while the change is delivered: walk a copy.
  const auto windows = c.s.windows();
  // Every window except DCC chats gets the change under the sender's nick.
  for (const auto& w : windows)
    if (!w->IsDccChat()) host().HandleChannelEvent(*w, code, c.m.nick, value, c.m.address);
  return true;
}

// Our own part closes the window, and another user's part goes to the window with the remaining
// text as its reason. With no window the prepared line is shown, with a separator unless the name
// is the server window's.
void ServerDispatcher::Part(Ctx& c) {
  DropLeading(c.rest, kSpaceColon);
  const std::string channel(NextToken(c.rest, kSpace));
  bool server = false;
  SessionWindow* w = c.Find(channel, &server);
  const std::string line = Cat({c.m.nick, " ", c.m.address, " จาก"_cp874, display::MessageMarks(1), " ", channel});
  if (w) {
    if (IsMe(c.s, c.m.nick)) {
      host().CloseParted(*w);
    } else {
      host().HandleChannelEvent(*w, kCmdPart, c.m.nick, c.rest, c.m.address);
    }
  } else if (server) {
    c.Show(Category::kPart, line);
  } else {
    c.ShowSep(Category::kPart, line);
  }
}

// Our own quit closes every window except DCC chats; another user's quit is passed with its reason
// to each of them.
void ServerDispatcher::Quit(Ctx& c) {
  DropLeading(c.rest, kSpace);
  SkipOneColon(c.rest);
  const bool me = IsMe(c.s, c.m.nick);
  // Windows may close while the quit is delivered: walk a copy.
  const auto windows = c.s.windows();
  for (const auto& w : windows) {
    if (w->IsDccChat()) continue;
    if (me) {
      host().CloseParted(*w);
    } else {
      host().HandleChannelEvent(*w, kCmdQuit, c.m.nick, c.rest, c.m.address);
    }
  }
}

// A mode on our own nick is a user-mode change, which is decoded and reported. Any other target
// goes to its window or is shown, with a separator only when the target names the server window.
void ServerDispatcher::Mode(Ctx& c) {
  const std::string target(NextToken(c.rest, kSpace));
  SkipOneColon(c.rest);
  const std::string_view modes = c.rest;
  if (target == c.s.CurrentNick()) {
    c.s.DecodeUserMode(modes, false);
    c.ShowSep(Category::kNote, Cat({"Your client mode is modified ", modes}));
    return;
  }
  bool server = false;
  if (SessionWindow* w = c.Find(target, &server)) {
    host().HandleChannelEvent(*w, kCmdMode, c.m.nick, modes, c.m.address);
  } else if (server) {
    c.ShowSep(Category::kMode, modes);
  } else {
    c.Show(Category::kMode, modes);
  }
}

// Every window, DCC chats included, gets the change before the current nick is compared.
// SetNewNick comes last because the comparison must use the old current nick.
void ServerDispatcher::Nick(Ctx& c) {
  // The new nick comes as ":new" or, from some servers, as a bare "new".
  DropLeading(c.rest, kSpace);
  SkipOneColon(c.rest);
  const std::string new_nick(text::Limit(NextToken(c.rest, kSpace), kMaxNick));
  if (new_nick.empty()) {
    c.ShowSep(Category::kNote, "Nick change to \"\" was not valid. Retaining nickname.");
    return;
  }
  const std::string old_nick = c.m.nick;
  const auto windows = c.s.windows();
  for (const auto& w : windows) host().HandleChannelEvent(*w, kCmdNick, old_nick, new_nick, c.m.address);
  if (old_nick == c.s.CurrentNick()) {
    c.ShowSep(Category::kNote, Cat({"ตอนนี้คุณใช้ชื่อเป็น "_cp874, new_nick}));
    c.s.SetNewNick(new_nick);
  }
}

void ServerDispatcher::Invite(Ctx& c) {
  NextToken(c.rest, kSpace);  // the invited nick: me
  SkipOneColon(c.rest);
  const std::string channel(c.rest);
  c.Show(Category::kNotice, Cat({"คุณได้ถูกรับเชิญเข้าห้อง "_cp874, channel, " by ", c.m.nick}));
  // The invite is always shown; a false event result stops the auto join.
  if (!c.Raise(kOnInvite, channel, channel)) return;
  if (!c.s.settings().options.auto_join) return;
  // Only the one channel invited to: a list, extra words or "0" (part every channel)
  // would make the server do more than join it.
  const bool single = !channel.empty() && channel.front() != '0' &&
                      channel.find_first_of(std::string_view(", \a\0", 4)) == std::string::npos;
  // The character set is built with an explicit length so that it holds the NUL byte. "#a,#b", "#a
  // key" and "0" are all refused.
  if (!single) {
    c.ShowSep(Category::kNotice, "Auto Ignoring the invitation!");
    return;
  }
  // The join goes through the command line as if it had been typed.
  c.s.ExecuteLine("/JOIN " + channel);
}

// ---- PRIVMSG and NOTICE -----------------------------------------------------------------

void ServerDispatcher::Text(Ctx& c) {
  // Decides between CTCP, server notice, private text and channel text. The ignore test runs only
  // when ignoring is enabled and the list is not empty.
  const config::OptionsRecord& o = c.s.settings().options;
  const bool ignored =
      o.ignore_enabled && !o.ignore_list.empty() && IsIgnored(FullAddress(c.m.nick, c.m.address), o.ignore_list, true);
  const std::string_view target = NextToken(c.rest, kSpace);
  std::string_view text = c.rest;
  // A trailing CR and one leading colon are removed before CTCP recognition.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  SkipOneColon(text);

  std::string keyword;
  int type = -1;
  std::string_view ctcp_text = text;
  // For a PRIVMSG the message code becomes the CTCP type, so an ACTION continues with code 0 and
  // its words as text. A NOTICE keeps its code and, like other queries, goes to the CTCP handler
  // when one is set; ctcp_handled records whether the CTCP was consumed.
  if (RecognizeCtcp(ctcp_text, keyword, type)) {
    const bool query = c.m.code == kCmdPrivmsg;
    if (query) c.m.code = type;
    bool handled = false;
    if (query && type == 0) {
      text = ctcp_text;  // ACTION: the ordinary text path with Code 0
    } else if (setup_.ctcp) {
      handled = setup_.ctcp->ProcessCtcp(c.s, c.m, keyword, type, ctcp_text, target, ignored);
      text = ctcp_text;
    } else if (query) {
      // No CTCP handler: the query is shown as received and nothing is answered.
      if (ignored) {
        c.Raise(kOnIgnore, ctcp_text);
      } else {
        c.Show(Category::kCtcpQuery, Cat({"[", c.m.nick, "!", c.m.address, " ", keyword, "] ", ctcp_text}));
      }
      handled = true;
    } else {
      // With no handler, a CTCP reply is shown with a separator and consumed.
      c.ShowSep(Category::kCtcpReply, Cat({"[", c.m.nick, " ", keyword, " Response]: ", ctcp_text}));
      handled = true;
    }
    c.m.ctcp_handled = handled;
    if (handled) return;
  }
  if (text.empty()) return;

  // A sender whose address equals its nick and holds a dot is a server name, so the text is a
  // server notice.
  if (c.m.address == c.m.nick && c.m.nick.find('.') != std::string::npos) {
    if (c.Raise(kOnSNotice, text)) c.Show(Category::kServerNotices, text);
    return;
  }
  // Text addressed to our nick, compared without case, is private. Anything else is channel text,
  // which is dropped without an event when the sender is ignored.
  if (text::EqualsNoCase(target, c.s.CurrentNick())) {
    PrivateText(c, text, ignored);
  } else if (!ignored) {
    ChannelText(c, target, text);
  }
}

// Routes private text by whether it is a notice or a message and by the profile's destination
// options.
void ServerDispatcher::PrivateText(Ctx& c, std::string_view text, bool ignored) {
  if (ignored) {
    c.Raise(kOnIgnore, text);
    return;
  }
  const config::OptionsRecord& o = c.s.settings().options;
  const ServerMessage& m = c.m;
  // Code 0 (ACTION) and PRIVMSG count as messages; any other code, NOTICE included, takes the
  // notice path.
  const bool notice = m.code != 0 && m.code != kCmdPrivmsg;
  // An op notice skips the sender lookup so that it can be routed to its channel below.
  const bool op_notice = notice && text.starts_with(kOpNoticeMarker);
  bool server = false;
  SessionWindow* w = op_notice ? nullptr : c.Find(m.nick, &server);
  const bool take_focus = !o.no_msg_interrupts;
  auto deliver = [&](SessionWindow& win) {
    host().ShowMessageLine(win, m.code, m.nick, text, m.address);
    host().Attention(win, take_focus);
  };
  // An open window for the sender takes the line, without the Attention call that new deliveries
  // get.
  if (w) {
    host().ShowMessageLine(*w, m.code, m.nick, text, m.address);
    return;
  }
  // The sender's name is the server window's, so the text counts as a server notice.
  if (server) {
    if (c.Raise(kOnSNotice, text)) c.ShowSep(Category::kServerNotices, text);
    return;
  }
  bool active_server = false;
  if (notice) {
    if (o.beep_on_notices) host().Beep();
    if (op_notice) {
      // The marker as a whole is skipped: the channel follows it.
      std::string_view rest = text.substr(kOpNoticeMarker.size());
      DropLeading(rest, kSpace);
      const std::string channel(NextToken(rest, kSpaceColon));
      SkipOneColon(rest);
      // The op notice goes to the channel's window when the event allows it and the window exists.
      // Otherwise it falls through to the notice line below.
      if (c.Raise(kOnOpNotice, rest, channel)) {
        if (SessionWindow* cw = c.Find(channel)) {
          host().ShowMessageLine(*cw, kCmdOpNotice, m.nick, rest, m.address);
          return;
        }
      }
      c.ShowSep(Category::kNotice, Cat({"[", m.nick, "] : ", text.substr(kOpNoticeMarker.size())}));
      return;
    }
    const std::string line = Cat({"[", m.nick, "] : ", text});
    // Destination 1 is a window per sender (subject to OpenQuery's limit) or the collector, with
    // the server window when none opens. Destination 2 is the active window, or else the server
    // window if the event allows. Any other value means the server window if the event allows.
    switch (o.private_notice_dest) {
      case 1: {
        const bool dedicated = o.use_dedicated_msg_wins;
        const std::string_view name = dedicated ? std::string_view(m.nick) : kCollectorName;
        SessionWindow* target = c.Find(name);
        if (!target) target = dedicated ? OpenQuery(c, name) : host().OpenWindow(c.s, OpenKind::kCollector, name);
        if (target) {
          deliver(*target);
        } else {
          c.Show(Category::kNotice, line);
        }
        return;
      }
      case 2:
        if (SessionWindow* a = host().ActiveWindow(c.s, &active_server)) {
          host().ShowMessageLine(*a, m.code, m.nick, text, m.address);
        } else if (c.Raise(kOnNotice, text)) {
          c.Show(Category::kNotice, line);
          // ActiveWindow found no message window, and active_server is true when the server window
          // itself is active; only then is the separator added.
          if (active_server) c.s.ShowSeparator();
        }
        return;
      default:
        if (c.Raise(kOnNotice, text)) c.Show(Category::kNotice, line);
        return;
    }
  }
  // Destination 1 is a query window, destination 2 is a raw line in the active or server window,
  // and any other value is the shared collector. Each raises its event first, except the
  // collector, whose event is raised only when it must be opened.
  switch (o.private_msg_dest) {
    case 1:
      if (!c.Raise(kOnIncoming, text)) return;
      if (SessionWindow* q = OpenQuery(c, m.nick)) {
        deliver(*q);
      } else {
        c.Show(Category::kPrivateMsg, Cat({"<", m.nick, "> ", text}));
      }
      return;
    case 2: {
      if (!c.Raise(kOnText, text, c.s.CurrentNick())) return;
      const std::string line = Cat({display::CategoryByte(Category::kPrivateMsg), "<", m.nick, "> ", text});
      if (SessionWindow* a = host().ActiveWindow(c.s, &active_server)) {
        host().AddToWindow(*a, line);
      } else {
        c.s.ShowRaw(line);
        if (active_server) c.s.ShowSeparator();
      }
      return;
    }
    default: {
      SessionWindow* collector = c.Find(kCollectorName);
      if (!collector) {
        if (!c.Raise(kOnIncoming, text)) return;
        collector = host().OpenWindow(c.s, OpenKind::kCollector, kCollectorName);
      }
      if (collector) {
        deliver(*collector);
      } else {
        c.Show(Category::kPrivateMsg, Cat({"<", m.nick, "> ", text}));
      }
      return;
    }
  }
}

// New query windows are rate-limited by query_rate_. Past the limit the shared collector is
// returned, opened if needed, and told once that conversations are being collected; an allowed
// opening re-arms that notice. Returns nullptr when no window could be opened.
SessionWindow* ServerDispatcher::OpenQuery(Ctx& c, std::string_view nick) {
  if (query_rate_.Allow(c.s.loop().NowMs())) {
    query_overflow_told_ = false;
    return host().OpenWindow(c.s, OpenKind::kQuery, nick);
  }
  SessionWindow* collector = c.Find(kCollectorName);
  if (!collector) collector = host().OpenWindow(c.s, OpenKind::kCollector, kCollectorName);
  if (collector && !query_overflow_told_) {
    query_overflow_told_ = true;
    host().AddToWindow(*collector, Cat({display::CategoryByte(Category::kInformation),
                                        "Too many new private conversations at once: the next ones are collected "
                                        "here"}));
  }
  return collector;
}

// A target of "@#chan" marks an op notice: the '@' is dropped and the code changed.
void ServerDispatcher::ChannelText(Ctx& c, std::string_view target, std::string_view text) {
  ServerMessage& m = c.m;
  if (!target.empty() && target.front() == '@') {
    target.remove_prefix(1);
    m.code = kCmdOpNotice;
  }
  bool server = false;
  SessionWindow* w = c.Find(target, &server);
  // A target that names the server window cannot be shown as channel text, so an error line
  // appears instead.
  if (server) {
    c.Show(Category::kErrorMessage, " ***INTERNAL***   Unable to locate Destination");
    return;
  }
  // With no window the notice event is raised, but the line is shown whatever the event returns.
  if (!w) {
    c.Raise(kOnNotice, text, target);
    c.Show(Category::kNotice, Cat({m.nick, ": -", target, "- ", text}));
    return;
  }
  // A NOTICE is shown with a "-#chan- " prefix; op notices and messages are shown as they are.
  if (m.code == kCmdNotice) {
    if (c.Raise(kOnNotice, text, target))
      host().ShowMessageLine(*w, kCmdNotice, m.nick, Cat({"-", target, "- ", text}), m.address);
  } else if (m.code == kCmdOpNotice) {
    if (c.Raise(kOnOpNotice, text, target)) host().ShowMessageLine(*w, kCmdOpNotice, m.nick, text, m.address);
  } else {
    host().ShowMessageLine(*w, m.code, m.nick, text, m.address);
  }
}

// ---- numeric replies --------------------------------------------------------------------

void ServerDispatcher::Numeric(Ctx& c) {
  // Numeric replies are dispatched by range: welcome-type lines go to Welcome, informational ones
  // to Generic and specific numbers to their handlers. The remainder goes to ErrorReply, the debug
  // line or Generic.
  const int n = c.m.code;
  auto in = [n](int lo, int hi) { return n >= lo && n <= hi; };
  if (in(1, 4) || in(250, 259) || n == 263 || n == 271 || n == 272 || n == 372 || n == 375 || n == 376 || n == 381) {
    Welcome(c);
    return;
  }
  // Numeric 5 is parsed here and, being in the range just below, also shown by Generic. A MONITOR
  // limit of zero or more is reported to the notify list.
  if (n == 5) {
    std::string_view params = c.rest;
    NextToken(params, kSpace);
    Isupport(params);
    if (support_.monitor_limit >= 0) c.s.notify().MonitorOffered(support_.monitor_limit);
  }
  if (in(5, 7) || in(200, 209) || in(212, 219) || n == 301 || in(311, 315) || n == 318 || n == 319 || n == 351 ||
      n == 369 || n == 371 || n == 374 || n == 391) {
    Generic(c);
    return;
  }
  switch (n) {
    case 221: {
      NextToken(c.rest, kSpace);
      const std::string_view mode = NextToken(c.rest, kSpace);
      c.s.DecodeUserMode(mode, true);
      c.ShowSep(Category::kInformation, Cat({"Your mode is ", mode}));
      return;
    }
    case 302: Userhost(c); return;
    case 303: c.s.notify().HandleIsonReply(c.rest); return;
    // Monitor replies that the notify list does not take fall out of the switch to the debug or
    // Generic display at the end.
    case 730:
    case 731:
    case 734:
      if (c.s.notify().HandleMonitorReply(n, c.rest)) return;
      break;
    case 305:
    case 306:
      NextToken(c.rest, kSpace);
      c.ShowSep(Category::kNotice, AfterColon(c.rest));
      return;
    // The fields are cut to kMaxListToken. A pending WHOIS lookup for the nick hides the line, and
    // a sign-on time that is not a number is shown followed by " *** ".
    case 317: {
      NextToken(c.rest, kSpace);
      const std::string_view nick = text::Limit(NextToken(c.rest, kSpace), kMaxListToken);
      const std::string_view idle = text::Limit(NextToken(c.rest, kSpace), kMaxListToken);
      const std::string_view signon = text::Limit(NextToken(c.rest, kSpace), kMaxListToken);
      if (c.s.lookups().FindWhois(nick)) return;
      const std::string when = TryIntValue(signon) ? DateText(signon) : Cat({signon, " *** "});
      c.Show(Category::kInformation, Cat({nick, ": ", idle, " seconds idle, logged in at ", when}));
      return;
    }
    case 321: ListStart(c, false); return;
    case 811: ListStart(c, true); return;
    case 322:
    case 812: ListItem(c); return;
    case 323:
    case 816:
    case 817: ListEnd(c); return;
    // The channel's modes go to its window's mode string, answering the MODE query sent on our own
    // join.
    case 324: {
      NextToken(c.rest, kSpace);
      const std::string_view channel = NextToken(c.rest, kSpace);
      const std::string_view mode = text::Limit(c.rest, kMaxListToken);
      if (SessionWindow* w = c.Find(channel)) {
        host().ApplyModeString(*w, mode);
      } else {
        c.ShowSep(Category::kInformation, Cat({channel, " โหมดห้องคือ : "_cp874, mode}));
      }
      return;
    }
    case 329: {
      NextToken(c.rest, kSpace);
      const std::string_view channel = NextToken(c.rest, kSpace);
      const std::string_view when = NextToken(c.rest, kSpace);
      c.ShowSep(Category::kInformation, Cat({channel, " created on ", DateText(when)}));
      return;
    }
    // The first parameter replaces the sender's nick, and both numbers reach the window as 332.
    case 331:
    case 332: {
      c.m.nick = std::string(NextToken(c.rest, kSpace));
      const std::string_view channel = NextToken(c.rest, kSpace);
      SkipOneColon(c.rest);
      if (SessionWindow* w = c.Find(channel)) {
        host().HandleChannelEvent(*w, 332, c.m.nick, c.rest, c.m.address);
      } else {
        c.ShowSep(Category::kInformation, Cat({"หัวข้อของ "_cp874, channel, " คือ "_cp874, c.rest}));
      }
      return;
    }
    case 333: {
      NextToken(c.rest, kSpace);
      const std::string_view channel = NextToken(c.rest, kSpace);
      const std::string_view setter = NextToken(c.rest, kSpace);
      const std::string_view when = NextToken(c.rest, kSpace);
      c.Show(Category::kInformation, Cat({channel, " : Topic set by ", setter, " on ", DateText(when)}));
      return;
    }
    case 341: {
      NextToken(c.rest, kSpace);
      const std::string_view nick = NextToken(c.rest, kSpace);
      const std::string_view channel = AfterColon(NextToken(c.rest, kSpace));
      c.ShowSep(Category::kNote, Cat({nick, " has been invited to ", channel}));
      return;
    }
    case 352: Who(c); return;
    case 353: Names(c); return;
    case 366: EndOfNames(c); return;
    // With Links().silent set, LINKS lines are shown as ordinary replies. Otherwise they collect
    // in links_, and 365 opens the links window with them.
    case 364:
      if (Links().silent) {
        Generic(c);
      } else {
        LinksItem(c);
      }
      return;
    case 365:
      if (Links().silent) {
        Generic(c);
      } else {
        host().OpenLinksWindow(c.s, links_);
        links_.clear();  // the window has its copy; the next LINKS starts afresh
      }
      host().SetActivity(false);
      return;
    case 367:
    case 368: BanList(c); return;
    case 433: c.s.HandleNickInUse(c.m.rest); return;
    case 422:
      // No message of the day: registration ends here as it does at 376 (whose own
      // separator follows the error line).
      NextToken(c.rest, kSpaceColon);
      c.Show(Category::kErrorMessage, Cat({c.rest, " "}));
      c.s.HandleEndOfMotd();
      return;
    // NewSession clears ircx_seen_, so the first 800 of a session sends /IRCX and later ones only
    // show a notice.
    case 800:
      if (!ircx_seen_) {
        ircx_seen_ = true;
        ircx_ = true;
        c.s.ExecuteLine("/IRCX");
      } else {
        ircx_ = true;
        c.ShowSep(Category::kNotice, "This server supports the IRCX protocol");
      }
      return;
    default: break;
  }
  // 998 is not among the error replies: it reads as an ordinary reply.
  if (in(401, 432) || in(434, 502) || (in(900, 999) && n != 998)) {
    ErrorReply(c);
  } else if (Debug()) {
    c.Show(Category::kInformation, Cat({"[", c.m.command, "] ", c.m.rest}));
  } else {
    Generic(c);
  }
}

// Skips the first parameter, our nick, and shows the rest raw.
void ServerDispatcher::Welcome(Ctx& c) {
  NextToken(c.rest, kSpaceColon);
  if (c.m.route == MessageRoute::kNumeric) {
    // Numeric 1 starts a new session: the per-session state is cleared before the server window
    // handles the welcome.
    if (c.m.code == 1) {
      NewSession();
      c.s.HandleWelcome(c.m);
    } else if (c.m.code == 254) {
      std::string_view count = c.rest;
      network_channels_ = std::max(0, IntValue(NextToken(count, kSpace)));
    }
  }
  c.s.ShowRaw(c.rest);
  // The end of the MOTD is handled after its line has been shown.
  if (c.m.route == MessageRoute::kNumeric && c.m.code == 376) c.s.HandleEndOfMotd();
}

// Shows an informational reply and feeds pending WHOIS and WHO lookups.
void ServerDispatcher::Generic(Ctx& c) {
  const int n = c.m.code;
  NextToken(c.rest, kSpace);
  std::string text(c.rest);
  std::string_view params = c.rest;
  // "nick user host * :Real" becomes "nick user@host * : Real": the first space of the remainder
  // turns into '@', and a space is put after the first colon.
  if (n == 311) {
    std::string_view t = c.rest;
    const std::string_view nick = NextToken(t, kSpace);
    std::string remains(t);
    if (const auto sp = remains.find(' '); sp != std::string::npos) remains[sp] = '@';
    text = Cat({nick, " ", remains});
    if (const auto colon = text.find(':'); colon != std::string::npos) text.insert(colon + 1, " ");
  }
  const Category category = n == 301   ? Category::kAwayMessage
                            : n == 313 ? Category::kIrcOperatorTag
                                       : Category::kInformation;
  // The subject is the first parameter with A-Z lower-cased; it is the key for WHOIS lookups.
  const std::string subject = text::LowerAZ(NextToken(params, kSpace));
  if (n == 311) {  // the address an away reply of the same WHOIS is raised with
    std::string_view user_host = params;
    const std::string_view user = NextToken(user_host, kSpace);
    const std::string_view host = NextToken(user_host, kSpace);
    whois_nick_ = subject;
    whois_address_ = Cat({user, "@", host});
  }
  PendingLookups& lookups = c.s.lookups();
  bool pending = false;
  // A pending WHOIS for the subject hides the lines. 311 fills the lookup's nick, ident and
  // address variables, and 318 ends the lookup.
  if (PendingLookup* l = lookups.FindWhois(subject)) {
    pending = true;
    if (n == 311) {
      l->variables.Set("nick", subject);
      l->variables.Set("ident", NextToken(params, kSpace));
      l->variables.Set("address", NextToken(params, kSpace));
    } else if (n == 318) {
      const PendingLookup done = *l;  // the script may start new lookups
      lookups.RemoveWhois(subject);
      // "#" alone: no user reply came, there is nothing to run the script on.
      if (done.variables.size() > 1) RunLookupScript(c.s, done);
    }
  } else {
    c.Show(category, text);
  }
  bool who_pending = false;
  // 315 ends the oldest WHO lookup; whether one existed decides the separator below.
  if (n == 315) {
    who_pending = lookups.OldestWho() != nullptr;
    lookups.RemoveOldestWho();
  }
  // The away text is what follows the first colon, or all the parameters when there is none.
  if (n == 301) {
    std::string_view away = params;
    const auto colon = away.find(':');
    away = colon == std::string_view::npos ? away : away.substr(colon + 1);
    // The sender's address comes from the WHOIS reply before it; without one it is not
    // known, and a nick alone gives no user level.
    const std::string address = subject == whois_nick_ ? whois_address_ : std::string();
    c.RaiseFor(kOnAway, subject, address, away, {});
  }
  if (n == 318) whois_nick_.clear();
  // The end replies 318, 369 and 374 get a separator unless a WHOIS lookup consumed them, and 315
  // gets one unless a WHO or WHOIS lookup did.
  if ((n == 318 || n == 369 || n == 374) && !pending) c.s.ShowSeparator();
  if (n == 315 && !pending && !who_pending) c.s.ShowSeparator();
}

// The first parameter is stored on the message as first_param, and the rest is shown with a
// separator. 473 to 475 get an explanation and other codes a trailing space; debug mode adds the
// sender's address.
void ServerDispatcher::ErrorReply(Ctx& c) {
  c.m.first_param = std::string(NextToken(c.rest, kSpaceColon));
  std::string line(c.rest);
  switch (c.m.code) {
    case 473: line += " [ Channel is invite only ]"; break;
    case 474: line += " [ You have been banned ]"; break;
    case 475: line += " [ Channel key required ]"; break;
    default: line += ' '; break;
  }
  if (Debug()) line.append(" (").append(c.m.address).append(")");
  c.ShowSep(Category::kErrorMessage, line);
}

// "CHANTYPES=# MODES=4 NETWORK=Net :are supported" sets "#", 4 and "Net", and parsing stops at the
// colon. A token without '=' gives an empty value. Names match without case, and any other name is
// skipped.
void ServerDispatcher::Isupport(std::string_view params) {
  while (!params.empty() && params.front() != ':') {
    const std::string_view item = NextToken(params, kSpace);
    const auto eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    if (text::EqualsNoCase(name, "CHANTYPES")) {
      support_.channel_types = ChannelTypes(value);
    } else if (text::EqualsNoCase(name, "MODES")) {
      support_.mode_limit = std::max(0, IntValue(value));
    } else if (text::EqualsNoCase(name, "NETWORK")) {
      support_.network = std::string(value);
    } else if (text::EqualsNoCase(name, "MONITOR")) {
      support_.monitor_limit = std::max(0, IntValue(value));
    }
  }
}

// ---- lookups ----------------------------------------------------------------------------

void ServerDispatcher::Who(Ctx& c) {
  // The fields are read in order, and the host is stored as the message's address. Each line runs
  // the oldest WHO lookup's script on a copy, so a WHO that matches several users runs the script
  // once per user; the lookup itself ends at 315.
  NextToken(c.rest, kSpace);
  const std::string_view channel = NextToken(c.rest, kSpace);
  const std::string_view user = NextToken(c.rest, kSpace);
  const std::string_view host_name = NextToken(c.rest, kSpace);
  c.m.address = std::string(host_name);
  NextToken(c.rest, kSpace);  // server
  const std::string_view nick = text::Limit(NextToken(c.rest, kSpace), kMaxNick);
  const std::string_view flags = NextToken(c.rest, kSpace);
  c.Show(Category::kInformation,
         Cat({"\x05", nick, "\x05 ", flags, " ", user, "@", host_name, c.rest, " (", channel, ")"}));
  if (PendingLookup* l = c.s.lookups().OldestWho()) {
    l->variables.Set("nick", nick);
    l->variables.Set("ident", user);
    l->variables.Set("address", host_name);
    const PendingLookup copy = *l;
    RunLookupScript(c.s, copy);
  }
}

// An empty reply means the oldest USERHOST lookup found no one; it is reported and removed.
void ServerDispatcher::Userhost(Ctx& c) {
  NextToken(c.rest, kSpace);
  SkipOneColon(c.rest);
  PendingLookups& lookups = c.s.lookups();
  std::string_view probe = c.rest;
  if (NextToken(probe, kSpace).empty()) {
    // No such user: the reply is empty.
    const PendingLookup* first = lookups.OldestUserhost();
    const std::string nick = first ? first->key : std::string();
    c.ShowSep(Category::kInformation, Cat({"USERHOST: ", nick, " not found"}));
    lookups.RemoveOldestUserhost();
    return;
  }
  // One reply can answer several nicks: "nick[*]=(+|-)user@host" each.
  while (!c.rest.empty()) {
    const std::string_view reply = NextToken(c.rest, kSpace);
    if (reply.empty()) break;
    std::string_view entry = reply;
    std::string_view nick = text::Limit(TakeToken(entry, kUserhostNickEnd), kMaxNick);
    // "*" marks an operator and "+"/"-" the away state: neither is part of the nick or user.
    if (!nick.empty() && nick.back() == '*') nick.remove_suffix(1);
    DropLeading(entry, CharSet("=+-"));
    const std::string_view user = TakeTokenOnce(entry, CharSet("@"));
    const std::string_view host_name = entry;
    PendingLookup* l = lookups.FindUserhost(nick);
    // A reply for a nick without a lookup is shown, and the oldest USERHOST lookup is removed.
    if (!l) {
      c.ShowSep(Category::kInformation, Cat({"USERHOST: ", reply}));
      lookups.RemoveOldestUserhost();
      continue;
    }
    std::string_view port, domain;
    const bool numeric = !host_name.empty() && host_name.find_first_not_of("0123456789.") == std::string_view::npos;
    if (numeric) {
      std::string_view h = host_name;
      if (!h.empty() && h.back() == '.') h.remove_suffix(1);
      const auto dot = h.rfind('.');
      port = dot == std::string_view::npos ? h : h.substr(dot + 1);
      domain = dot == std::string_view::npos ? std::string_view{} : h.substr(0, dot);
    } else {
      const auto dot = host_name.find('.');
      port = host_name.substr(0, dot);
      domain = dot == std::string_view::npos ? std::string_view{} : host_name.substr(dot + 1);
    }
    l->variables.Set("nick", nick);
    l->variables.Set("ident", user);
    l->variables.Set("address", host_name);
    l->variables.Set("port", port);
    l->variables.Set("domain", domain);
    // The lookup is copied before it is removed; without a script the reply is shown instead.
    const PendingLookup done = *l;
    lookups.RemoveUserhost(nick);
    if (done.script.empty()) {
      c.ShowSep(Category::kInformation, Cat({"USERHOST: ", reply}));
    } else {
      RunLookupScript(c.s, done);
    }
  }
}

// Returns false when the line went to the active window, which needs notify_to_active_win on and
// an active window; returns true when the line was shown in the server window.
bool HostNotifyReports::ShowNotifyLine(ServerWindow& server, std::string_view display_line) {
  if (server.settings().options.notify_to_active_win) {
    bool is_server = false;
    if (SessionWindow* active = host_.ActiveWindow(server, &is_server)) {
      host_.AddToWindow(*active, display_line);
      return false;
    }
  }
  server.ShowRaw(display_line);
  return true;
}

// Passes the online nicks to the host under the network's name.
void HostNotifyReports::OnlineChanged(ServerWindow& server, const std::vector<std::string>& online) {
  host_.NotifyOnline(server.NetworkName(), online);
}

// ---- NAMES ------------------------------------------------------------------------------

void ServerDispatcher::Names(Ctx& c) {
  // Names from each 353 line are added to names_ until 366, and the channel of the latest line is
  // kept for EndOfNames. A leading '+' moves to the end, so "+bob" becomes "bob+", while other
  // prefixes such as '@' stay.
  NextToken(c.rest, kSpace);  // my nick
  NextToken(c.rest, kSpace);  // channel type
  names_channel_ = std::string(NextToken(c.rest, kSpace));
  SkipOneColon(c.rest);
  DropLeading(c.rest, kSpace);
  while (!c.rest.empty()) {
    std::string_view name = text::Limit(NextToken(c.rest, kSpace), kMaxNick);
    if (name.empty()) break;
    if (name.front() == '+') {
      std::string moved(name.substr(1));
      moved += '+';
      names_.push_back(std::move(moved));
    } else {
      names_.emplace_back(name);
    }
  }
}

// The channel named in 366 wins over the one kept from 353; with no names collected, nothing
// happens.
void ServerDispatcher::EndOfNames(Ctx& c) {
  NextToken(c.rest, kSpace);
  std::string channel = names_channel_;
  if (!c.rest.empty() && c.rest.front() != ':') channel = std::string(NextToken(c.rest, kSpace));
  if (names_.empty()) return;
  std::vector<std::string> names = std::move(names_);
  // A moved-from vector has no guaranteed contents, so it is cleared for the next NAMES.
  names_.clear();
  // The names are sorted without case, and the sort is stable so that equal names keep their
  // order. A window that is not a channel is treated as none.
  std::stable_sort(names.begin(), names.end(), text::LessNoCase{});
  SessionWindow* w = c.Find(channel);
  if (w && !w->IsChannel()) w = nullptr;
  bool print = !w;
  if (w) {
    print = host().WantsNamesPrinted(*w);
    host().SetMembers(*w, names);
  }
  if (!print) return;
  c.Show(Category::kInformation, Cat({"Names for ", channel}));
  // The line starts with the category byte, so a size of 1 means no names yet. A line is flushed
  // when one more " name" would pass 512 name characters: at 510 characters, " ab" gives 1 + 510 +
  // 3 = 514 > 513.
  std::string line(1, static_cast<char>(Category::kInformation));
  for (const auto& n : names) {
    if (line.size() > 1 && line.size() + 1 + n.size() > kMaxNamesLine + 1) {
      c.s.ShowRaw(line);
      line.resize(1);
    }
    if (line.size() > 1) line += ' ';
    line += n;
  }
  if (line.size() > 1) c.s.ShowRaw(line);
  c.ShowSep(Category::kInformation, Cat({"End of Names for ", channel}));
}

// ---- channel list -----------------------------------------------------------------------

void ServerDispatcher::ListStart(Ctx& c, bool extended) {
  // Turns on activity, opens the list view when it is hidden, and sets the gauge from 254's count
  // when that count is known.
  list_started_ = true;
  list_cut_ = false;
  host().SetActivity(true);
  c.s.SetChannelListRunning(true);
  if (!host().ChannelListVisible(c.s)) c.s.ExecuteLine("/set chanlist on");
  channel_list_.Start(extended);
  host().ChannelListChanged(c.s, channel_list_, ChannelListChange::kStarted);
  c.Show(Category::kInformation, Cat({"ทำการค้นหารายชื่อสนทนาห้องได้มา"_cp874, display::MessageMarks(1)}));
  if (network_channels_ > 0) host().SetGauge(0, network_channels_);
}

void ServerDispatcher::ListItem(Ctx& c) {
  // Items that arrive without a start reply open the list themselves.
  if (!list_started_) ListStart(c, c.m.code == 812);
  if (channel_list_.items().size() >= setup_.channel_list_limit) {
    // Replies, asked for or not, cannot fill the memory: beyond the limit they are dropped.
    if (!list_cut_) {
      list_cut_ = true;
      c.Show(Category::kNote, Cat({"The channel list is cut at ",
                                   text::IntToStr(static_cast<long long>(setup_.channel_list_limit)), " channels"}));
    }
    return;
  }
  // "me #Chan 12 :[+nt] hi" gives the channel "#chan", the count "12", and the topic after the
  // first colon with display codes removed.
  NextToken(c.rest, kSpace);
  ChannelListItem item;
  item.channel = text::LowerAZ(NextToken(c.rest, kSpace));
  std::string_view before = c.rest;
  const auto colon = c.rest.find(':');
  std::string_view topic;
  if (colon != std::string_view::npos) {
    before = c.rest.substr(0, colon);
    topic = c.rest.substr(colon + 1);
  } else {
    before = c.rest;
  }
  item.topic = display::StripCodes(topic);
  Trim(before, kSpace);
  // For 812, words "A B C" before the topic give C as the last word, B as the count and A as the
  // mode, with a mode of "A C" unless C is "0".
  if (c.m.code == 812) {
    // "count modes... last": the last word kept (not "0"), the word before is the count.
    const std::string_view last = TakeLastWord(before, kSpace);
    Trim(before, kSpace);
    const std::string_view count = TakeLastWord(before, kSpace);
    Trim(before, kSpace);
    item.count = std::string(count);
    item.mode = std::string(before);
    if (last != "0") item.mode.append(" ").append(last);
  } else {
    item.count = std::string(before);
  }
  channel_list_.Add(std::move(item));
  host().ChannelListChanged(c.s, channel_list_, ChannelListChange::kItemAdded);
  if (network_channels_ > 0) host().SetGauge(static_cast<int>(channel_list_.items().size()), network_channels_);
}

// Shows the count, stops the activity indicator and the gauge, and finishes the list for the host.
void ServerDispatcher::ListEnd(Ctx& c) {
  list_started_ = false;
  c.Show(Category::kNote, Cat({text::IntToStr(static_cast<long long>(channel_list_.items().size())), " รายชื่อห้อง"_cp874,
                               display::MessageMarks(4)}));
  c.ShowSep(Category::kInformation, "เสร็จสิ้นการหารายชื่อห้องสนทนา"_cp874);
  host().SetActivity(false);
  host().SetGauge(0, 0);
  c.s.SetChannelListRunning(false);
  channel_list_.Finish();
  host().ChannelListChanged(c.s, channel_list_, ChannelListChange::kEnded);
}

// ---- LINKS and ban lists ----------------------------------------------------------------

void ServerDispatcher::LinksItem(Ctx& c) {
  // Each line is put first, so links_ holds the lines newest first.
  NextToken(c.rest, kSpace);
  links_.insert(links_.begin(), std::string(c.rest));
  // Adding to the server list needs both the option and a data directory.
  if (!Links().add_to_server_list || !setup_.data_dir) return;
  std::string_view t = c.rest;
  const std::string_view server = NextToken(t, kSpace);
  // Names from the network go into a file the user connects from: only real host names.
  if (server.find('*') != std::string_view::npos || !IsValidServerName(server)) return;
  (void)config::AddServerToList(*setup_.data_dir, c.s.NetworkName(), server);
}

// 367 lines become "mask TAB setter TAB date", each field cut to 80 characters, while 368 passes
// its text as it is. A channel window takes either; otherwise the line is shown, and the end reply
// adds a separator.
void ServerDispatcher::BanList(Ctx& c) {
  NextToken(c.rest, kSpace);
  const std::string channel(NextToken(c.rest, kSpace));
  std::string text;
  if (c.m.code == 367) {
    const std::string_view mask = text::Limit(NextToken(c.rest, kSpace), kMaxBanToken);
    const std::string_view setter = text::Limit(NextToken(c.rest, kSpace), kMaxBanToken);
    const std::string_view when = text::Limit(NextToken(c.rest, kSpace), kMaxBanToken);
    text = Cat({mask, "\t", setter, "\t", DateText(when)});
  } else {
    text = std::string(c.rest);
  }
  if (SessionWindow* w = c.Find(channel)) {
    host().HandleChannelEvent(*w, c.m.code, c.m.nick, text, c.m.address);
    return;
  }
  c.Show(Category::kInformation, Cat({channel, ": ", text}));
  if (c.m.code == 368) c.s.ShowSeparator();
}

// Accepts names of at most 253 characters made of dot-separated labels of 1 to 63 letters, digits
// and '-', each not starting or ending with '-'. "a.b" passes; "a..b", "a.", "-a.b" and "a_b"
// fail.
bool IsValidServerName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  std::string_view rest = name;
  while (true) {
    const auto dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char ch : label) {
      const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    rest = rest.substr(dot + 1);
  }
}

}  // namespace torva::irc
