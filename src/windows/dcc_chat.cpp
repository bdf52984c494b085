#include "windows/dcc_chat.h"

#include <algorithm>
#include <exception>

#include "dcc/offer.h"
#include "irc/event_ids.h"
#include "net/address.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::windows {

using text::Cat;
using namespace text::literals;

namespace {

// What the chat shows, in the window or the server window.
constexpr std::string_view kWaitingText = "กำลังรอสำหรับการตอบสนองทาง DCC ที่เปิดขึ้น.."_cp874;
constexpr std::string_view kOfferSentText = "ส่งอยู่ "_cp874;
constexpr std::string_view kConnectingText = "พยายามจะสร้างส่วนของการคุยแบบ DCC"_cp874;
constexpr std::string_view kPeerConnectedText = "ส่วนของ DCC ทำการตอบสนองกับ: "_cp874;
constexpr std::string_view kEndedText = "ยุติการเชื่อมต่อ"_cp874;
constexpr std::string_view kPeerClosedText = "ส่วนของ DCC ปิดลง"_cp874;
constexpr std::string_view kOfferQuestion = " ต้องการจะพูดคุยสายตรงกับคุณคุณจะตกลงหรือไม่ ?"_cp874;
constexpr std::string_view kTimedOutText = "Connection attempt has timed out";
constexpr std::string_view kCtcpMessagePrefix = "CTCP_MESSAGE ";
constexpr std::string_view kInvalidDataText = "Invalid data on DCC Stream. Closing connection";

// Text that goes out as one line of the stream: line ends and NUL inside it become blanks,
// so that nothing it holds can start a line of its own at the peer.
void PutOneLine(std::string& out, std::string_view text) {
  for (char c : text) out += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
}

std::string_view FirstWord(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  const std::string_view word = rest.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

}  // namespace

DccChat::DccChat(MessageWindow& window, net::SocketLayer& sockets, irc::SoundRequests* sounds)
    : window_(window), link_(sockets), sounds_(sounds) {
  Wire();
}

DccChat::~DccChat() { StopListenTimer(); }

void DccChat::Wire() {
  link_.on_connected = [this] { Opened(); };
  link_.on_read = [this] { Read(); };
  link_.on_closed = [this] { PeerClosed(); };
  link_.on_failed = [this](const std::string& message) { Failed(message); };
  link_.on_timed_out = [this] { TimedOut(); };
}

void DccChat::Show(display::Category category, std::string_view text) {
  scratch_.assign(1, static_cast<char>(category));
  scratch_ += text;
  window_.AddToWindow(scratch_);
}

void DccChat::StopListenTimer() {
  if (listen_timer_ == 0) return;
  link_.layer().Loop().CancelTimer(listen_timer_);
  listen_timer_ = 0;
}

bool DccChat::Offer(std::uint32_t local_address) {
  initiator_ = true;
  irc::ServerWindow& server = window_.server();
  std::string error;
  if (!link_.Listen(&error)) {
    state_ = State::kEnded;
    server.Show(display::kErrorMessage, error);
    return false;
  }
  const std::string nick = window_.Name();
  const std::string address = dcc::AddressText(local_address);
  const std::string port = std::to_string(link_.listening_port());
  Show(display::kServerNotices, kWaitingText);
  server.Show(display::kServerNotices, Cat({kOfferSentText, nick, " ", "DCC CHAT ", address, " ", port, " "}));
  // Nobody takes it within the chat time-out: the port closes again.
  const int seconds = std::max(1, server.settings().options.dcc_chat_time_out);
  listen_timer_ = link_.layer().Loop().AddTimer(seconds * 1000LL, false, [this] {
    listen_timer_ = 0;
    TimedOut();
  });
  // The user's own commands may end the chat (or close the window) right away.
  auto keep = window_.weak_from_this().lock();
  server.ExecuteLine(Cat({"/CTCP ", nick, " ", "DCC CHAT chat ", address, " ", port}));
  return state_ != State::kEnded;
}

void DccChat::Accept(std::uint32_t address, std::uint16_t port) {
  irc::ServerWindow& server = window_.server();
  auto keep = window_.weak_from_this().lock();
  if (port == 0) {
    // Nothing to connect to: said at once instead of after a time-out.
    state_ = State::kEnded;
    server.Show(display::kErrorMessage, Cat({"DCC CHAT from ", window_.Name(), " names no port"}));
    window_.Close();
    return;
  }
  Show(display::kServerNotices, Cat({kConnectingText, "\x10\x10..."}));
  link_.Connect(address, port, std::max(1, server.settings().options.dcc_chat_time_out));
}

void DccChat::Opened() {
  if (state_ != State::kWaiting) return;
  auto keep = window_.weak_from_this().lock();
  if (!keep || window_.closed()) return;
  StopListenTimer();
  net::TcpSocket* socket = link_.socket();
  if (!socket) return End(false);
  state_ = State::kConnected;
  // A chat line never waits for room: the output buffer holds a long burst of them.
  socket->SetSendBufferLimit(1 << 20);
  const std::string ip = socket->PeerAddressText();
  Show(display::kServerNotices, Cat({kPeerConnectedText, ip}));
  window_.SetPeerAddress(Cat({"*@", ip}));
  window_.RaiseEvent(irc::kOnChatOpen, window_.Name(), window_.peer_address());
}

void DccChat::Read() {
  if (state_ != State::kConnected || reading_) return;
  auto keep = window_.weak_from_this().lock();
  if (!keep) return;
  reading_ = true;
  char block[kReadBlock];
  // The socket hands out a bounded slice per loop pass and then reports 0; what is left
  // is announced again on the next pass.
  while (state_ == State::kConnected) {
    net::TcpSocket* socket = link_.socket();
    const std::size_t n = socket ? socket->Receive(block, sizeof block) : 0;
    if (n == 0) break;
    if (!framer_.Feed(std::string_view(block, n), [this](std::string_view line) { return HandleLine(line); })) break;
  }
  reading_ = false;
}

bool DccChat::HandleLine(std::string_view line) {
  if (state_ != State::kConnected || window_.closed()) return false;
  if (line.empty()) return true;
  try {
    // Some clients put a word in front of a CTCP inside a chat.
    if (line.starts_with(kCtcpMessagePrefix) && line.size() > kCtcpMessagePrefix.size() &&
        line[kCtcpMessagePrefix.size()] == '\x01')
      line.remove_prefix(kCtcpMessagePrefix.size());
    if (line.front() == '\x01') {
      HandleCtcp(line.substr(1));
    } else {
      const std::string nick = window_.Name();
      if (window_.RaiseEvent(irc::kOnChat, nick, window_.peer_address(), line) && !window_.closed())
        Show(display::kNormalText, Cat({"<", nick, "> ", line.substr(0, kMaxShownText)}));
    }
  } catch (const std::exception&) {
    if (state_ == State::kConnected && !window_.closed()) Show(display::kErrorMessage, kInvalidDataText);
    End(false);
    return false;
  }
  return state_ == State::kConnected && !window_.closed();
}

void DccChat::HandleCtcp(std::string_view request) {
  // The closing byte 1 comes before a CR some peers leave in front of the line end.
  if (!request.empty() && request.back() == '\r') request.remove_suffix(1);
  if (!request.empty() && request.back() == '\x01') request.remove_suffix(1);
  std::string_view rest = request;
  const std::string word = text::UpperAZ(FirstWord(rest));
  const std::string nick = window_.Name();
  const std::string address = window_.peer_address();
  if (word == "ACTION") {
    window_.ShowMessageLine(kCodeAction, nick, rest, address);
  } else if (word == "SOUND") {
    std::string_view after = rest;
    const std::string_view file = FirstWord(after);
    // Played under the rules of every sound request from another user: the base name
    // alone, of a sound type, from the sound folder.
    if (sounds_ && !file.empty())
      sounds_->Play(window_.server(),
                    {.nick = nick, .address = address, .file = file, .target = window_.server().CurrentNick()},
                    link_.layer().Loop().NowMs());
    if (!window_.closed()) window_.ShowMessageLine(kCodeCtcpSound, nick, rest, address);
  } else {
    Show(display::kCtcpQuery, Cat({"[CTCP-", word, "] ", nick, " ", rest}));
  }
}

bool DccChat::SendLine(std::string_view text, bool played) {
  net::TcpSocket* socket = state_ == State::kConnected ? link_.socket() : nullptr;
  if (!socket) return false;
  std::string out;
  out.reserve(text.size() + 3);
  PutOneLine(out, text);
  const std::string line = out;  // as the peer gets it, and as it is echoed
  if (played) out += ' ';
  out += "\r\n";
  if (socket->SendString(out) < out.size())
    Show(display::kErrorMessage, "The chat connection takes no more now: the line was not sent whole");
  if (line.empty() || window_.closed()) return true;
  // CTCP requests are not echoed, apart from the user's own action.
  if (line.front() == '\x01') {
    std::string_view request = std::string_view(line).substr(1);
    if (!request.empty() && request.back() == '\x01') request.remove_suffix(1);
    std::string_view rest = request;
    if (text::EqualsNoCase(FirstWord(rest), "ACTION"))
      window_.ShowMessageLine(kCodeMe, window_.server().CurrentNick(), rest, {});
    return true;
  }
  window_.ShowMessageLine(kCodePrivmsg, window_.server().CurrentNick(), line, {});
  return true;
}

void DccChat::PeerClosed() {
  auto keep = window_.weak_from_this().lock();
  if (!keep || state_ == State::kEnded) return;
  // What came before the close without a line end is still a line.
  if (state_ == State::kConnected && framer_.pending() > 0)
    framer_.Feed("\n", [this](std::string_view line) { return HandleLine(line); });
  if (state_ == State::kEnded || window_.closed()) return;
  Show(display::kServerNotices, Cat({kPeerClosedText, "\x10"}));
  End(false);
}

void DccChat::Failed(const std::string& message) {
  auto keep = window_.weak_from_this().lock();
  if (!keep || state_ == State::kEnded) return;
  if (state_ == State::kConnected) {
    Show(display::kServerNotices, message);
    End(false);
    return;
  }
  // The connection could not be made: the window goes.
  window_.server().Show(display::kErrorMessage, message);
  End(true);
}

void DccChat::TimedOut() {
  auto keep = window_.weak_from_this().lock();
  if (!keep || state_ != State::kWaiting) return;
  window_.server().Show(display::kErrorMessage, kTimedOutText);
  Show(display::kErrorMessage, kTimedOutText);
  End(false);
}

void DccChat::End(bool close_window) {
  auto keep = window_.weak_from_this().lock();
  if (state_ != State::kEnded) {
    const bool was_open = state_ == State::kConnected;
    state_ = State::kEnded;
    framer_.Clear();
    StopListenTimer();
    link_.Close();
    if (was_open) {
      window_.server().Show(display::kServerNotices, Cat({kEndedText, "\x10"}));
      // Raised before the window closes, so that the handler still finds it open.
      if (!window_.closed()) window_.RaiseEvent(irc::kOnChatClose, window_.Name(), window_.peer_address());
    }
  }
  if (close_window && keep && !window_.closed()) window_.Close();
}

// ---- the chats of a connection ----------------------------------------------------------

std::shared_ptr<MessageWindow> DccChats::NewChatWindow(std::string_view nick) {
  if (irc::SessionWindow* w = setup_.server.FindWindow(nick, true)) {
    auto* old = dynamic_cast<MessageWindow*>(w);
    auto* chat = old ? dynamic_cast<DccChat*>(old->chat()) : nullptr;
    if (chat && chat->state() != DccChat::State::kEnded) {
      setup_.server.Show(display::kErrorMessage, Cat({"A DCC chat with ", nick, " is already open"}));
      return nullptr;
    }
    // An ended chat's window makes room for the new one.
    w->Close();
  }
  return setup_.open_window(std::string(nick));
}

std::shared_ptr<MessageWindow> DccChats::Offer(std::string_view nick) {
  auto window = NewChatWindow(nick);
  if (!window) return nullptr;
  auto chat = std::make_unique<DccChat>(*window, setup_.sockets, setup_.sounds);
  DccChat& c = *chat;
  window->AttachChat(std::move(chat));
  if (!c.Offer(setup_.local_address ? setup_.local_address() : 0)) window->Close();
  return window;
}

std::shared_ptr<MessageWindow> DccChats::Accept(std::string_view nick, std::uint32_t address, std::uint16_t port) {
  auto window = NewChatWindow(nick);
  if (!window) return nullptr;
  auto chat = std::make_unique<DccChat>(*window, setup_.sockets, setup_.sounds);
  DccChat& c = *chat;
  window->AttachChat(std::move(chat));
  c.Accept(address, port);
  return window;
}

void DccChats::ChatOffered(std::string_view nick, std::string_view, const dcc::Offer& offer) {
  const bool server_on_loopback = setup_.local_address && (setup_.local_address() >> 24) == 127;
  const auto& o = setup_.server.settings().options;
  if (o.auto_accept_dcc_chat && dcc::AutoConnectAllowed(offer.address, server_on_loopback)) {
    Accept(nick, offer.address, offer.port);
    return;
  }
  if (irc::Prompts* prompts = setup_.prompts ? setup_.prompts() : nullptr) {
    if (prompts->AskYesNo(Cat({nick, kOfferQuestion}))) Accept(nick, offer.address, offer.port);
    return;
  }
  // One waiting offer per nick: a repeated offer replaces the older one.
  std::erase_if(waiting_, [&](const WaitingOffer& w) { return text::EqualsNoCase(w.nick, nick); });
  waiting_.push_back({std::string(nick), offer.address, offer.port});
  setup_.server.Show(display::kNote, Cat({nick, " offers a DCC chat: /DCC CHAT ", nick, " to accept"}));
}

void DccChats::ChatCommand(std::string_view nick) {
  const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                               [&](const WaitingOffer& w) { return text::EqualsNoCase(w.nick, nick); });
  if (it == waiting_.end()) {
    Offer(nick);
    return;
  }
  const WaitingOffer offer = *it;
  waiting_.erase(it);
  Accept(offer.nick, offer.address, offer.port);
}

bool DccChats::CloseChat(std::string_view nick) {
  const auto before = waiting_.size();
  std::erase_if(waiting_, [&](const WaitingOffer& w) { return text::EqualsNoCase(w.nick, nick); });
  bool any = waiting_.size() != before;
  if (irc::SessionWindow* w = setup_.server.FindWindow(nick, true)) {
    w->Close();
    any = true;
  }
  return any;
}

}  // namespace torva::windows
