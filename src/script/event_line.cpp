/*
 * Parses an event line once into offsets (Spans) into its own text, then tests a raised event's
 * facts against what it parsed. The constructor splits off the optional group and reads the event
 * field twice. The named reading takes a word and the body right after it. The numbered reading
 * takes an event whose kind decides which condition fields ReadConditions consumes, and the rest
 * becomes the body. ConditionsHold dispatches on the same kind to TextPatternsHold, ChannelsHold
 * and the relation, clone and file checks. ByteSetOf serves both sides: the line unions its
 * patterns' sets, the raiser supplies the text's set, and one AND rejects lines early.
 */
#include "script/event_line.h"

#include "irc/match.h"
#include "text/ascii_case.h"

namespace torva::script {

namespace {

// The text up to the next ":" (all of it when there is none); the cursor moves past the ":".
std::string_view TakeField(std::string_view& rest) {
  // With no colon, npos makes substr take the whole text and the cursor jumps to the end, so later
  // calls return empty fields; "a:b" gives "a" and leaves "b".
  const std::size_t colon = rest.find(':');
  const std::string_view field = rest.substr(0, colon);
  rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
  return field;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && text::EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

HandlerBody ReadHandlerBody(std::string_view body) {
  // Only the last two characters count: "say hi:+" gives commands "say hi" and true, while a body
  // of just ":-" gives empty commands and false.
  if (body.ends_with(":+")) return {body.substr(0, body.size() - 2), true};
  if (body.ends_with(":-")) return {body.substr(0, body.size() - 2), false};
  return {body, std::nullopt};
}

std::uint64_t ByteSetOf(std::string_view text) {
  std::uint64_t set = 0;
  for (const char ch : text) {
    // Letters and digits have bits of their own; other bytes share the rest.
    const auto c = static_cast<unsigned char>(text::ToLowerAZ(ch));
    // Bits 0-25 are a-z and 26-35 are 0-9; every other byte lands on 36 + c % 28, that is 36..63,
    // so unrelated bytes can share a bit, which only lets extra lines through the prefilter.
    // Example: 'Q' folds to 'q' and gives bit 16, '7' gives bit 33.
    const unsigned bit = c >= 'a' && c <= 'z' ? c - 'a' : c >= '0' && c <= '9' ? 26u + (c - '0') : 36u + c % 28u;
    set |= std::uint64_t{1} << bit;
  }
  return set;
}

EventLine::EventLine(std::string text) : text_(std::move(text)) {
  const std::string_view all = text_;
  // Spans are offsets rather than views into text_, so they stay valid when the line is copied or
  // moved, even when a short string's bytes move with it.
  const auto span_of = [&](std::string_view part) {
    return Span{static_cast<std::uint32_t>(part.data() - all.data()), static_cast<std::uint32_t>(part.size())};
  };
  std::string_view rest = all;
  std::string_view field = TakeField(rest);
  // Comments (empty or ";" first) and disabled lines ("!" first, a disabled group too).
  if (field.empty() || field.front() == ';' || field.front() == '!') return;
  if (field.front() == '#') {
    group_ = span_of(field);
    field = TakeField(rest);
  }
  active_ = true;
  // The named reading takes no conditions, so its body starts right after the event field, while
  // the numbered reading below first consumes condition fields from rest.
  const std::string_view after_event = rest;

  // Named reading: "<", "=", ">", "@" before the word, the body right after it.
  std::string_view named = field;
  // Prefixes may repeat and mix in any order; here "=" means own-or-listed, while in the numbered
  // reading "=" means own level only and "+" means own-or-listed.
  while (!named.empty() &&
         (named.front() == '<' || named.front() == '=' || named.front() == '>' || named.front() == '@')) {
    named_listed_ |= named.front() == '=';
    named_needs_op_ |= named.front() == '@';
    named.remove_prefix(1);
  }
  named_word_ = span_of(named);
  named_body_ = span_of(after_event);

  // Numbered reading: "<", "=", ">", "@", "+" before the name, the kind's conditions after.
  std::string_view name = field;
  while (!name.empty() && (name.front() == '<' || name.front() == '=' || name.front() == '>' || name.front() == '@' ||
                           name.front() == '+')) {
    own_level_ |= name.front() == '=';
    listed_ |= name.front() == '+';
    needs_op_ |= name.front() == '@';
    name.remove_prefix(1);
  }
  // An unknown name (0) reads no conditions, so body_ is everything after the event field.
  event_ = irc::EventByName(name);
  if (event_ != 0) ReadConditions(rest);
  body_ = span_of(rest);
}

void EventLine::ReadConditions(std::string_view& rest) {
  const std::string_view all = text_;
  const auto span_of = [&](std::string_view part) {
    return Span{static_cast<std::uint32_t>(part.data() - all.data()), static_cast<std::uint32_t>(part.size())};
  };
  // Tokens are separated by ";": "*" is any channel, "#" in a channel, "?" outside one, empty
  // tokens are dropped, and anything else is kept as a channel name.
  const auto read_channels = [&] {
    std::string_view list = TakeField(rest);
    while (!list.empty()) {
      const std::size_t semi = list.find(';');
      const std::string_view token = list.substr(0, semi);
      list.remove_prefix(semi == std::string_view::npos ? list.size() : semi + 1);
      if (token == "*")
        channels_.push_back({ChannelToken::Mode::kAny, {}});
      else if (token == "#")
        channels_.push_back({ChannelToken::Mode::kInChannel, {}});
      else if (token == "?")
        channels_.push_back({ChannelToken::Mode::kNotInChannel, {}});
      else if (!token.empty())
        channels_.push_back({ChannelToken::Mode::kName, span_of(token)});
    }
  };
  const auto read_list = [&](std::vector<Span>& into) {
    std::string_view list = TakeField(rest);
    while (!list.empty()) {
      const std::size_t semi = list.find(';');
      const std::string_view token = list.substr(0, semi);
      list.remove_prefix(semi == std::string_view::npos ? list.size() : semi + 1);
      if (!token.empty()) into.push_back(span_of(token));
    }
  };
  // Each kind consumes its own fields from rest in order, and whatever is left is the body: for
  // the text-in-channel kind, "hi*:#:say x" gives pattern "hi*", channel "#" and body "say x".
  switch (irc::EventKindOf(event_)) {
    case irc::EventKind::kPlain:
    case irc::EventKind::kAny: return;
    case irc::EventKind::kText:
    case irc::EventKind::kTextInChannel: {
      std::vector<Span> tokens;
      read_list(tokens);
      for (const Span& t : tokens) {
        std::string_view p = Slice(t);
        // read_list drops empty tokens, so front() has a byte. A lone "*" is caught before
        // stripping, since star_back needs two bytes. "*hi*" becomes kContains "hi", "*hi"
        // kEndsWith, "hi*" kStartsWith, and "hi" kEquals.
        const bool star_front = p.front() == '*';
        const bool star_back = p.size() > 1 && p.back() == '*';
        if (p == "*") {
          patterns_.push_back({TextPattern::Mode::kAlways, {}});
          continue;
        }
        if (star_front) p.remove_prefix(1);
        if (star_back) p.remove_suffix(1);
        const auto mode = star_front && star_back ? TextPattern::Mode::kContains
                          : star_front            ? TextPattern::Mode::kEndsWith
                          : star_back             ? TextPattern::Mode::kStartsWith
                                                  : TextPattern::Mode::kEquals;
        patterns_.push_back({mode, span_of(p)});
        // kAlways adds no bytes, so a lone "*" leaves pattern_bytes_ at 0 and the prefilter passes
        // every text.
        pattern_bytes_ |= ByteSetOf(p);
      }
      if (irc::EventKindOf(event_) == irc::EventKind::kTextInChannel) read_channels();
      return;
    }
    case irc::EventKind::kChannel: read_channels(); return;
    case irc::EventKind::kRelation: {
      const std::string_view r = TakeField(rest);
      // The two-byte operators are tested before "<" and ">" so that "<=" is not read as "<";
      // anything else, "*" included, means no relation check.
      relation_ = r.starts_with("<>")   ? Relation::kNotEqual
                  : r.starts_with("<=") ? Relation::kLessEqual
                  : r.starts_with(">=") ? Relation::kGreaterEqual
                  : r.starts_with("<")  ? Relation::kLess
                  : r.starts_with(">")  ? Relation::kGreater
                  : r.starts_with("=")  ? Relation::kEqual
                                        : Relation::kNone;
      read_channels();
      return;
    }
    case irc::EventKind::kClones: {
      const std::string_view count = TakeField(rest);
      // The count stays text and ConditionsHold compares it byte for byte with the event's text,
      // so "03" does not hold for "3".
      if (count != "*") clone_count_ = span_of(count);
      read_channels();
      return;
    }
    case irc::EventKind::kSound:
      read_list(file_patterns_);
      read_channels();
      return;
    case irc::EventKind::kTransfer: read_list(file_patterns_); return;
  }
}

bool EventLine::TextPatternsHold(const EventFacts& facts) const {
  // Every byte the patterns need must be in the text's set; the raiser's default of all bits never
  // fails this test.
  if ((pattern_bytes_ & facts.text_bytes) != pattern_bytes_) return false;
  const std::string_view text = facts.text;
  // All patterns must hold, each compared without case; an empty pattern list holds.
  for (const TextPattern& p : patterns_) {
    const std::string_view x = Slice(p.text);
    bool holds = true;
    switch (p.mode) {
      case TextPattern::Mode::kAlways: break;
      case TextPattern::Mode::kContains: holds = text::FindNoCase(text, x) != std::string_view::npos; break;
      case TextPattern::Mode::kEndsWith: holds = EndsWithNoCase(text, x); break;
      case TextPattern::Mode::kStartsWith: holds = text::StartsWithNoCase(text, x); break;
      case TextPattern::Mode::kEquals: holds = text::EqualsNoCase(text, x); break;
    }
    if (!holds) return false;
  }
  return true;
}

bool EventLine::ChannelsHold(const EventFacts& facts) const {
  const bool text_kind = irc::EventKindOf(event_) == irc::EventKind::kTextInChannel;
  // Any one token is enough, and an empty channel list never holds. "#" holds for every kind
  // except text-in-channel, where it needs in_channel. "?" holds only for text-in-channel outside
  // a channel. Names compare without case to facts.channel.
  for (const ChannelToken& t : channels_) {
    switch (t.mode) {
      case ChannelToken::Mode::kAny: return true;
      case ChannelToken::Mode::kInChannel:
        if (!text_kind || facts.in_channel) return true;
        break;
      case ChannelToken::Mode::kNotInChannel:
        if (text_kind && !facts.in_channel) return true;
        break;
      case ChannelToken::Mode::kName:
        if (text::EqualsNoCase(Slice(t.name), facts.channel)) return true;
        break;
    }
  }
  return false;
}

bool EventLine::ConditionsHold(const EventFacts& facts) const {
  switch (irc::EventKindOf(event_)) {
    case irc::EventKind::kPlain:
    case irc::EventKind::kAny: return true;
    case irc::EventKind::kText: return TextPatternsHold(facts);
    case irc::EventKind::kTextInChannel: return ChannelsHold(facts) && TextPatternsHold(facts);
    case irc::EventKind::kChannel: return ChannelsHold(facts);
    case irc::EventKind::kRelation: {
      bool holds = true;
      // With no relation field or no victim level, the relation passes and only the channels
      // decide. The level names are compared as strings with compare(), so for "alpha" against
      // "beta" c < 0 and "<" holds.
      if (relation_ != Relation::kNone && facts.victim_level) {
        const int c = facts.sender_level.compare(*facts.victim_level);
        switch (relation_) {
          case Relation::kNone: break;
          case Relation::kEqual: holds = c == 0; break;
          case Relation::kNotEqual: holds = c != 0; break;
          case Relation::kLess: holds = c < 0; break;
          case Relation::kLessEqual: holds = c <= 0; break;
          case Relation::kGreater: holds = c > 0; break;
          case Relation::kGreaterEqual: holds = c >= 0; break;
        }
      }
      return holds && ChannelsHold(facts);
    }
    case irc::EventKind::kClones: return (!clone_count_ || Slice(*clone_count_) == facts.text) && ChannelsHold(facts);
    case irc::EventKind::kSound:
    case irc::EventKind::kTransfer: {
      // Any one file pattern matching the text with "*" wildcards is enough, and an empty pattern
      // list never holds. Transfers skip the channel check because they read no channel field.
      bool any = false;
      for (const Span& p : file_patterns_)
        if ((any = irc::MatchText(Slice(p), facts.text, irc::kMatchStar))) break;
      return any && (irc::EventKindOf(event_) == irc::EventKind::kTransfer || ChannelsHold(facts));
    }
  }
  return false;
}

}  // namespace torva::script
