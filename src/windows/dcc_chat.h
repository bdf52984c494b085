#pragma once
// DCC chats: a direct connection to another user carrying lines of text, shown in a chat
// window of the connection ("DCC-" + nick). This side either offers the chat (listens on a
// port the system picks, takes the first peer, gives up after DCCChatTimeout seconds) or
// accepts another user's offer (connects). Received bytes are cut into lines; a line
// opening with byte 1 is a CTCP request (ACTION, SOUND, others shown as they came).
//
//   windows::DccChats chats({.server = server, .sockets = layer, ...});
//   dcc_service.SetChats(&chats);          // CHAT offers and /DCC CHAT
//   chats.Offer("ann");                    // the window of the new chat
//
// Each chat belongs to its window (MessageWindow::chat()); closing the window ends the
// chat first, with its close event raised while the window is still open.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dcc/peer_link.h"
#include "dcc/service.h"
#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "irc/sound_request.h"
#include "net/event_loop.h"
#include "windows/dcc_chat_framer.h"
#include "windows/message_window.h"

namespace torva::windows {

class DccChat final : public ChatStream {
 public:
  enum class State { kWaiting, kConnected, kEnded };

  // `window` owns the chat (AttachChat).
  DccChat(MessageWindow& window, net::SocketLayer& sockets, irc::SoundRequests* sounds);
  ~DccChat() override;
  DccChat(const DccChat&) = delete;
  DccChat& operator=(const DccChat&) = delete;

  // Listens, shows the offer and sends it to the window's nick; false when nothing could
  // listen (the server window says why).
  bool Offer(std::uint32_t local_address);
  // Connects to the peer of an offer. A failure to start closes the window.
  void Accept(std::uint32_t address, std::uint16_t port);
  // Ends the chat: the sockets close, a connected chat says so in the server window and
  // raises ON CHATCLOSE; then, when `close_window`, the window closes.
  void End(bool close_window);

  State state() const { return state_; }
  bool initiator() const { return initiator_; }
  std::uint16_t listening_port() const { return link_.listening_port(); }

  // ---- ChatStream ----
  bool SendLine(std::string_view text, bool played) override;
  void WindowClosing() override { End(false); }

  // The line is shown as "<nick> text" up to this many characters.
  static constexpr std::size_t kMaxShownText = 512;
  // Bytes read at a time.
  static constexpr std::size_t kReadBlock = 2048;

 private:
  void Wire();
  void Opened();
  void Read();
  void PeerClosed();
  void Failed(const std::string& message);
  void TimedOut();
  // One framed line; false when the chat ended while it was handled.
  bool HandleLine(std::string_view line);
  void HandleCtcp(std::string_view request);
  void Show(display::Category category, std::string_view text);
  void StopListenTimer();

  MessageWindow& window_;
  dcc::PeerLink link_;
  irc::SoundRequests* sounds_;
  ChatLineFramer framer_;
  State state_ = State::kWaiting;
  bool initiator_ = false;
  bool reading_ = false;
  net::EventLoop::TimerId listen_timer_ = 0;
  std::string scratch_;
};

// The chats of one connection: the offers other users make, /DCC CHAT and /DCC CLOSE.
class DccChats final : public dcc::ChatOffers {
 public:
  struct Setup {
    irc::ServerWindow& server;
    net::SocketLayer& sockets;
    // Our address as peers reach it (the local address of the server connection).
    std::function<std::uint32_t()> local_address;
    // A new chat window for the nick.
    std::function<std::shared_ptr<MessageWindow>(std::string nick)> open_window;
    // Where offers are put to the user; none (or nullptr): offers wait for /DCC CHAT nick.
    std::function<irc::Prompts*()> prompts = {};
    irc::SoundRequests* sounds = nullptr;  // none: SOUND requests play nothing
  };
  explicit DccChats(Setup setup) : setup_(std::move(setup)) {}

  // Offers a chat to `nick`; the chat's window, nullptr when none could be made.
  std::shared_ptr<MessageWindow> Offer(std::string_view nick);
  // Accepts an offer: connects to address:port.
  std::shared_ptr<MessageWindow> Accept(std::string_view nick, std::uint32_t address, std::uint16_t port);

  // ---- dcc::ChatOffers ----
  // Accepted at once with AutoAcceptDccChat (to an address that may be reached unasked),
  // else when the user says yes; with nobody to ask, kept for /DCC CHAT nick.
  void ChatOffered(std::string_view nick, std::string_view address, const dcc::Offer& offer) override;
  // Accepts the nick's waiting offer, or else offers a chat.
  void ChatCommand(std::string_view nick) override;
  bool CloseChat(std::string_view nick) override;

  struct WaitingOffer {
    std::string nick;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
  };
  const std::vector<WaitingOffer>& waiting() const { return waiting_; }

 private:
  // A fresh window for a chat with `nick`; nullptr while a chat with the nick is still on.
  std::shared_ptr<MessageWindow> NewChatWindow(std::string_view nick);

  Setup setup_;
  std::vector<WaitingOffer> waiting_;
};

}  // namespace torva::windows
