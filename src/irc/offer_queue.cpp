/*
 * Holds DCC and bio offers in two FIFO queues; every change ends in Refresh, so the pending flag
 * matches whether either queue holds an offer.
 */
#include "irc/offer_queue.h"

#include <algorithm>

#include "irc/ctcp_flood_guard.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::irc {

std::string Offer::Entry() const { return text::Cat({nick, "!", address, " ", text}); }

std::size_t OfferQueues::FromHost(std::string_view host) const {
  auto same = [&](const Offer& o) { return text::EqualsNoCase(CtcpFloodGuard::HostOf(o.address), host); };
  return static_cast<std::size_t>(std::count_if(dcc_.begin(), dcc_.end(), same) +
                                  std::count_if(bio_.begin(), bio_.end(), same));
}

OfferQueues::AddResult OfferQueues::Add(Offer offer) {
  // Dropped once both queues together hold kMaxOffers, or when the sender's host, compared across
  // both queues ignoring ASCII case, already has kMaxPerSender (2) offers waiting.
  if (size() >= kMaxOffers || FromHost(CtcpFloodGuard::HostOf(offer.address)) >= kMaxPerSender)
    return AddResult::kDropped;
  (offer.kind == OfferKind::kDcc ? dcc_ : bio_).push_back(std::move(offer));
  Refresh();
  return AddResult::kQueued;
}

std::optional<Offer> OfferQueues::TakeNext() {
  // A bio offer leaves only when no DCC offer waits.
  std::deque<Offer>& from = !dcc_.empty() ? dcc_ : bio_;
  if (from.empty()) return std::nullopt;
  Offer offer = std::move(from.front());
  from.pop_front();
  Refresh();
  return offer;
}

void OfferQueues::Clear() {
  dcc_.clear();
  bio_.clear();
  Refresh();
}

void OfferQueues::Refresh() { pending_ = !dcc_.empty() || !bio_.empty(); }

}  // namespace torva::irc
