#pragma once
// DCC and bio offers waiting for the connection's DCC side.
//
// A CTCP DCC or BIO query is not answered at once: it waits here, and the periodic duty
// of the server window hands the offers over one at a time (DCC before bio). The queues
// are bounded in all and per sending host, so a peer cannot pile up work or memory.
//
//   irc::OfferQueues& queues = ctcp.offers();
//   ctcp.SetOfferConsumer(&dcc);   // dcc.ProcessOffer(server, offer) once per tick

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace torva::irc {

class ServerWindow;

enum class OfferKind { kDcc, kBio };

// One offer as it came: the sender and the text after the CTCP word, untouched. Checking
// what the text says is the consumer's business.
struct Offer {
  OfferKind kind = OfferKind::kDcc;
  std::string nick;     // the sender's nick
  std::string address;  // the sender's user@host
  std::string text;     // after the word: "SEND name address port size", "CHAT chat address port", ...

  // The queue entry: nick!address, a blank and the text.
  std::string Entry() const;
};

// The DCC side that takes the offers over.
class OfferConsumer {
 public:
  virtual ~OfferConsumer() = default;
  virtual void ProcessOffer(ServerWindow&, const Offer&) = 0;
};

class OfferQueues {
 public:
  static constexpr std::size_t kMaxOffers = 20;    // both queues together
  static constexpr std::size_t kMaxPerSender = 2;  // waiting from one host
  // From this many waiting offers the user is asked whether to drop them all.
  static constexpr std::size_t kAskThreshold = 6;

  enum class AddResult { kQueued, kDropped };
  AddResult Add(Offer offer);

  // Offers wait to be handed over (the flag the periodic duty reads).
  bool pending() const { return pending_; }
  // The next offer to hand over: DCC first, then bio.
  std::optional<Offer> TakeNext();
  // Drops every waiting offer.
  void Clear();

  std::size_t size() const { return dcc_.size() + bio_.size(); }
  const std::deque<Offer>& dcc() const { return dcc_; }
  const std::deque<Offer>& bio() const { return bio_; }

 private:
  std::size_t FromHost(std::string_view host) const;
  void Refresh();

  std::deque<Offer> dcc_;
  std::deque<Offer> bio_;
  bool pending_ = false;
};

}  // namespace torva::irc
