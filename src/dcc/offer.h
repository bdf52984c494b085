#pragma once
// DCC offers as they travel in CTCP: the type words, the decimal address form, reading an
// offer another client sent (with every check an offer must pass before anything connects
// or any file is touched), making a received name safe to store, and the offer lines this
// client sends.
//
//   dcc::OfferCheck check = dcc::ReadOffer("SEND \"my file.txt\" 2130706433 5000 1234");
//   if (!check.offer) server.Show(..., check.refusal);   // shown, dropped

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torva::dcc {

enum class DccType {
  kSend = 0,
  kTsend = 1,
  kGet = 2,
  kResume = 3,
  kAccept = 4,
  kChat = 5,
  kWhiteboard = 6,
  kVideo = 7
};

// The type of a word (A-Z case ignored); nothing for an unknown word.
std::optional<DccType> TypeOfWord(std::string_view word);
std::string_view WordOfType(DccType type);

// 127.0.0.1 <-> "2130706433". ParseAddress takes only 1 to 10 digits with a value that fits
// 32 bits.
std::string AddressText(std::uint32_t address);
std::optional<std::uint32_t> ParseAddress(std::string_view decimal);
// Whole-text unsigned decimal numbers; nothing for empty text, other characters or overflow.
std::optional<std::uint64_t> ParseCount(std::string_view decimal);

// Ports no offer may name.
bool IsBlockedPort(std::uint64_t port);

// One offer read from a CTCP DCC text ("SEND name address port size [token]", ...).
struct Offer {
  DccType type = DccType::kSend;
  // SEND/TSEND: the name as offered (quotes removed). RESUME/ACCEPT: the name as given.
  std::string name;
  std::uint32_t address = 0;  // SEND/TSEND/CHAT
  std::uint16_t port = 0;     // 0 only for a passive offer, which then has a token
  std::uint64_t size = 0;     // SEND/TSEND (0 when absent: size_known false)
  bool size_known = false;
  std::uint64_t position = 0;  // RESUME/ACCEPT
  std::string token;           // passive offers and their answers
  std::string rest;            // the words after the type word, as they came

  bool passive() const { return port == 0 && !token.empty(); }
};

struct OfferCheck {
  std::optional<Offer> offer;  // nothing: refused or ignored
  bool invalid = false;        // refused: the "Ignoring DCC Request" line is due
  std::string rest;            // the words after the type word (for that line)
};

// Reads the text after "DCC". SEND/TSEND take a quoted name whole; RESUME/ACCEPT are read
// from the right (the name may hold spaces). Empty SEND offers and the types this client
// does not serve (GET, WHITEBOARD) give no offer and no refusal.
OfferCheck ReadOffer(std::string_view text);

// The refusal line of an invalid offer (without its category byte).
std::string RefusalText(std::string_view nick, std::string_view rest);

// A name another client offered, made safe to store: the last path component after '/'
// and '\', without a drive prefix, at most kMaxNameBytes bytes (the extension kept).
// Nothing when no usable name is left (empty, ".", "..", control bytes).
inline constexpr std::size_t kMaxNameBytes = 255;
std::optional<std::string> SafeReceivedName(std::string_view offered);

// The name offered for a file we send: its last component; spaces become '_' when
// `fill_spaces`, otherwise a name with a space is put in double quotes.
std::string OfferedName(const std::filesystem::path& file, bool fill_spaces);

// The CTCP payloads (without the byte-1 framing).
std::string SendPayload(bool tsend, std::string_view offered_name, std::uint32_t address, std::uint16_t port,
                        std::uint64_t size, std::string_view token = {});
std::string ResumePayload(std::string_view name, std::uint16_t port, std::uint64_t position,
                          std::string_view token = {});
// Two spaces after the name: peers expect the line in this form.
std::string AcceptPayload(std::string_view name, std::uint16_t port, std::uint64_t position,
                          std::string_view token = {});

// The addresses an offer accepted without asking may connect to: not loopback,
// unspecified, multicast or broadcast, unless our own server connection is on loopback.
bool AutoConnectAllowed(std::uint32_t address, bool server_on_loopback);

}  // namespace torva::dcc
