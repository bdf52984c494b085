/*
 * Reads the text of a DCC request into an Offer and builds the SEND, RESUME and ACCEPT payloads
 * sent out. ReadOffer maps the first word through kTypeWords, then hands the rest to a reader for
 * that type. SEND and TSEND read the file name from the left, RESUME and ACCEPT count their
 * numbers from the right, and the chat-like types read an address and a port. All numbers pass
 * through ParseCount, which accepts only digits and refuses overflow. SafeReceivedName reduces an
 * offered name to a bare, bounded file name, and AutoConnectAllowed screens peer addresses by
 * their first octet.
 */
#include "dcc/offer.h"

#include <array>
#include <vector>

#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::dcc {

namespace {

// TypeOfWord casts the index to DccType, so this order must match the enum's numbering.
constexpr std::array<std::string_view, 8> kTypeWords = {"SEND",   "TSEND", "GET",        "RESUME",
                                                        "ACCEPT", "CHAT",  "WHITEBOARD", "VIDEO"};

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Words separated by runs of blanks.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::string_view Unquoted(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// A port word of an offer: digits, at most 65535, not a blocked port; 0 only when the
// offer is passive.
std::optional<std::uint16_t> OfferPort(std::string_view word, bool passive) {
  // At most five digits, so ParseCount cannot fail here. Port 0 is taken only in a passive offer,
  // and ports 19, 139 and 150 are refused.
  if (!AllDigits(word) || word.size() > 5) return std::nullopt;
  const std::uint64_t v = *ParseCount(word);
  if (v > 65535 || (v == 0 && !passive) || IsBlockedPort(v)) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// The address word of an offer: 5 to 10 digits, a 32-bit value other than 0.
std::optional<std::uint32_t> OfferAddress(std::string_view word) {
  // Five to ten digits; ParseAddress also refuses values above 0xFFFFFFFF.
  if (!AllDigits(word) || word.size() < 5 || word.size() > 10) return std::nullopt;
  auto a = ParseAddress(word);
  if (!a || *a == 0) return std::nullopt;
  return a;
}

// "name port position [token]" read from the right.
bool ReadResumeWords(std::string_view rest, Offer& offer) {
  // "file name.txt 5000 1024" is not passive, giving port 5000, position 1024 and name "file
  // name.txt". "a.txt 0 1024 77" is passive, giving port 0, position 1024, token "77" and name
  // "a.txt".
  std::vector<std::string_view> w = Words(rest);
  const std::size_t n = w.size();
  if (n < 3) return false;
  bool passive = n >= 4 && w[n - 3] == "0" && AllDigits(w[n - 2]) && AllDigits(w[n - 1]);
  const std::size_t port_at = passive ? n - 3 : n - 2;
  auto port = OfferPort(w[port_at], passive);
  auto position = ParseCount(w[port_at + 1]);
  if (!port || !position) return false;
  if (passive) offer.token = std::string(w[n - 1]);
  offer.port = *port;
  offer.position = *position;
  // The name: everything before the port word, as it came.
  const std::size_t name_end = static_cast<std::size_t>(w[port_at].data() - rest.data());
  std::string_view name = rest.substr(0, name_end);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  offer.name = std::string(Unquoted(name));
  return true;
}

// "name address port [size [token]]"; a name opening with '"' runs to the next '"'.
bool ReadSendWords(std::string_view rest, Offer& offer) {
  std::string_view after;
  // A closing quote must be followed by a blank or the end of the text, or the offer is invalid.
  if (rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return false;
    offer.name = std::string(rest.substr(1, close - 1));
    after = rest.substr(close + 1);
    if (!after.empty() && after.front() != ' ') return false;
  } else {
    const std::size_t space = rest.find(' ');
    offer.name = std::string(rest.substr(0, space));
    after = space == std::string_view::npos ? std::string_view() : rest.substr(space);
  }
  std::vector<std::string_view> w = Words(after);
  if (w.size() < 2) return false;
  // Passive only when there are at least four words and the port word is "0".
  const bool passive = w.size() >= 4 && w[1] == "0";
  auto address = OfferAddress(w[0]);
  auto port = OfferPort(w[1], passive);
  if (!address || !port) return false;
  offer.address = *address;
  offer.port = *port;
  // A size that does not parse leaves size_known false without making the offer invalid.
  if (w.size() >= 3) {
    if (auto size = ParseCount(w[2])) {
      offer.size = *size;
      offer.size_known = true;
    }
  }
  // A token: a passive offer, or the answer to one.
  if (w.size() >= 4) offer.token = std::string(w[3]);
  return true;
}

// "chat address port" (VIDEO has no first word).
bool ReadChatWords(std::string_view rest, bool skip_first, Offer& offer) {
  std::vector<std::string_view> w = Words(rest);
  const std::size_t at = skip_first ? 1 : 0;
  if (w.size() < at + 2) return false;
  auto address = OfferAddress(w[at]);
  auto port = OfferPort(w[at + 1], false);
  if (!address || !port) return false;
  offer.name = skip_first ? std::string(w[0]) : std::string();
  offer.address = *address;
  offer.port = *port;
  return true;
}

}  // namespace

std::optional<DccType> TypeOfWord(std::string_view word) {
  for (std::size_t i = 0; i < kTypeWords.size(); ++i)
    if (text::EqualsNoCase(word, kTypeWords[i])) return static_cast<DccType>(i);
  return std::nullopt;
}

std::string_view WordOfType(DccType type) { return kTypeWords[static_cast<std::size_t>(type)]; }

std::string AddressText(std::uint32_t address) { return std::to_string(address); }

// The check before each step refuses any value that would pass UINT64_MAX, so
// "18446744073709551616" gives nothing. An empty string gives nothing as well.
std::optional<std::uint64_t> ParseCount(std::string_view decimal) {
  if (!AllDigits(decimal)) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : decimal) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<std::uint32_t> ParseAddress(std::string_view decimal) {
  if (decimal.size() > 10) return std::nullopt;
  auto v = ParseCount(decimal);
  if (!v || *v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

bool IsBlockedPort(std::uint64_t port) { return port == 19 || port == 139 || port == 150; }

// Leading blanks are trimmed, and check.rest is filled before the type is known so that
// RefusalText can quote it for any refusal. A SEND or TSEND with nothing after it, and a valid GET
// or WHITEBOARD, come back with neither an offer nor invalid set.
OfferCheck ReadOffer(std::string_view text) {
  OfferCheck check;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const std::size_t space = text.find(' ');
  const std::string_view word = text.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  check.rest = std::string(rest);
  const auto type = TypeOfWord(word);
  if (!type) {
    check.invalid = true;
    return check;
  }
  Offer offer;
  offer.type = *type;
  offer.rest = check.rest;
  bool ok = false;
  switch (*type) {
    case DccType::kSend:
    case DccType::kTsend:
      if (rest.empty()) return check;  // nothing offered: dropped without a word
      ok = ReadSendWords(rest, offer);
      break;
    case DccType::kResume:
    case DccType::kAccept: ok = ReadResumeWords(rest, offer); break;
    case DccType::kChat: ok = ReadChatWords(rest, true, offer); break;
    case DccType::kVideo: ok = ReadChatWords(rest, false, offer); break;
    case DccType::kGet:
    case DccType::kWhiteboard:
      ok = ReadChatWords(rest, true, offer);
      if (ok) return check;  // valid, and not served
      break;
  }
  if (!ok) {
    check.invalid = true;
    return check;
  }
  check.offer = std::move(offer);
  return check;
}

// A CR separates the nick from the rest of the refusal text.
std::string RefusalText(std::string_view nick, std::string_view rest) {
  return text::Cat({"Ignoring DCC Request from ", nick, "\r", " (Invalid) - ", rest});
}

// "..\x\C:evil.exe" becomes "evil.exe": everything up to the last slash or backslash is cut, then
// a drive letter and colon. Empty names, "." and "..", and names with control bytes are refused. A
// name longer than kMaxNameBytes is shortened from the middle, keeping an extension of up to 32
// bytes including the dot.
std::optional<std::string> SafeReceivedName(std::string_view offered) {
  const std::size_t cut = offered.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? offered : offered.substr(cut + 1);
  if (name.size() >= 2 && text::ToUpperAZ(name[0]) >= 'A' && text::ToUpperAZ(name[0]) <= 'Z' && name[1] == ':')
    name.remove_prefix(2);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  std::string out(name);
  if (out.size() > kMaxNameBytes) {
    const std::size_t dot = out.rfind('.');
    const bool keep_ext = dot != std::string::npos && dot > 0 && out.size() - dot <= 32;
    const std::string ext = keep_ext ? out.substr(dot) : std::string();
    out.resize(kMaxNameBytes - ext.size());
    out += ext;
  }
  return out;
}

// Only the final path part is offered. Blanks become '_' when fill_spaces is set, and otherwise a
// name with blanks is quoted.
std::string OfferedName(const std::filesystem::path& file, bool fill_spaces) {
  std::string name = file.filename().string();
  if (name.find(' ') == std::string::npos) return name;
  if (fill_spaces) {
    for (char& c : name)
      if (c == ' ') c = '_';
    return name;
  }
  return text::Cat({"\"", name, "\""});
}

std::string SendPayload(bool tsend, std::string_view offered_name, std::uint32_t address, std::uint16_t port,
                        std::uint64_t size, std::string_view token) {
  std::string s = text::Cat({"DCC ", tsend ? "TSEND" : "SEND", " ", offered_name, " ", AddressText(address), " ",
                             std::to_string(port), " ", std::to_string(size)});
  if (!token.empty()) s += text::Cat({" ", token});
  return s;
}

std::string ResumePayload(std::string_view name, std::uint16_t port, std::uint64_t position, std::string_view token) {
  std::string s = text::Cat({"DCC RESUME ", name, " ", std::to_string(port), " ", std::to_string(position)});
  if (!token.empty()) s += text::Cat({" ", token});
  return s;
}

std::string AcceptPayload(std::string_view name, std::uint16_t port, std::uint64_t position, std::string_view token) {
  std::string s = text::Cat({"DCC ACCEPT ", name, "  ", std::to_string(port), " ", std::to_string(position)});
  if (!token.empty()) s += text::Cat({" ", token});
  return s;
}

bool AutoConnectAllowed(std::uint32_t address, bool server_on_loopback) {
  if (server_on_loopback) return true;
  const std::uint32_t first = address >> 24;
  if (first == 127 || first == 0) return false;  // loopback, unspecified
  if (first >= 224) return false;                // multicast, reserved, broadcast
  return true;
}

}  // namespace torva::dcc
