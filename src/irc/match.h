#pragma once
// Wildcard patterns, address masks and the building blocks of the ignore test.
//
// Everything here is stateless and allocation-free on the matching paths. Letters A-Z
// compare without regard to case; every other byte (Thai included) compares exactly.

#include <span>
#include <string>
#include <string_view>

namespace torva::irc {

// Result codes of the general matcher; only kWildMatch means the text matches.
enum WildcardCode : int {
  kWildMatch = 1,
  kWildTextLeft = 2,      // the pattern ended with text left
  kWildPatternLeft = 3,   // the text ended with pattern left
  kWildSetMismatch = 4,   // a [set] did not take the character
  kWildCharMismatch = 5,  // a literal character differed
  kWildMalformed = 6,     // an empty or unclosed set, or a broken range
};

// "*" (any run), "?" (one character) and sets "[abc]", "[a-z]", "[!a]" / "[^a]". A "*"
// at the very end matches the empty rest, but "**" there does not (ab** fails on ab).
// Runs in O(pattern x text) at worst.
int WildcardMatchCode(std::string_view pattern, std::string_view text);
inline bool WildcardMatch(std::string_view pattern, std::string_view text) {
  return WildcardMatchCode(pattern, text) == kWildMatch;
}

// Match modes of MatchText.
enum MatchMode : int {
  kMatchEqual = 0,
  kMatchPrefix = 1,
  kMatchSuffix = 2,
  kMatchContains = 3,
  kMatchStar = 4,  // only "*" is special; empty pattern or text never match
};
// False for any other mode.
bool MatchText(std::string_view pattern, std::string_view text, int mode);

// The text without any "*", cut to 50 characters.
std::string StripStars(std::string_view text);

// Compares nick!ident@host with a mask part by part; the two arguments may be given in
// either order. With nickOnly, a "*" nick agrees only with a "*" nick and an empty nick
// never agrees.
bool AddressMatches(std::string_view address, std::string_view mask, bool nickOnly);

// The nick-only flag that user-level lookups pass: the part after "!" is "*@*".
bool IsNickOnlyAddress(std::string_view address);

// The parts AddressMatches compares: the nick before the first "!" (the "!" run after it
// dropped), the ident before the next "@", the host; each cut to 60 characters.
inline constexpr std::size_t kMaxAddressPart = 60;
struct AddressMatchParts {
  std::string_view nick, ident, host;
};
AddressMatchParts SplitForMatch(std::string_view address);

// True when the text holds "!" and "@" and the first "!" comes before the first "@".
bool IsFullAddress(std::string_view text);

struct AddressParts {
  std::string nick = "*", ident = "*", portPart = "*", serverPart = "*";
  bool numeric = false;
};
// Cuts an address for mask building: dial7.example.net gives the port part "dial7." and
// the server part "example.net"; 10.1.2.3 gives "10.1.2" and ".3". Case is kept.
AddressParts SplitAddress(std::string_view address);

inline constexpr int kMaskTypeCount = 6;
// The names the settings dialog gives mask types 0 to 5.
inline constexpr std::string_view kMaskTypeNames[kMaskTypeCount] = {
    "User (nick!user@example.com)",
    "Ident, Port & Server (*!user@example.com)",
    "Ident,Server (*!ident@*server)",
    "Port,Server ( *!*@port.server )",
    "Nick (nick!*@*)",
    "Server (*!*@*server)",
};
constexpr bool IsValidMaskType(int type) { return type >= 0 && type < kMaskTypeCount; }
// A requested type when it is 0 to 5, otherwise the BanMethod setting (itself taken as
// 0 when out of range).
constexpr int MaskTypeOrBanMethod(int requested, int banMethod) {
  if (IsValidMaskType(requested)) return requested;
  return IsValidMaskType(banMethod) ? banMethod : 0;
}

// The mask of `type` (0 to 5; callers check; other values change nothing, like 0) for
// an address. A mask that would be "*!*@*" gives the address's nick instead.
std::string MakeAddressMask(int type, std::string_view address);

// Ignore test: the sender's full address and the ignore list entries.
inline constexpr std::size_t kMaxFullAddress = 126;
inline constexpr std::size_t kMaxIgnoreEntry = 80;
// nick + "!" + address, cut to 126 characters.
std::string FullAddress(std::string_view nick, std::string_view address);
// Whether the first matching entry (each cut to 80 characters) makes the sender ignored;
// always false while the ignore switch is off.
bool IsIgnored(std::string_view fullAddress, std::span<const std::string> entries, bool enabled);

}  // namespace torva::irc
