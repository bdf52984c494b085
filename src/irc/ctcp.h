#pragma once
// CTCP of one connection: the queries other users send are answered (PING, VERSION,
// TIME, ...), the replies to our own queries are shown, DCC and bio offers wait in the
// offer queues, and sound requests are played.
//
// Answers are NOTICEs through the connection's paced send queue, never expanded. Two
// limits keep a flood from costing the connection: the per-host flood guard (when the
// profile's CTCPControl is on) and a budget of answers per second for the connection as
// a whole, beyond which queries are dropped without a word.
//
//   irc::CtcpHandler ctcp({.sound_player = &player});
//   setup.ctcp = &ctcp;                 // DispatchSetup of the connection's dispatcher
//   ...
//   ctcp.Attach(server_window);         // the periodic duty hands offers over
//   ctcp.SetOfferConsumer(&dcc);

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "irc/ctcp_flood_guard.h"
#include "irc/dispatch.h"
#include "irc/offer_queue.h"
#include "irc/sound_request.h"
#include "net/liveness.h"

namespace torva::irc {

inline constexpr std::string_view kHelpAnswer =
    "Available CTCP Commands are: HELP, USERINFO, CLIENTINFO, VERSION, FINGER, DCC, SOUND, MEDIA";
// At most this many characters of a PING payload are read and sent back.
inline constexpr std::size_t kMaxPingPayload = 30;

struct CtcpSetup {
  platform::SoundPlayer* sound_player = nullptr;  // none: sound requests play nothing
  platform::Launcher* opener = nullptr;           // the user's own files of other types
  OfferConsumer* offer_consumer = nullptr;        // none: offers are shown and dropped
  // Unix seconds now (PING round trips); the system clock when empty.
  std::function<std::int64_t()> unix_time = {};
  // The TIME answer: local date and time as text; the system clock when empty.
  std::function<std::string()> local_time_text = {};
  // Answers of the whole connection: at most `answer_limit` in any `answer_window_ms`.
  std::size_t answer_limit = 3;
  std::int64_t answer_window_ms = 1000;
};

class CtcpHandler final : public CtcpProcessor {
 public:
  explicit CtcpHandler(CtcpSetup setup = {});

  bool ProcessCtcp(ServerWindow& server, ServerMessage& msg, std::string_view keyword, int type, std::string_view& text,
                   std::string_view target, bool ignored) override;

  // Makes the server window's periodic duty hand the waiting offers over.
  void Attach(ServerWindow& server);
  // The periodic duty: drops expired flood trackers; when offers wait, hands one over and
  // returns true (the tick ends there).
  bool Tick(ServerWindow& server);

  // The server window's "Disable CTCP" check: queries are shown, not answered.
  bool disabled() const { return disabled_; }
  void SetDisabled(bool disabled) { disabled_ = disabled; }

  OfferQueues& offers() { return offers_; }
  void SetOfferConsumer(OfferConsumer* consumer) { setup_.offer_consumer = consumer; }
  // The user's own SOUND and MEDIA requests and other users' ones.
  SoundRequests& sounds() { return sounds_; }
  CtcpFloodGuard& flood_guard() { return flood_guard_; }

 private:
  void ShowReply(ServerWindow& server, const ServerMessage& msg, std::string_view keyword, int type,
                 std::string_view text);
  // A query; `handled` is cleared when the text goes on as a message.
  void Query(ServerWindow& server, ServerMessage& msg, std::string_view keyword, int type, std::string_view text,
             std::string_view target, bool ignored, bool& handled);
  // Whether the flood guard stops the query (it tells the user when the ignore starts).
  bool Flooding(ServerWindow& server, const ServerMessage& msg, std::string_view text, std::string_view target);
  // Shows "[nick K]" and sends the answer, when the connection's budget allows.
  void Answer(ServerWindow& server, std::string_view nick, std::string_view keyword, std::string_view answer);
  void QueueOffer(ServerWindow& server, const ServerMessage& msg, OfferKind kind, std::string_view text);
  void LiftIgnore(ServerWindow& server, std::string_view host);
  std::int64_t UnixTime() const;
  std::string LocalTimeText() const;

  CtcpSetup setup_;
  CtcpFloodGuard flood_guard_;
  AnswerBudget budget_;
  OfferQueues offers_;
  SoundRequests sounds_;
  bool disabled_ = false;
  bool offers_overflowed_ = false;  // the drop notice was shown since the queues were last empty
  bool ticking_ = false;            // a periodic step (and its question) is running
  net::Liveness alive_;
};

}  // namespace torva::irc
