/*
 * Maps the event numbers 1..56 to their event-line names and to the kind of tests their lines
 * carry, through two parallel tables indexed by id minus one. Name lookup goes the other way by a
 * case-insensitive linear scan. Both tables must keep the EventId numbering, or names, kinds and
 * ids drift apart.
 */
#include "irc/event_ids.h"

#include <array>

#include "text/ascii_case.h"

namespace torva::irc {
namespace {

// In number order; the list the events editor offers sorts them by name.
constexpr std::array<std::string_view, kEventCount> kEventNames = {
    "ON ACTION",       "ON ANY",        "ON AWAY",        "ON BAN",          "ON BANNED",      "ON CHAT",
    "ON CHATCLOSE",    "ON CHATOPEN",   "ON CLONES",      "ON CONNECT",      "ON CTCPFLOOD",   "ON CTCPREPLY",
    "ON DCCDONE",      "ON DCCFAIL",    "ON DCCSENDFAIL", "ON DCCSENT",      "ON DEOP",        "ON DEOPED",
    "ON DNS",          "ON FSERVCLOSE", "ON FSERVGET",    "ON FSERVLOGIN",   "ON FSERVMAXGET", "ON FSERVTEXT",
    "ON FSERVUSERERR", "ON IGNORE",     "ON INCOMING",    "ON INPUT",        "ON INVITE",      "ON JOIN",
    "ON JOINED",       "ON KICK",       "ON KICKED",      "ON MODE",         "ON NICK",        "ON NOSOUND",
    "ON NOTICE",       "ON NOTIFY",     "ON NOTIFYOFF",   "ON OP",           "ON OPNOTICE",    "ON OPED",
    "ON PART",         "ON QUIT",       "ON SERVERBAN",   "ON SERVERBANNED", "ON SERVERDEOP",  "ON SERVERDEOPPED",
    "ON SERVERMODE",   "ON SERVEROP",   "ON SERVEROPPED", "ON SNOTICE",      "ON SOUND",       "ON TEXT",
    "ON TOPIC",        "ON WALLOPS",
};

using K = EventKind;
// Parallel to kEventNames: entry id-1 is the kind of event id, so a new event must go at the same
// position in both tables. For example, ON TEXT is 54, index 53, which gives kTextInChannel.
constexpr std::array<EventKind, kEventCount> kEventKinds = {
    K::kTextInChannel, K::kAny,      K::kPlain,    K::kRelation,      K::kPlain,         K::kText,     // 1-6
    K::kPlain,         K::kPlain,    K::kClones,   K::kPlain,         K::kPlain,         K::kText,     // 7-12
    K::kTransfer,      K::kTransfer, K::kTransfer, K::kTransfer,      K::kRelation,      K::kChannel,  // 13-18
    K::kPlain,         K::kPlain,    K::kPlain,    K::kPlain,         K::kPlain,         K::kText,     // 19-24
    K::kText,          K::kPlain,    K::kPlain,    K::kTextInChannel, K::kChannel,       K::kChannel,  // 25-30
    K::kChannel,       K::kRelation, K::kRelation, K::kChannel,       K::kChannel,       K::kSound,    // 31-36
    K::kTextInChannel, K::kPlain,    K::kPlain,    K::kRelation,      K::kTextInChannel,               // 37-41
    K::kChannel,       K::kChannel,  K::kPlain,    K::kPlain,         K::kPlain,         K::kChannel,  // 42-47
    K::kChannel,       K::kChannel,  K::kChannel,  K::kChannel,       K::kText,          K::kSound,    // 48-53
    K::kTextInChannel, K::kChannel,  K::kText,                                                         // 54-56
};

}  // namespace

// The range check keeps 0, negative ids and anything past 56 out of the table; they fall back to
// kPlain, so such an event line expects nothing between its name and body.
EventKind EventKindOf(int id) { return id >= 1 && id <= kEventCount ? kEventKinds[id - 1] : EventKind::kPlain; }

std::string_view EventName(int id) { return id >= 1 && id <= kEventCount ? kEventNames[id - 1] : std::string_view(); }

// Scans all 56 names in number order and returns the first case-insensitive match plus one. For
// example, "on text" matches index 53 and gives 54.
int EventByName(std::string_view name) {
  for (int i = 0; i < kEventCount; ++i)
    if (text::EqualsNoCase(kEventNames[i], name)) return i + 1;
  // 0 is no event, since ids start at 1.
  return 0;
}

}  // namespace torva::irc
