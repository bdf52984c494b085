// DCC chats over loopback against a plain socket peer: offering (one peer taken, the
// offer given up after the chat time-out), accepting, lines and CTCP both ways, the chat
// events, and ending from either side.
#include "windows/dcc_chat.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "irc/event_ids.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "platform/sound_player.h"
#include "support/net_peer.h"
#include "support/temp_dir.h"
#include "text/byte_string.h"
#include "text/cp874.h"
#include "window_fixture.h"

namespace torva::windows {
namespace {

using namespace torva::text::literals;
using testing::RaisedEvent;
using text::Cat;
using torva::testing::PlainAccept;
using torva::testing::PlainConnect;
using torva::testing::PlainFd;
using torva::testing::PlainListen;
using torva::testing::PlainRead;
using torva::testing::PlainWrite;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kLoopback = 0x7F000001;

struct RecordingPlayer : platform::SoundPlayer {
  Lines played;
  bool Play(const std::filesystem::path& file, platform::SoundKind, bool, std::string*) override {
    played.push_back(file.string());
    return true;
  }
};

// Whether a connect to 127.0.0.1:port is refused (nothing listens there). On loopback a
// blocking connect is answered at once either way.
bool ConnectRefused(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(kLoopback);
  const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const int error = errno;
  ::close(fd);
  return r != 0 && error == ECONNREFUSED;
}

// The server window of the window fixture (its own loop is never run); the chats' sockets
// are on a loop of their own.
class DccChatTest : public testing::WindowTest {
 protected:
  DccChatTest() {
    chats = std::make_unique<DccChats>(
        DccChats::Setup{.server = *server,
                        .sockets = layer,
                        .local_address = [] { return kLoopback; },
                        .open_window = [this](std::string nick) { return OpenChatWindow(std::move(nick)); },
                        .prompts = [this] { return prompts; },
                        .sounds = &sounds});
    // The plain peer is not on the loop: a short ticker makes waits look at it again.
    ticker = net_loop.AddTimer(5, true, [] {});
  }
  ~DccChatTest() override {
    net_loop.CancelTimer(ticker);
    for (auto& w : opened) w->Close();
  }

  std::shared_ptr<MessageWindow> OpenChatWindow(std::string nick) {
    auto w =
        MessageWindow::Create(*server, WindowKind::kDccChat, std::move(nick),
                              MessageWindowHooks{&view, nullptr, nullptr}, MessageWindowSetup{.data_dir = logs.path()});
    opened.push_back(w);
    return w;
  }
  static DccChat& ChatOf(const std::shared_ptr<MessageWindow>& w) { return *dynamic_cast<DccChat*>(w->chat()); }
  bool Wait(const std::function<bool()>& done, int ms = 5000) { return net_loop.RunUntil(done, ms); }
  bool Shown(std::string_view line) const {
    return std::find(view.lines.begin(), view.lines.end(), line) != view.lines.end();
  }
  bool ServerShown(std::string_view line) const {
    return std::find(server_view.lines.begin(), server_view.lines.end(), line) != server_view.lines.end();
  }
  // Reads from the plain peer until `got` holds `text`.
  bool PeerReads(int fd, std::string& got, std::string_view text) {
    return Wait([&] {
      PlainRead(fd, got);
      return got.find(text) != std::string::npos;
    });
  }
  void PeerWrites(int fd, const std::string& bytes) {
    std::size_t at = 0;
    ASSERT_TRUE(Wait([&] {
      at += PlainWrite(fd, bytes.substr(at));
      return at == bytes.size();
    }));
  }
  std::vector<int> EventNumbers() const { return events.Numbers(); }
  std::vector<const RaisedEvent*> EventsOf(int number) const {
    std::vector<const RaisedEvent*> found;
    for (const auto& r : events.raised)
      if (r.number == number) found.push_back(&r);
    return found;
  }

  torva::testing::TempDir logs;  // the log folder of the chat windows
  net::PollLoop net_loop;
  net::FakeResolver resolver{net_loop};
  net::SocketLayer layer{net_loop, resolver};
  RecordingPlayer player;
  irc::SoundRequests sounds{&player};
  irc::Prompts* prompts = nullptr;
  std::vector<std::shared_ptr<MessageWindow>> opened;
  std::unique_ptr<DccChats> chats;
  net::EventLoop::TimerId ticker = 0;
};

TEST_F(DccChatTest, OfferedChatCarriesLinesBothWaysAndEndsWhenTheUserClosesIt) {
  auto w = chats->Offer("bob");
  ASSERT_TRUE(w);
  DccChat& chat = ChatOf(w);
  const std::string port = std::to_string(chat.listening_port());
  EXPECT_EQ(executed, Lines{"/CTCP bob DCC CHAT chat 2130706433 " + port});
  EXPECT_TRUE(ServerShown(Cat({"\x09", "ส่งอยู่ "_cp874, "bob DCC CHAT 2130706433 ", port, " "})));
  EXPECT_EQ(view.lines, Lines{Cat({"\x09", "กำลังรอสำหรับการตอบสนองทาง DCC ที่เปิดขึ้น.."_cp874})});
  EXPECT_EQ(view.caption, "DCC-bob");

  // Typed before anyone connected: not the chat's to send.
  EXPECT_FALSE(w->SendChatLine("early"));

  PlainFd peer = PlainConnect(chat.listening_port());
  ASSERT_TRUE(Wait([&] { return chat.state() == DccChat::State::kConnected; }));
  EXPECT_EQ(view.caption, "DCC-bob [*@127.0.0.1]");
  EXPECT_TRUE(Shown(Cat({"\x09", "ส่วนของ DCC ทำการตอบสนองกับ: "_cp874, "127.0.0.1"})));
  ASSERT_EQ(EventNumbers(), std::vector<int>{irc::kOnChatOpen});
  EXPECT_EQ(events.raised[0].nick, "bob");
  EXPECT_EQ(events.raised[0].address, "*@127.0.0.1");

  view.lines.clear();
  PeerWrites(peer.get(),
             "hello there\r\n\x01"
             "ACTION waves\x01\r\n\x01"
             "VERSION abc def\x01\nno end yet");
  ASSERT_TRUE(Wait([&] { return view.lines.size() >= 3; }));
  EXPECT_EQ(view.lines, (Lines{"\x14<bob> hello there",
                               "\x0e"
                               "bob waves",
                               "\x0c[CTCP-VERSION] bob abc def"}));
  const auto chat_events = EventsOf(irc::kOnChat);
  ASSERT_EQ(chat_events.size(), 1u);
  EXPECT_EQ(chat_events[0]->text, "hello there");
  EXPECT_EQ(chat_events[0]->address, "*@127.0.0.1");
  ASSERT_NE(events.Find(irc::kOnAction), nullptr);

  // The user's lines: one line each at the peer, whatever they hold, echoed as sent.
  view.lines.clear();
  EXPECT_TRUE(w->SendChatLine("hi\rback\nagain"));
  EXPECT_TRUE(
      w->SendChatLine("\x01"
                      "ACTION grins\x01"));
  std::string got;
  ASSERT_TRUE(PeerReads(peer.get(), got, "grins\x01\r\n"));
  EXPECT_EQ(got,
            "hi back again\r\n\x01"
            "ACTION grins\x01\r\n");
  EXPECT_EQ(view.lines, (Lines{"\x14<me> hi back again", "\x0eme grins"}));

  // The user closes the window: the chat ends, the close event still finds the window open.
  bool open_at_close_event = false;
  events.action = [&](int number, const irc::EventArgs&) {
    if (number == irc::kOnChatClose) open_at_close_event = !w->closed();
  };
  w->Close();
  EXPECT_TRUE(w->closed());
  EXPECT_EQ(chat.state(), DccChat::State::kEnded);
  EXPECT_EQ(EventsOf(irc::kOnChatClose).size(), 1u);
  EXPECT_TRUE(open_at_close_event);
  EXPECT_TRUE(ServerShown(Cat({"\x09", "ยุติการเชื่อมต่อ"_cp874, "\x10"})));
  EXPECT_TRUE(Wait([&] { return !PlainRead(peer.get(), got); }));  // the peer sees the end
}

TEST_F(DccChatTest, TheOfferTakesOnePeerAndIsGivenUpAfterTheChatTimeOut) {
  options().dcc_chat_time_out = 1;
  auto taken = chats->Offer("bob");
  ASSERT_TRUE(taken);
  const std::uint16_t taken_port = ChatOf(taken).listening_port();
  PlainFd first = PlainConnect(taken_port);
  ASSERT_TRUE(Wait([&] { return ChatOf(taken).state() == DccChat::State::kConnected; }));
  EXPECT_TRUE(ConnectRefused(taken_port));  // a second peer finds the port closed

  auto untaken = chats->Offer("carol");
  ASSERT_TRUE(untaken);
  const std::uint16_t untaken_port = ChatOf(untaken).listening_port();
  ASSERT_TRUE(Wait([&] { return ChatOf(untaken).state() == DccChat::State::kEnded; }));
  EXPECT_TRUE(
      ServerShown("\x0f"
                  "Connection attempt has timed out"));
  EXPECT_TRUE(ConnectRefused(untaken_port));
  EXPECT_FALSE(untaken->closed());  // the window stays for the user to read
  // The taken chat outlived the other one's time-out; only it was opened.
  EXPECT_EQ(ChatOf(taken).state(), DccChat::State::kConnected);
  EXPECT_EQ(EventNumbers(), std::vector<int>{irc::kOnChatOpen});
  // Typed text in the ended chat is not the chat's to send.
  EXPECT_FALSE(untaken->SendChatLine("anyone?"));
}

TEST_F(DccChatTest, AcceptedChatEndsWhenThePeerCloses) {
  std::uint16_t port = 0;
  PlainFd listener = PlainListen(1, port);
  auto w = chats->Accept("ann", kLoopback, port);
  ASSERT_TRUE(w);
  EXPECT_EQ(view.lines, Lines{Cat({"\x09", "พยายามจะสร้างส่วนของการคุยแบบ DCC"_cp874, "\x10\x10..."})});
  PlainFd peer;
  ASSERT_TRUE(Wait([&] {
    peer = PlainAccept(listener.get());
    return peer.get() >= 0;
  }));
  DccChat& chat = ChatOf(w);
  ASSERT_TRUE(Wait([&] { return chat.state() == DccChat::State::kConnected; }));

  // A line the peer never ended is still shown when the peer goes.
  PeerWrites(peer.get(), "first\nunfinished");
  ASSERT_TRUE(Wait([&] { return Shown("\x14<ann> first"); }));
  bool open_at_close_event = false;
  events.action = [&](int number, const irc::EventArgs&) {
    if (number == irc::kOnChatClose) open_at_close_event = !w->closed();
  };
  peer.Reset();
  ASSERT_TRUE(Wait([&] { return chat.state() == DccChat::State::kEnded; }));
  EXPECT_TRUE(Shown("\x14<ann> unfinished"));
  EXPECT_EQ(view.lines.back(), Cat({"\x09", "ส่วนของ DCC ปิดลง"_cp874, "\x10"}));
  EXPECT_EQ(EventNumbers(), (std::vector<int>{irc::kOnChatOpen, irc::kOnChat, irc::kOnChat, irc::kOnChatClose}));
  EXPECT_TRUE(open_at_close_event);
  EXPECT_FALSE(w->closed());  // an ended chat keeps its window

  // A new chat with the same nick takes the place of the ended one's window.
  std::uint16_t port2 = 0;
  PlainFd listener2 = PlainListen(1, port2);
  auto again = chats->Accept("ann", kLoopback, port2);
  ASSERT_TRUE(again);
  EXPECT_TRUE(w->closed());
  EXPECT_EQ(server->FindWindow("ann", true), again.get());
  // ... but not while that chat is on.
  EXPECT_EQ(chats->Accept("ann", kLoopback, port2), nullptr);
  EXPECT_EQ(server->FindWindow("ann", true), again.get());
}

TEST_F(DccChatTest, AChatThatCannotConnectSaysSoAtOnceAndClosesItsWindow) {
  struct Case {
    const char* what;
    std::uint16_t port;
  };
  for (const Case& c : {Case{"no port", 0}, Case{"nothing listens", torva::testing::RefusingPort()}}) {
    SCOPED_TRACE(c.what);
    server_view.lines.clear();
    auto w = chats->Accept("dan", kLoopback, c.port);
    ASSERT_TRUE(w);
    if (c.port == 0) {
      EXPECT_TRUE(w->closed());  // at once, not after a time-out
    } else {
      EXPECT_TRUE(Wait([&] { return w->closed(); }));
    }
    ASSERT_FALSE(server_view.lines.empty());
    EXPECT_EQ(server_view.lines.back()[0], '\x0f');
    EXPECT_EQ(ChatOf(w).state(), DccChat::State::kEnded);
    EXPECT_EQ(server->FindWindow("dan", true), nullptr);
  }
  EXPECT_TRUE(events.raised.empty());
}

TEST_F(DccChatTest, AChatIsLoggedUnderTheNickWithItsOwnExtension) {
  options().log_dcc_chats = true;
  auto w = chats->Offer("Bob|away");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->logging());
  PlainFd peer = PlainConnect(ChatOf(w).listening_port());
  ASSERT_TRUE(Wait([&] { return ChatOf(w).state() == DccChat::State::kConnected; }));
  PeerWrites(peer.get(), "logged line\n");
  ASSERT_TRUE(Wait([&] { return Shown("\x14<Bob|away> logged line"); }));
  const std::filesystem::path path = w->LogPath();
  EXPECT_EQ(path.parent_path(), logs.path());
  EXPECT_EQ(path.extension(), ".dcc");
  EXPECT_TRUE(path.filename().string().starts_with("bob_away"));
  w->Close();
  const std::string log = logs.Read(path.filename().string());
  EXPECT_NE(log.find("<Bob|away> logged line"), std::string::npos) << log;
}

struct AnsweringPrompts : irc::Prompts {
  bool answer = false;
  Lines asked;
  bool AskYesNo(std::string_view question) override {
    asked.emplace_back(question);
    return answer;
  }
};

TEST_F(DccChatTest, OffersAreTakenAtOnceAskedAboutOrKeptForTheCommand) {
  std::uint16_t port = 0;
  PlainFd listener = PlainListen(5, port);
  dcc::Offer offer;
  offer.type = dcc::DccType::kChat;
  offer.address = kLoopback;
  offer.port = port;
  AnsweringPrompts asking;
  const std::string question = Cat({"ann", " ต้องการจะพูดคุยสายตรงกับคุณคุณจะตกลงหรือไม่ ?"_cp874});
  struct Case {
    const char* what;
    bool auto_accept;
    irc::Prompts* prompts;
    bool answer;
    bool opened, asked;
  };
  const Case cases[] = {
      {"accepted unasked", true, &asking, false, true, false},
      {"the user says yes", false, &asking, true, true, true},
      {"the user says no", false, &asking, false, false, true},
      {"nobody to ask: kept", false, nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    options().auto_accept_dcc_chat = c.auto_accept;
    prompts = c.prompts;
    asking.answer = c.answer;
    asking.asked.clear();
    chats->ChatOffered("ann", "a@h", offer);
    EXPECT_EQ(asking.asked, c.asked ? Lines{question} : Lines{});
    MessageWindow* w = dynamic_cast<MessageWindow*>(server->FindWindow("ann", true));
    EXPECT_EQ(w != nullptr, c.opened);
    if (w) w->Close();
  }
  // The kept offer waits for /DCC CHAT ann, which accepts it rather than offering back.
  ASSERT_EQ(chats->waiting().size(), 1u);
  EXPECT_TRUE(
      ServerShown("\x07"
                  "ann offers a DCC chat: /DCC CHAT ann to accept"));
  executed.clear();
  chats->ChatCommand("ANN");
  EXPECT_TRUE(chats->waiting().empty());
  EXPECT_TRUE(executed.empty());  // no offer of ours went out
  auto* w = dynamic_cast<MessageWindow*>(server->FindWindow("ann", true));
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(Wait([&] { return dynamic_cast<DccChat*>(w->chat())->state() == DccChat::State::kConnected; }));
}

// An accepted chat with a plain peer on the other end.
class ConnectedChatTest : public DccChatTest {
 protected:
  void SetUp() override {
    std::uint16_t port = 0;
    listener = PlainListen(1, port);
    window = chats->Accept("bob", kLoopback, port);
    ASSERT_TRUE(window);
    ASSERT_TRUE(Wait([&] {
      peer = PlainAccept(listener.get());
      return peer.get() >= 0;
    }));
    ASSERT_TRUE(Wait([&] { return ChatOf(window).state() == DccChat::State::kConnected; }));
    view.lines.clear();
    events.raised.clear();
  }
  PlainFd listener, peer;
  std::shared_ptr<MessageWindow> window;
};

TEST_F(ConnectedChatTest, LinesLongerThanTheBufferArriveWholeInPieces) {
  events.answers[irc::kOnChat] = false;  // a handler keeps the lines from the window
  const std::string text(3 * ChatLineFramer::kCapacity + 5, 'x');
  PeerWrites(peer.get(), text + "\r\nnext\r\n");
  ASSERT_TRUE(Wait([&] { return EventsOf(irc::kOnChat).size() == 5; }));
  std::string joined;
  for (const RaisedEvent* e : EventsOf(irc::kOnChat)) joined += e->text + "|";
  const std::string piece(ChatLineFramer::kCapacity, 'x');
  EXPECT_EQ(joined, piece + "|" + piece + "|" + piece + "|xxxxx|next|");
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(ChatOf(window).state(), DccChat::State::kConnected);
}

TEST_F(ConnectedChatTest, SoundRequestsPlayOnlyASoundOfTheSoundFolder) {
  torva::testing::TempDir sounds_dir;
  sounds_dir.Write("bell.wav", "RIFF");
  options().enable_sounds = true;
  options().sound_path = sounds_dir.path().string();
  // Not a sound type; then a path that leads out of the sound folder: its base name only.
  PeerWrites(peer.get(), "\x01SOUND payload.exe\x01\r\n\x01SOUND ../../elsewhere/bell.wav ding\x01\r\n");
  ASSERT_TRUE(Wait([&] { return view.lines.size() == 2; }));
  EXPECT_EQ(player.played, Lines{(sounds_dir.path() / "bell.wav").string()});
  EXPECT_EQ(view.lines, (Lines{"\x0b"
                               "bob payload.exe",
                               "\x0b"
                               "bob ../../elsewhere/bell.wav ding"}));
}

TEST_F(ConnectedChatTest, CtcpFramingIsTakenOffWhateverEndsTheLine) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"CR LF after byte 1",
       "\x01"
       "ACTION a\x01\r\n",
       "\x0e"
       "bob a"},
      {"LF after byte 1",
       "\x01"
       "ACTION b\x01\n",
       "\x0e"
       "bob b"},
      {"no closing byte 1",
       "\x01"
       "action c\n",
       "\x0e"
       "bob c"},
      {"a word in front, as irssi sends it",
       "CTCP_MESSAGE \x01"
       "ACTION d\x01\n",
       "\x0e"
       "bob d"},
      {"an unknown word, lower case", "\x01ping 123\x01\r\n", "\x0c[CTCP-PING] bob 123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.lines.clear();
    PeerWrites(peer.get(), c.bytes);
    ASSERT_TRUE(Wait([&] { return !view.lines.empty(); }));
    EXPECT_EQ(view.lines, Lines{c.shown});
  }
}

}  // namespace
}  // namespace torva::windows
