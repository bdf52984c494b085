#pragma once
// The numbered events a user's event lines can handle: one table for every part of the
// program that raises them (session, dispatch, conversation windows, and later CTCP, DCC,
// chats, notify, the file server and the lookups). The names are what event lines and
// /TRIGGER write; the numbers are the events' identities.

#include <string_view>

namespace torva::irc {

enum EventId : int {
  kOnAction = 1,
  kOnAny = 2,
  kOnAway = 3,
  kOnBan = 4,
  kOnBanned = 5,
  kOnChat = 6,
  kOnChatClose = 7,
  kOnChatOpen = 8,
  kOnClones = 9,
  kOnConnect = 10,
  kOnCtcpFlood = 11,
  kOnCtcpReply = 12,
  kOnDccDone = 13,
  kOnDccFail = 14,
  kOnDccSendFail = 15,
  kOnDccSent = 16,
  kOnDeop = 17,
  kOnDeoped = 18,
  kOnDns = 19,
  kOnFservClose = 20,
  kOnFservGet = 21,
  kOnFservLogin = 22,
  kOnFservMaxGet = 23,
  kOnFservText = 24,
  kOnFservUserErr = 25,
  kOnIgnore = 26,
  kOnIncoming = 27,
  kOnInput = 28,
  kOnInvite = 29,
  kOnJoin = 30,
  kOnJoined = 31,
  kOnKick = 32,
  kOnKicked = 33,
  kOnMode = 34,
  kOnNick = 35,
  kOnNoSound = 36,
  kOnNotice = 37,
  kOnNotify = 38,
  kOnNotifyOff = 39,
  kOnOp = 40,
  kOnOpNotice = 41,
  kOnOped = 42,
  kOnPart = 43,
  kOnQuit = 44,
  kOnServerBan = 45,
  kOnServerBanned = 46,
  kOnServerDeop = 47,
  kOnServerDeopped = 48,
  kOnServerMode = 49,
  kOnServerOp = 50,
  kOnServerOpped = 51,
  kOnSNotice = 52,
  kOnSound = 53,
  kOnText = 54,
  kOnTopic = 55,
  kOnWallops = 56,
};
inline constexpr int kEventCount = 56;

// What an event line of the event tests after its name, in this order, before its body.
enum class EventKind : unsigned char {
  kPlain,          // nothing
  kText,           // text patterns
  kTextInChannel,  // text patterns, channel list
  kChannel,        // channel list
  kRelation,       // level relation to the victim, channel list
  kClones,         // clone count, channel list
  kSound,          // sound file patterns, channel list
  kTransfer,       // file patterns
  kAny,            // ON ANY: never raised, the fall-back of a level's lines
};

// How an event line names the event ("ON TEXT"); empty outside 1..56.
std::string_view EventName(int id);
// The event an upper- or lower-case name stands for ("on text"); 0 when none.
int EventByName(std::string_view name);
// The kind of event `id` (1..56); kPlain outside.
EventKind EventKindOf(int id);

}  // namespace torva::irc
