#pragma once
// The file transfers of one connection: offers other users send (taken over from the CTCP
// offer queue one at a time), the user's confirmation, resume and accept routing, the
// /DCC command, expiry of offers nobody took, and progress lines.
//
//   dcc::DccService dcc(host);                 // host: a DccHost over the server window
//   ctcp.SetOfferConsumer(&dcc);
//   dcc.RunCommand("SEND ann /tmp/file.txt");  // the words after /DCC
//   dcc.Tick();                                // once a second

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/options.h"
#include "dcc/ext_map.h"
#include "dcc/offer.h"
#include "dcc/receive.h"
#include "dcc/send.h"
#include "dcc/transfer_link.h"
#include "irc/offer_queue.h"

namespace torva::dcc {

// The connection as the transfers see it, plus what offers are judged by.
class DccHost : public TransferLink {
 public:
  virtual const config::OptionsRecord& options() = 0;
  // Our server connection runs over loopback (offers to loopback may then connect).
  virtual bool ServerOnLoopback() = 0;
  // Where files go when neither the settings nor the extension map name a directory.
  virtual std::filesystem::path ProgramDirectory() = 0;
  virtual const ExtMap* ext_map() { return nullptr; }
};

// What the user decides about an offer.
struct OfferQuestion {
  std::string nick;
  std::string name;  // the name the file would be stored under
  std::uint64_t size = 0;
  bool size_known = false;
  std::filesystem::path target;
  bool exists = false;  // the target exists (it may be resumed)
  std::uint64_t existing_size = 0;
};
struct OfferAnswer {
  // kAccept replaces an existing target (the user's choice); kLater leaves the offer
  // waiting for /DCC GET or /DCC RESUME.
  enum class Choice { kAccept, kResume, kCancel, kLater };
  Choice choice = Choice::kLater;
  std::filesystem::path path;  // another target the user picked (empty: the one asked about)
};
class OfferConfirmer {
 public:
  virtual ~OfferConfirmer() = default;
  virtual OfferAnswer Confirm(const OfferQuestion& question) = 0;
};

// The chats of the connection: offers of a chat from other users, and the chat words of
// /DCC.
class ChatOffers {
 public:
  virtual ~ChatOffers() = default;
  // A valid CHAT offer from `nick` (user@host `address`).
  virtual void ChatOffered(std::string_view nick, std::string_view address, const Offer& offer) = 0;
  // /DCC CHAT nick.
  virtual void ChatCommand(std::string_view nick) = 0;
  // /DCC CLOSE nick: ends the chat with nick; false when there is none.
  virtual bool CloseChat(std::string_view nick) = 0;
};

class DccService final : public irc::OfferConsumer {
 public:
  explicit DccService(DccHost& host);
  ~DccService() override;
  DccService(const DccService&) = delete;
  DccService& operator=(const DccService&) = delete;

  // None: offers that need a decision wait for /DCC GET or /DCC RESUME.
  void SetConfirmer(OfferConfirmer* confirmer) { confirmer_ = confirmer; }
  // Chat offers and /DCC CHAT go there (none: chat offers are not taken).
  void SetChats(ChatOffers* chats) { chats_ = chats; }
  // A status line per running transfer every `seconds` (0: none).
  void SetProgressLines(int seconds) { progress_seconds_ = seconds; }

  // irc::OfferConsumer
  void ProcessOffer(irc::ServerWindow&, const irc::Offer& offer) override;
  // One offer: the sender's nick and user@host, the text after "DCC".
  void HandleOffer(std::string_view nick, std::string_view address, std::string_view text);

  // The words after /DCC: SEND|TSEND [-p] nick file (-p: passive), GET nick [name], RESUME nick [name],
  // CHAT nick, CLOSE id|nick, LIST. False when the type word is not one of these.
  bool RunCommand(std::string_view args);
  // Starts sending; false after an error line.
  bool Send(std::string_view nick, const std::filesystem::path& file, bool tsend, bool passive = false);

  // Once a second: expiry of offers nobody took, progress lines.
  void Tick();

  // Offers waiting for the user.
  struct WaitingOffer {
    std::string nick;
    std::string address;
    Offer offer;
    std::string name;  // safe name
  };
  const std::vector<WaitingOffer>& waiting() const { return waiting_; }
  const std::vector<std::unique_ptr<Transfer>>& transfers() const { return transfers_; }
  // Ends every running transfer (the connection closes).
  void CancelAll();

  // Every tick_interval-th tick checks send offers for expiry.
  static constexpr int kExpiryTicks = 11;

 private:
  void HandleFileOffer(std::string_view nick, std::string_view address, const Offer& offer);
  void HandleResume(std::string_view nick, const Offer& offer);
  void HandleAccept(std::string_view nick, const Offer& offer);
  void Refuse(std::string_view nick, std::string_view rest);
  // The folder and program for a received name.
  ExtMap::Place PlaceFor(std::string_view name);
  // `path`, or the first free "name(n).ext" beside it, never a path a running receive has.
  std::filesystem::path FreePath(const std::filesystem::path& path, bool allow_existing) const;
  bool PathBusy(const std::filesystem::path& path) const;
  bool StartReceive(const WaitingOffer& w, const std::filesystem::path& path, bool resume, bool overwrite);
  void Adopt(std::unique_ptr<Transfer> t);
  void ShowProgress(const Transfer& t);
  TransferSettings Settings();
  std::optional<std::size_t> FindWaiting(std::string_view nick, std::string_view name) const;

  DccHost& host_;
  OfferConfirmer* confirmer_ = nullptr;
  ChatOffers* chats_ = nullptr;
  int progress_seconds_ = 0;
  int ticks_ = 0;
  std::vector<WaitingOffer> waiting_;
  std::vector<std::unique_ptr<Transfer>> transfers_;
  std::vector<std::unique_ptr<Transfer>> ended_;  // destroyed on a later pass
  unsigned next_token_ = 1;
  net::Liveness alive_;
};

}  // namespace torva::dcc
