#pragma once
// One event line of a user level, read once when the line is loaded or changed:
//
//   [#group:][prefixes]ON NAME[:condition...]:body
//
// The conditions are those of the event's kind (irc::EventKind): text patterns, a
// channel list, a level relation, a clone count or file patterns. The prefixes "=", "+"
// and "@" narrow who may fire the line; "<" and ">" mean nothing. A body ending in ":+"
// or ":-" also sets the raiser's keep-going flag.
//
// The same line read as a named event (the word of a CTCP query) has no conditions: its
// event field (after the prefixes "<", "=", ">", "@") is the word, and the body follows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "irc/event_ids.h"

namespace torva::script {

// What a raised event offers to an event line's conditions.
// The bytes a text holds, folded into 64 bits (A-Z as a-z): a text can hold a pattern only
// when it holds all of the pattern's bytes, so one comparison of these sets passes over
// most lines whose patterns a text cannot match.
std::uint64_t ByteSetOf(std::string_view text);

struct EventFacts {
  std::string_view text;  // the event's text (message, file name, clone count...)
  // ByteSetOf(text) when the raiser worked it out; every bit otherwise (no line is passed
  // over).
  std::uint64_t text_bytes = ~std::uint64_t{0};
  std::string_view channel;  // the channel (or window) it happened in; any case
  bool in_channel = false;   // it happened in a channel window
  // The level names of the sender and of the event's second party (the victim); the
  // victim's is nullptr when the victim has no level (or there is none).
  std::string_view sender_level;
  const std::string* victim_level = nullptr;
};

class EventLine {
 public:
  explicit EventLine(std::string text);

  const std::string& text() const { return text_; }
  // Neither a comment, nor disabled, nor of a disabled group.
  bool active() const { return active_; }
  // The group field ("#name", as written), empty when the line has none.
  std::string_view group() const { return Slice(group_); }

  // ---- read as a numbered event ----
  // The event the line names (1..56), 0 for an unknown name; ON ANY gives irc::kOnAny.
  int event() const { return event_; }
  // The bytes every text pattern needs in a text (ByteSetOf); 0 without patterns.
  std::uint64_t pattern_bytes() const { return pattern_bytes_; }
  bool own_level_only() const { return own_level_; }  // "="
  bool own_or_listed() const { return listed_; }      // "+"
  bool needs_op() const { return needs_op_; }         // "@"
  // Whether the condition fields hold for the event.
  bool ConditionsHold(const EventFacts& facts) const;
  // The body as written (":+" or ":-" included): empty means the line does nothing.
  std::string_view body() const { return Slice(body_); }

  // ---- read as a named event ----
  // The event field after the prefixes "<", "=", ">", "@" (compared byte for byte).
  std::string_view named_word() const { return Slice(named_word_); }
  bool named_own_or_listed() const { return named_listed_; }  // "="
  bool named_needs_op() const { return named_needs_op_; }     // "@": never passes
  std::string_view named_body() const { return Slice(named_body_); }

 private:
  struct Span {
    std::uint32_t begin = 0, size = 0;
  };
  std::string_view Slice(Span s) const { return std::string_view(text_).substr(s.begin, s.size); }

  struct TextPattern {
    enum class Mode : unsigned char { kAlways, kContains, kEndsWith, kStartsWith, kEquals } mode;
    Span text;
  };
  struct ChannelToken {
    enum class Mode : unsigned char { kName, kAny, kInChannel, kNotInChannel } mode;
    Span name;
  };
  enum class Relation : unsigned char { kNone, kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual };

  void ReadConditions(std::string_view& rest);
  bool TextPatternsHold(const EventFacts& facts) const;
  bool ChannelsHold(const EventFacts& facts) const;

  std::string text_;
  bool active_ = false;
  Span group_;
  int event_ = 0;
  bool own_level_ = false, listed_ = false, needs_op_ = false;
  std::vector<TextPattern> patterns_;
  std::uint64_t pattern_bytes_ = 0;  // the bytes of all text patterns (ByteSetOf)
  std::vector<Span> file_patterns_;
  std::vector<ChannelToken> channels_;
  Relation relation_ = Relation::kNone;
  std::optional<Span> clone_count_;  // none: "*"
  Span body_;
  Span named_word_;
  bool named_listed_ = false, named_needs_op_ = false;
  Span named_body_;
};

// A handler body's last two characters: ":+" sets the keep-going flag, ":-" clears it.
struct HandlerBody {
  std::string_view commands;       // the body without the suffix
  std::optional<bool> keep_going;  // what the suffix says; none without one
};
HandlerBody ReadHandlerBody(std::string_view body);

}  // namespace torva::script
