/*
 * Answers, screens and shows CTCP traffic for one connection. ProcessCtcp is the entry point. A
 * NOTICE is a reply and goes to ShowReply. Anything else is a query, which Query passes through
 * the disabled switch, the per-host flood guard, the ignore list and a script event named after
 * the keyword before it picks an answer by type. Every answer goes through Answer, which takes
 * from the connection-wide AnswerBudget before queueing a NOTICE. DCC and BIO offers wait in
 * offers_ and are handed over one per periodic tick once Attach has installed Tick; the alive_
 * token is checked after events, sound playing and prompts before the handler's own state is used
 * again.
 */
#include "irc/ctcp.h"

#include <charconv>
#include <ctime>

#include "display/categories.h"
#include "irc/command_table.h"
#include "irc/ctcp_table.h"
#include "irc/event_ids.h"
#include "irc/server_window.h"
#include "irc/tokenizer.h"
#include "irc/version.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::irc {

using namespace text::literals;
using text::Cat;

namespace {

constexpr std::string_view kClientInfoAnswer = "TORVAXP Desktop Edition Powered By the Torva developers";
constexpr std::string_view kGameAnswer = "ไม่สามารถหาที่ตั้งส่วนของเกม\x10"_cp874;
constexpr std::string_view kOffersDropped = "Too many DCC requests are waiting: further requests are dropped";

// The whole text as a signed decimal number.
std::optional<std::int64_t> Int64Value(std::string_view s) {
  // Parses with std::from_chars, which takes an optional leading '-' but no '+' or spaces, and
  // accepts the result only when every character was used. So "42" gives 42 and "-7" gives -7,
  // while "", "+5", "42 " and values beyond the int64 range give nullopt.
  std::int64_t v = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

// Formats the system clock in local time as weekday, month name, day, time and year; strftime
// returns 0 when the text would not fit in 64 bytes, which yields an empty string.
std::string SystemLocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &local);
  return std::string(buf, n);
}

}  // namespace

// budget_ and sounds_ are built from setup_ after it has been moved in.
CtcpHandler::CtcpHandler(CtcpSetup setup)
    : setup_(std::move(setup)),
      budget_(setup_.answer_limit, setup_.answer_window_ms),
      sounds_(setup_.sound_player, setup_.opener) {}

// Uses the setup's clock when one is given, else time(); ShowReply subtracts a PING reply's
// payload from it.
std::int64_t CtcpHandler::UnixTime() const {
  return setup_.unix_time ? setup_.unix_time() : static_cast<std::int64_t>(std::time(nullptr));
}

std::string CtcpHandler::LocalTimeText() const {
  return setup_.local_time_text ? setup_.local_time_text() : SystemLocalTimeText();
}

// Returns whether the CTCP was consumed, and leaves in text whatever the dispatcher should still
// show as a message. A NOTICE returns false with an empty text, so the dispatcher stops at its own
// empty-text check and only ShowReply shows the reply.
bool CtcpHandler::ProcessCtcp(ServerWindow& server, ServerMessage& msg, std::string_view keyword, int type,
                              std::string_view& text, std::string_view target, bool ignored) {
  // The comparison is exact, so only an upper-case NOTICE counts as a reply.
  if (msg.command == "NOTICE") {
    // A reply: shown once, and nothing else shows it.
    if (ignored) {
      if (EventSink* events = server.events())
        events->RaiseEvent(server, kOnIgnore, {msg.nick, msg.address, text, target});
    } else {
      ShowReply(server, msg, keyword, type, text);
    }
    text = {};
    return false;
  }
  // Query clears handled when the text goes on as a message (ACTION, SOUND, MEDIA). Only a
  // consumed query has its text emptied, so the rest reaches the message path unchanged.
  bool handled = true;
  Query(server, msg, keyword, type, text, target, ignored, handled);
  if (handled) text = {};
  return handled;
}

// Raises the reply event with "KEYWORD text", or the keyword alone when there is no text. A false
// result from the event leaves out the default display, and a dead token means the event ended
// this handler, so nothing of it is used.
void CtcpHandler::ShowReply(ServerWindow& server, const ServerMessage& msg, std::string_view keyword, int type,
                            std::string_view text) {
  const std::string whole = text.empty() ? std::string(keyword) : Cat({keyword, " ", text});
  if (EventSink* events = server.events()) {
    const auto token = alive_.token();
    const bool go_on = events->RaiseEvent(server, kOnCtcpReply, {msg.nick, msg.address, whole, {}});
    if (!go_on || !token.alive()) return;
  }
  const std::string head = Cat({"[", msg.nick, " ", keyword, " Response]: "});
  // A PING reply shows the round trip. The first word, cut to kMaxPingPayload characters, is read
  // as the Unix seconds at which the query was sent: a payload of 1000 read when UnixTime() is
  // 1003 shows "[nick PING Response]: 3 seconds". A payload that is not a whole number shows
  // nothing, not even the separator.
  if (type == kCtcpPing) {
    std::string_view rest = text;
    const auto sent = Int64Value(text::Limit(NextToken(rest, kSpace), kMaxPingPayload));
    if (!sent) return;
    server.Show(display::kCtcpReply, Cat({head, text::IntToStr(UnixTime() - *sent), " seconds"}));
  } else {
    server.Show(display::kCtcpReply, Cat({head, text}));
  }
  server.ShowSeparator();
}

// The event arguments are built once from copies of the sender's nick and address, and serve every
// event raised below.
void CtcpHandler::Query(ServerWindow& server, ServerMessage& msg, std::string_view keyword, int type,
                        std::string_view text, std::string_view target, bool ignored, bool& handled) {
  const std::string nick = msg.nick;
  const std::string address = msg.address;
  const config::OptionsRecord& o = server.settings().options;
  const EventArgs args{nick, address, text, target};
  const auto token = alive_.token();
  auto raise = [&](int id) {
    if (EventSink* events = server.events()) events->RaiseEvent(server, id, args);
  };

  if (type == kCtcpAction) {
    handled = false;  // an ordinary message with Code 0
    return;
  }
  // While CTCP is disabled, every query except REMOTE and SOUND is only shown, or raised as
  // ignored, and is never answered; REMOTE and SOUND go on through the checks below.
  if (disabled_ && type != kCtcpRemote && type != kCtcpSound) {
    if (ignored)
      raise(kOnIgnore);
    else
      server.Show(display::kCtcpQuery, Cat({"[", nick, "!", address, " ", keyword, "] ", text}));
    return;
  }
  // The flood guard counts a query before the ignore list is checked, so an ignored host still
  // builds up a tracker; SOUND requests are never counted.
  if (type != kCtcpSound && o.enable_ctcp_control && Flooding(server, msg, text, target)) return;
  if (ignored) {
    raise(kOnIgnore);
    return;
  }
  // The token is checked first because the named event may end this handler. A false result shows
  // a bare "[nick KEYWORD] " line in place of the answer.
  if (!keyword.empty()) {
    if (EventSink* events = server.events()) {
      const bool go_on = events->RaiseNamedEvent(server, keyword, args);
      if (!token.alive()) return;
      if (!go_on) {
        server.Show(display::kCtcpQuery, Cat({"[", nick, " ", keyword, "] "}));
        return;
      }
    }
  }

  switch (type) {
    case kCtcpPing:
      // The payload comes back whole: clients time their PING with two numbers (seconds
      // and a fraction) and read both from the answer.
      Answer(server, nick, keyword, text::Limit(text, kMaxPingPayload));
      return;
    case kCtcpFinger: Answer(server, nick, keyword, o.ctcp_finger); return;
    case kCtcpVersion: Answer(server, nick, keyword, VersionAnswer()); return;
    case kCtcpTime: Answer(server, nick, keyword, LocalTimeText()); return;
    case kCtcpUserInfo:
      // The profile's text when there is one, else the real name of the session.
      Answer(server, nick, keyword, o.ctcp_user_info.empty() ? server.settings().real_name : o.ctcp_user_info);
      return;
    case kCtcpClientInfo: Answer(server, nick, keyword, kClientInfoAnswer); return;
    case kCtcpHelp: Answer(server, nick, keyword, kHelpAnswer); return;
    case kCtcpGame: Answer(server, nick, keyword, kGameAnswer); return;
    // The first word is played as a file when there is one. The code then becomes kCmdSound and
    // handled is cleared, so the dispatcher goes on to show the request text in the target's
    // window.
    case kCtcpSound:
    case kCtcpMedia: {
      std::string_view rest = text;
      const std::string_view file = NextToken(rest, kSpace);
      if (!file.empty()) sounds_.Play(server, {nick, address, file, target}, server.loop().NowMs());
      if (!token.alive()) return;
      // The window of the target shows the request as a sound line.
      msg.code = kCmdSound;
      handled = false;
      return;
    }
    // Offers are queued for Tick and stay handled, so nothing of them is shown now.
    case kCtcpDcc: QueueOffer(server, msg, OfferKind::kDcc, text); return;
    case kCtcpBio: QueueOffer(server, msg, OfferKind::kBio, text); return;
    default: return;  // DIE, REMOTE and unknown words are not answered
  }
}

// Only a kAnswer verdict lets the query through. kFloodStarted shows a notice and raises the flood
// event once; kIgnoring drops the query silently. Trackers lifted by the check's own purge are
// reported through LiftIgnore.
bool CtcpHandler::Flooding(ServerWindow& server, const ServerMessage& msg, std::string_view text,
                           std::string_view target) {
  const config::OptionsRecord& o = server.settings().options;
  const auto verdict = flood_guard_.Check(msg.address, server.loop().NowMs(), o.ctcp_flood_rate,
                                          [&](std::string_view host) { LiftIgnore(server, host); });
  if (verdict == CtcpFloodGuard::Verdict::kAnswer) return false;
  if (verdict == CtcpFloodGuard::Verdict::kFloodStarted) {
    // Told once when the ignore starts; queries during it are dropped without a word.
    server.Show(display::kNotice, Cat({"Ignoring CTCP flood from ", CtcpFloodGuard::HostOf(msg.address)}));
    if (EventSink* events = server.events())
      events->RaiseEvent(server, kOnCtcpFlood, {msg.nick, msg.address, text, target});
  }
  return true;
}

void CtcpHandler::LiftIgnore(ServerWindow& server, std::string_view host) {
  server.Show(display::kNotice, Cat({"Removing CTCP ignore from ", host}));
  server.ShowSeparator();
}

// With the default budget of 3 in 1000 ms, answers at 0, 100 and 200 ms go out, one at 500 ms is
// dropped and one at 1000 ms goes out. The line sent is "NOTICE nick :\x01KEYWORD answer\x01",
// with the space kept even for an empty answer.
void CtcpHandler::Answer(ServerWindow& server, std::string_view nick, std::string_view keyword,
                         std::string_view answer) {
  if (nick.empty()) return;
  // Beyond the connection's budget the query is dropped without a word.
  if (!budget_.Take(server.loop().NowMs())) return;
  server.Show(display::kCtcpQuery, Cat({"[", nick, " ", keyword, "]"}));
  server.QueueLine(Cat({"NOTICE ", nick, " :\x01", keyword, " ", answer, "\x01"}));
}

// When the queues refuse an offer, the drop notice is shown only for the first refusal. Tick
// clears offers_overflowed_ once the queues run empty, so a later overflow is reported again.
void CtcpHandler::QueueOffer(ServerWindow& server, const ServerMessage& msg, OfferKind kind, std::string_view text) {
  if (offers_.Add({kind, msg.nick, msg.address, std::string(text)}) == OfferQueues::AddResult::kQueued) return;
  if (offers_overflowed_) return;
  offers_overflowed_ = true;
  server.Show(display::kNotice, kOffersDropped);
}

// The duty holds a liveness token and returns false once the handler is gone, as if no offers
// waited.
void CtcpHandler::Attach(ServerWindow& server) {
  server.on_tick_offers = [this, token = alive_.token()](ServerWindow& s) { return token.alive() && Tick(s); };
}

// Flood trackers are purged on every tick, so a host's ignore is lifted and reported even when no
// further query arrives to trigger a check.
bool CtcpHandler::Tick(ServerWindow& server) {
  flood_guard_.Purge(server.loop().NowMs(), server.settings().options.ctcp_flood_rate,
                     [&](std::string_view host) { LiftIgnore(server, host); });
  if (!server.active()) {
    // Offers of an ended session are stale: their peers have stopped waiting.
    offers_.Clear();
  }
  // With nothing waiting, the overflow notice is re-armed, and false tells the duty that no offer
  // was handed over.
  if (!offers_.pending()) {
    offers_overflowed_ = false;
    return false;
  }
  if (ticking_) return true;  // the question of an earlier tick is still open
  // ticking_ stays set while the prompt below runs, so a tick re-entered during it returns at
  // once.
  ticking_ = true;
  const auto token = alive_.token();
  // At kAskThreshold waiting offers the user is asked whether to drop them. With no prompts object
  // nothing is asked, and an offer is handed over as usual.
  if (offers_.size() >= OfferQueues::kAskThreshold) {
    bool drop = false;
    if (Prompts* prompts = server.prompts())
      drop = prompts->AskYesNo(Cat({"There are ", text::IntToStr(static_cast<long long>(offers_.size())),
                                    " DCC messages pending. ", "Do you want to cancel and suspend DCC activity?"}));
    if (!token.alive()) return true;
    // A yes clears every queue and disables CTCP, so from then on Query only shows queries.
    if (drop) {
      offers_.Clear();
      disabled_ = true;
      ticking_ = false;
      return true;
    }
  }
  // At most one offer is handed over per tick.
  if (std::optional<Offer> offer = offers_.TakeNext()) {
    if (setup_.offer_consumer) {
      setup_.offer_consumer->ProcessOffer(server, *offer);
    } else {
      // Nothing here takes offers over: they are shown as they came.
      server.Show(display::kCtcpQuery, Cat({"[", offer->nick, "!", offer->address, " ",
                                            offer->kind == OfferKind::kDcc ? "DCC" : "BIO", "] ", offer->text}));
    }
  }
  // The consumer may end this handler, so ticking_ is reset only while the token is alive.
  if (token.alive()) ticking_ = false;
  return true;
}

}  // namespace torva::irc
