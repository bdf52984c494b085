// Transfers over loopback: between two services, and against scripted peers that behave
// exactly as a test needs (acks one byte at a time, early close, no size).

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>

#include "dcc_fixture.h"
#include "irc/event_ids.h"
#include "support/net_peer.h"
#include "support/sha256.h"
#include "text/cp874.h"

namespace torva::dcc {
namespace {

using namespace text::literals;
using testing::FileSha256Hex;
using testing::PlainFd;

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before any test reads it.
void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The port our side offered in its last "DCC SEND" or "DCC TSEND" line.
std::uint16_t OfferedPort(const SideHost& host) {
  // Walks the sent lines newest first, so the latest offer wins when there are several.
  for (auto it = host.sent.rbegin(); it != host.sent.rend(); ++it) {
    std::size_t at = it->find("DCC SEND ");
    if (at == std::string::npos) at = it->find("DCC TSEND ");
    if (at == std::string::npos) continue;
    // at + 4 skips "DCC " and the length drops the trailing \x01 that closes the line, e.g.
    // "PRIVMSG bob :\x01DCC SEND a 1 2 3\x01" gives "SEND a 1 2 3".
    auto check = ReadOffer(it->substr(at + 4, it->size() - at - 5));
    if (check.offer) return check.offer->port;
  }
  // 0 when no sent line held a readable offer.
  return 0;
}

// Both sides' sent lines and every job's status, used only in failure messages.
std::string Sent(const Pair& p) {
  std::string s;
  for (const auto& l : p.ann_host.sent) s += "ann> " + l + "\n";
  for (const auto& l : p.bob_host.sent) s += "bob> " + l + "\n";
  for (const Job& j : p.net.jobs.jobs()) s += j.id + " " + j.file + " " + JobManager::StatusText(j) + "\n";
  return s;
}

// One row of the two-service table; stored_name is where bob's copy must land, which differs from
// name when fill_spaces turns spaces into underscores.
struct TransferCase {
  const char* label;
  std::string name;
  std::size_t size;
  bool tsend;
  bool passive;
  int buffer_size;
  bool fill_spaces;
  std::string stored_name;
};

// Records what the service hands to the chats.
struct RecordingChats : ChatOffers {
  // Each call becomes one line, so the whole sequence can be compared at once.
  std::vector<std::string> calls;
  void ChatOffered(std::string_view nick, std::string_view address, const Offer& offer) override {
    calls.push_back(std::string("offered ") + std::string(nick) + " " + std::string(address) + " " +
                    std::to_string(offer.address) + " " + std::to_string(offer.port));
  }
  void ChatCommand(std::string_view nick) override { calls.push_back("command " + std::string(nick)); }
  bool CloseChat(std::string_view nick) override {
    calls.push_back("close " + std::string(nick));
    // Only "ann" counts as an open chat, so closing "carl" falls through to the service's own "No
    // DCC transfer" line.
    return nick == "ann";
  }
};

TEST(DccTransfer, ChatOffersAndChatCommandsGoToTheChats) {
  Pair p;
  RecordingChats chats;
  p.bob.SetChats(&chats);
  // This offer reaches the chats; the port-0 offer below adds nothing to calls.
  p.bob.HandleOffer("ann", "a@h", "CHAT chat 2130706433 5000");
  // An offer naming no port is refused at once, before any chat hears of it.
  p.bob.HandleOffer("ann", "a@h", "CHAT chat 2130706433 0");
  EXPECT_TRUE(p.bob_host.Saw("Ignoring DCC Request from ann")) << p.bob_host.AllLines();
  EXPECT_TRUE(p.bob.RunCommand("CHAT ann"));
  EXPECT_TRUE(p.bob.RunCommand("CLOSE ann"));
  EXPECT_TRUE(p.bob.RunCommand("CLOSE carl"));
  EXPECT_EQ(chats.calls,
            (std::vector<std::string>{"offered ann a@h 2130706433 5000", "command ann", "close ann", "close carl"}));
  EXPECT_TRUE(p.bob_host.Saw("No DCC transfer carl"));
}

TEST(DccTransfer, FilesArriveWholeBetweenTwoServices) {
  // Sizes end in odd remainders so the last block is partial; the empty file checks that a
  // zero-byte send still ends both jobs; the two "my file.bin" rows differ only in fill_spaces,
  // giving a quoted or an underscored name.
  const TransferCase cases[] = {
      {"send 1K blocks", "a.bin", 300 * 1024 + 17, false, false, 1024, true, "a.bin"},
      {"send 8K blocks", "b.bin", 2 * 1024 * 1024 + 5, false, false, 8192, true, "b.bin"},
      {"tsend", "c.bin", 3 * 1024 * 1024 + 1, true, false, 1024, true, "c.bin"},
      {"passive send", "d.bin", 200 * 1024, false, true, 4096, true, "d.bin"},
      {"empty file", "e.bin", 0, false, false, 1024, true, "e.bin"},
      {"quoted name", "my file.bin", 5000, false, false, 1024, false, "my file.bin"},
      {"filled name", "my file.bin", 5000, false, false, 1024, true, "my_file.bin"},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.label);
    Pair p;
    // Only the sender's options change; the buffer size sets its block size.
    p.ann_host.options_.dcc_buffer_size = c.buffer_size;
    p.ann_host.options_.fill_spaces = c.fill_spaces;
    const std::filesystem::path source = p.ann_host.root() / c.name;
    WriteFile(source, RandomBytes(c.size));
    if (c.passive)  // through the command, as the user asks for it
      ASSERT_TRUE(p.ann.RunCommand(std::string(c.tsend ? "TSEND" : "SEND") + " -p bob " + source.string()));
    else
      ASSERT_TRUE(p.ann.Send("bob", source, c.tsend));
    // Both jobs, one per side, must exist before all-ended counts, so the run does not stop before
    // the receiver has started.
    ASSERT_TRUE(p.RunUntil([&] { return p.AllEnded() && p.net.jobs.jobs().size() == 2; }))
        << p.ann_host.AllLines() << p.bob_host.AllLines() << Sent(p);
    for (const Job& j : p.net.jobs.jobs()) EXPECT_EQ(j.progress, 100) << j.id << " " << j.file;
    const std::filesystem::path stored = p.bob_host.downloads() / c.stored_name;
    EXPECT_EQ(FileSha256Hex(stored), FileSha256Hex(source));
    EXPECT_TRUE(p.ann_host.Saw(std::string("ส่ง DCC ไฟล์"_cp874)));
    EXPECT_TRUE(p.ann_host.Saw("เสร็จสิ้นสมบูรณ์      "_cp874)) << p.ann_host.AllLines();
    // The receiver's completion line and kOnDccDone are checked only for a non-empty file; the
    // sender's kOnDccSent is expected even for an empty one.
    if (c.size > 0) {
      EXPECT_TRUE(p.bob_host.Saw(std::string("DCC get of ") + stored.string() + " from ann " +
                                 std::string("เสร็จสิ้นสมบูรณ์"_cp874)))
          << p.bob_host.AllLines();
      ASSERT_FALSE(p.bob_host.events.empty());
      EXPECT_EQ(p.bob_host.events.back().id, irc::kOnDccDone);
    }
    ASSERT_FALSE(p.ann_host.events.empty());
    EXPECT_EQ(p.ann_host.events.back().id, irc::kOnDccSent);
  }
}

// The receiver's confirmation answers with one fixed choice.
struct FixedConfirmer final : OfferConfirmer {
  // answer is returned for every question; asked keeps each question for inspection.
  OfferAnswer answer;
  std::vector<OfferQuestion> asked;
  OfferAnswer Confirm(const OfferQuestion& q) override {
    asked.push_back(q);
    return answer;
  }
};

TEST(DccTransfer, ResumeContinuesAnInterruptedFileBothWays) {
  for (bool tsend : {false, true}) {
    SCOPED_TRACE(tsend ? "tsend" : "send");
    Pair p;
    const std::string bytes = RandomBytes(3 * 1024 * 1024 + 333);
    const std::filesystem::path source = p.ann_host.root() / "big.bin";
    WriteFile(source, bytes);
    // A first attempt stopped after 1 MiB and a bit.
    const std::size_t had = 1024 * 1024 + 77;
    WriteFile(p.bob_host.downloads() / "big.bin", bytes.substr(0, had));
    FixedConfirmer confirm;
    confirm.answer.choice = OfferAnswer::Choice::kResume;
    p.bob.SetConfirmer(&confirm);
    ASSERT_TRUE(p.ann.Send("bob", source, tsend));
    ASSERT_TRUE(p.RunUntil([&] { return p.AllEnded() && p.net.jobs.jobs().size() == 2; }))
        << p.ann_host.AllLines() << p.bob_host.AllLines();
    // Exactly one question, reporting the existing part and its size.
    ASSERT_EQ(confirm.asked.size(), 1u);
    EXPECT_TRUE(confirm.asked[0].exists);
    EXPECT_EQ(confirm.asked[0].existing_size, had);
    const std::uint16_t port = OfferedPort(p.ann_host);
    const std::string pos = std::to_string(had);
    EXPECT_NE(std::find(p.bob_host.sent.begin(), p.bob_host.sent.end(),
                        "PRIVMSG ann :\x01"
                        "DCC RESUME big.bin " +
                            std::to_string(port) + " " + pos + "\x01"),
              p.bob_host.sent.end());
    // The ACCEPT carries the double space AcceptPayload emits.
    EXPECT_NE(std::find(p.ann_host.sent.begin(), p.ann_host.sent.end(),
                        "PRIVMSG bob :\x01"
                        "DCC ACCEPT big.bin  " +
                            std::to_string(port) + " " + pos + "\x01"),
              p.ann_host.sent.end());
    for (const Job& j : p.net.jobs.jobs()) EXPECT_EQ(j.progress, 100);
    EXPECT_EQ(FileSha256Hex(p.bob_host.downloads() / "big.bin"), FileSha256Hex(source));
  }
}

TEST(DccTransfer, ResumeRequestsAreCheckedAndRouted) {
  Pair p;
  const std::filesystem::path source = p.ann_host.root() / "f.bin";
  WriteFile(source, RandomBytes(10000));
  // Without a peer, ann's lines go nowhere, so the test can feed the resume requests by hand.
  p.ann_host.peer = nullptr;  // the offer reaches nobody; the test speaks for the peer
  ASSERT_TRUE(p.ann.Send("bob", source, false));
  const std::string port = std::to_string(OfferedPort(p.ann_host));
  const std::size_t sent_before = p.ann_host.sent.size();
  // Another nick, another port, past the end: no accept goes out.
  p.ann.HandleOffer("mallory", "m@h", "RESUME f.bin " + port + " 100");
  EXPECT_TRUE(p.ann_host.Saw("\x0fNo resume server window found running on port " + port));
  p.ann.HandleOffer("bob", "b@h", "RESUME f.bin 4444 100");
  EXPECT_TRUE(p.ann_host.Saw("\x0fNo resume server window found running on port 4444"));
  p.ann.HandleOffer("bob", "b@h", "RESUME f.bin " + port + " 10001");
  EXPECT_TRUE(p.ann_host.Saw("refused"));
  EXPECT_EQ(p.ann_host.sent.size(), sent_before);
  // The one that fits, even with a name holding spaces, is answered.
  p.ann.HandleOffer("BOB", "b@h", "RESUME some other name " + port + " 1000");
  ASSERT_EQ(p.ann_host.sent.size(), sent_before + 1);
  EXPECT_EQ(p.ann_host.sent.back(),
            "PRIVMSG bob :\x01"
            "DCC ACCEPT f.bin  " +
                port + " 1000\x01");
  // An ACCEPT nobody waits for.
  p.bob.HandleOffer("ann", "a@h", "ACCEPT f.bin 5000 10");
  EXPECT_TRUE(p.bob_host.Saw("\x0fNo resume server window found"));
  // Ends the offer nobody took.
  p.ann.CancelAll();
}

TEST(DccTransfer, AcceptOnlyFromTheSenderForTheAskedPosition) {
  Pair p;
  // Bob's lines go nowhere; the test plays ann.
  p.bob_host.peer = nullptr;  // the test answers for the sender
  WriteFile(p.bob_host.downloads() / "part.bin", RandomBytes(300));
  FixedConfirmer confirm;
  confirm.answer.choice = OfferAnswer::Choice::kResume;
  p.bob.SetConfirmer(&confirm);
  // Bob already holds 300 bytes of the file, so the RESUME names port 5000 and position 300.
  p.bob.HandleOffer("ann", "a@h", "SEND part.bin 2130706433 5000 1000");
  ASSERT_EQ(p.bob_host.sent.size(), 1u);
  EXPECT_EQ(p.bob_host.sent[0],
            "PRIVMSG ann :\x01"
            "DCC RESUME part.bin 5000 300\x01");
  ASSERT_EQ(p.bob.transfers().size(), 1u);
  auto* r = dynamic_cast<FileReceive*>(p.bob.transfers()[0].get());
  ASSERT_TRUE(r && r->waiting_for_accept());
  // Only an ACCEPT matching both port and position releases the wait; 299 and 5001 leave it
  // waiting.
  for (const char* wrong : {"ACCEPT part.bin 5000 299", "ACCEPT part.bin 5001 300"}) {
    p.bob.HandleOffer("ann", "a@h", wrong);
    EXPECT_TRUE(r->waiting_for_accept()) << wrong;
  }
  // The right port and position from another nick are ignored too.
  p.bob.HandleOffer("mallory", "m@h", "ACCEPT part.bin 5000 300");
  EXPECT_TRUE(r->waiting_for_accept());
  p.bob.HandleOffer("ann", "a@h", "ACCEPT part.bin  5000 300");
  EXPECT_FALSE(r->waiting_for_accept());
  p.bob.CancelAll();
}

TEST(DccTransfer, ResumePastTheEndIsReportedNotSent) {
  Pair p;
  WriteFile(p.bob_host.downloads() / "done.bin", RandomBytes(500));
  FixedConfirmer confirm;
  confirm.answer.choice = OfferAnswer::Choice::kResume;
  p.bob.SetConfirmer(&confirm);
  // The 500 bytes on disk already equal the offered size, so nothing is requested, no job is
  // created and a "Nothing to resume" line is shown.
  p.bob.HandleOffer("ann", "a@h", "SEND done.bin 2130706433 5000 500");
  EXPECT_TRUE(p.bob_host.Saw("Nothing to resume")) << p.bob_host.AllLines();
  EXPECT_TRUE(p.bob_host.sent.empty());
  EXPECT_TRUE(p.net.jobs.jobs().empty());
}

TEST(DccTransfer, OffersNobodyTakesExpireAsFailures) {
  // An empty file also needs a receiver to take it; without one, both sizes fail.
  for (std::size_t size : {std::size_t{0}, std::size_t{1000}}) {
    Pair p;
    p.ann_host.peer = nullptr;
    // A timeout setting of 1, checked on the Tick the repeating 100 ms timer drives, lets the
    // offer expire within the 10-second limit.
    p.ann_host.options_.dcc_file_time_out = 1;
    const std::filesystem::path source = p.ann_host.root() / "x.bin";
    WriteFile(source, RandomBytes(size));
    ASSERT_TRUE(p.ann.Send("bob", source, false));
    const auto ticker = p.net.loop.AddTimer(100, true, [&] { p.ann.Tick(); });
    ASSERT_TRUE(p.RunUntil([&] { return p.AllEnded(); }, 10000));
    p.net.loop.CancelTimer(ticker);
    // progress -1 marks the failed job; the single event is kOnDccSendFail and reports sent=0.
    EXPECT_EQ(p.net.jobs.jobs()[0].progress, -1);
    ASSERT_EQ(p.ann_host.events.size(), 1u);
    EXPECT_EQ(p.ann_host.events[0].id, irc::kOnDccSendFail);
    EXPECT_NE(p.ann_host.events[0].variables.find("sent=0"), std::string::npos);
    EXPECT_TRUE(p.ann_host.Saw(std::string("ล้มเหลว"_cp874)));
  }
}

// A receiver run by the test: it reads what the sender sends and acknowledges in 4-byte
// frames written one byte per loop pass.
TEST(DccTransfer, SenderAssemblesAcksSplitIntoSingleBytes) {
  Pair p;
  p.ann_host.peer = nullptr;
  const std::string bytes = RandomBytes(64 * 1024 + 3);
  const std::filesystem::path source = p.ann_host.root() / "s.bin";
  WriteFile(source, bytes);
  ASSERT_TRUE(p.ann.Send("peer", source, false));
  // Connects straight to the port ann put in its offer.
  PlainFd fd = testing::PlainConnect(OfferedPort(p.ann_host));
  std::string got, acks;
  std::size_t acked = 0;
  const bool done = p.RunUntil([&] {
    testing::PlainRead(fd.get(), got);
    // A new frame is built only once the previous one is fully written, holding the total received
    // so far, big-endian: 65539 bytes gives 00 01 00 03.
    while (acked < got.size() && acks.empty()) {
      acked = got.size();
      const std::uint32_t v = static_cast<std::uint32_t>(acked);
      acks = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    }
    // One byte per pass, so the sender gets each frame split over several reads.
    if (!acks.empty() && testing::PlainWrite(fd.get(), acks.substr(0, 1)) == 1) acks.erase(0, 1);
    return p.AllEnded();
  });
  ASSERT_TRUE(done) << got.size() << " bytes\n" << p.ann_host.AllLines();
  EXPECT_EQ(p.net.jobs.jobs()[0].progress, 100);
  EXPECT_EQ(testing::Sha256Hex(got), testing::Sha256Hex(bytes));
}

TEST(DccTransfer, AnAckBeyondWhatWasSentEndsTheSend) {
  Pair p;
  p.ann_host.peer = nullptr;
  const std::filesystem::path source = p.ann_host.root() / "s.bin";
  WriteFile(source, RandomBytes(100000));
  ASSERT_TRUE(p.ann.Send("peer", source, false));
  PlainFd fd = testing::PlainConnect(OfferedPort(p.ann_host));
  std::string got;
  bool wrote = false;
  ASSERT_TRUE(p.RunUntil([&] {
    testing::PlainRead(fd.get(), got);
    // The frame reads as 65536 and goes out once, as soon as the first bytes arrive; the test
    // expects that to exceed what the sender has put out by then.
    if (!got.empty() && !wrote) wrote = testing::PlainWrite(fd.get(), std::string("\x00\x01\x00\x00", 4)) == 4;
    return p.AllEnded();
  }));
  EXPECT_EQ(p.net.jobs.jobs()[0].progress, -1);
  // The send stops short of all 100000 bytes.
  EXPECT_LT(got.size(), 100000u);
}

// A sender run by the test: it offers, serves the bytes in pieces and reads the acks.
struct ScriptedSender {
  std::uint16_t port = 0;
  // port is declared before listener, so it is already 0 when PlainListen receives it; Offer then
  // uses whatever port holds.
  PlainFd listener = testing::PlainListen(1, port);
  PlainFd conn;
  std::string acks;
  bool peer_closed = false;

  std::string Offer(std::string_view name, std::string_view size) const {
    return "SEND " + std::string(name) + " 2130706433 " + std::to_string(port) +
           (size.empty() ? "" : " " + std::string(size));
  }
  // One step: accepts, writes up to `piece` of what is left of `data`, reads acks.
  void Step(std::string& data, std::size_t piece) {
    // Accept is retried each step until the receiver connects; before that the step does nothing.
    if (conn.get() < 0) conn = testing::PlainAccept(listener.get());
    if (conn.get() < 0) return;
    // Only the bytes PlainWrite reports as written are removed, so a short write is sent again
    // next step.
    if (!data.empty()) data.erase(0, testing::PlainWrite(conn.get(), data.substr(0, piece)));
    // A false return from PlainRead is taken as the receiver having closed.
    if (!testing::PlainRead(conn.get(), acks)) peer_closed = true;
  }
};

// Decodes whole 4-byte big-endian frames; a trailing partial frame is ignored.
std::vector<std::uint32_t> AckValues(const std::string& acks) {
  std::vector<std::uint32_t> v;
  for (std::size_t i = 0; i + 4 <= acks.size(); i += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(acks.data() + i);
    v.push_back((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3]);
  }
  return v;
}

TEST(DccTransfer, ReceiverAcknowledgesEveryReadUpToTheSize) {
  Pair p;
  ScriptedSender sender;
  std::string data = RandomBytes(10000);
  const std::string original = data;
  p.bob.HandleOffer("peer", "p@h", sender.Offer("ten.bin", "10000"));
  ASSERT_TRUE(p.RunUntil([&] {
    sender.Step(data, 3000);
    // Waiting for peer_closed too ensures the last ack was read before the receiver hung up.
    return p.AllEnded() && sender.peer_closed;
  })) << p.bob_host.AllLines()
      << sender.acks.size() << " " << data.size() << " " << sender.conn.get();
  EXPECT_EQ(p.net.jobs.jobs()[0].progress, 100);
  // Acks arrive as whole frames and never go down; the last, 00 00 27 10, is 10000, the full size.
  EXPECT_EQ(sender.acks.size() % 4, 0u);
  const auto values = AckValues(sender.acks);
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(sender.acks.substr(sender.acks.size() - 4), std::string("\x00\x00\x27\x10", 4));
  EXPECT_EQ(testing::Sha256Hex(original), FileSha256Hex(p.bob_host.downloads() / "ten.bin"));
}

TEST(DccTransfer, TsendReceiverSendsNoAcks) {
  Pair p;
  ScriptedSender sender;
  std::string data = RandomBytes(10000);
  // The leading "T" turns the offer into TSEND.
  p.bob.HandleOffer("peer", "p@h", "T" + sender.Offer("t.bin", "10000"));
  ASSERT_TRUE(p.RunUntil([&] {
    sender.Step(data, 3000);
    return p.AllEnded() && sender.peer_closed;
  }));
  EXPECT_EQ(p.net.jobs.jobs()[0].progress, 100);
  EXPECT_TRUE(sender.acks.empty());
}

TEST(DccTransfer, ReceiveWithoutSizeOrCutShortReportsWhatArrived) {
  {
    Pair p;
    ScriptedSender sender;
    std::string data = RandomBytes(5000);
    // With no size offered, the receiver can end only when the sender closes; Reset does that once
    // all 5000 bytes are written, and the receive then counts as finished, reporting the byte
    // count.
    p.bob.HandleOffer("peer", "p@h", sender.Offer("nosize.bin", ""));
    ASSERT_TRUE(p.RunUntil([&] {
      sender.Step(data, 1000);
      if (data.empty() && sender.conn.get() >= 0) sender.conn.Reset();  // all sent: close
      return p.AllEnded();
    }));
    EXPECT_EQ(p.net.jobs.jobs()[0].progress, 100);
    EXPECT_TRUE(
        p.bob_host.Saw("\x07"
                       "DCC get of " +
                       (p.bob_host.downloads() / "nosize.bin").string() + " from peer Finished: 5000 bytes received"))
        << p.bob_host.AllLines();
  }
  {
    Pair p;
    ScriptedSender sender;
    std::string data = RandomBytes(4000);
    // Only 4000 of the promised 10000 bytes come before the close, so the job fails and the fail
    // event carries percent=40.
    p.bob.HandleOffer("peer", "p@h", sender.Offer("short.bin", "10000"));
    ASSERT_TRUE(p.RunUntil([&] {
      sender.Step(data, 1000);
      if (data.empty() && sender.conn.get() >= 0) sender.conn.Reset();
      return p.AllEnded();
    }));
    EXPECT_EQ(p.net.jobs.jobs()[0].progress, -1);
    EXPECT_TRUE(p.bob_host.Saw(std::string("ล้มเหลว"_cp874)));
    ASSERT_EQ(p.bob_host.events.size(), 1u);
    EXPECT_EQ(p.bob_host.events[0].id, irc::kOnDccFail);
    EXPECT_NE(p.bob_host.events[0].variables.find("\rpercent=40"), std::string::npos);
  }
}

// The file system refuses more bytes: the transfer fails, nothing claims success.
TEST(DccTransfer, AWriteErrorEndsTheReceiveAsFailed) {
  Pair p;
  ScriptedSender sender;
  std::string data = RandomBytes(20000);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 5000;
  // With RLIMIT_FSIZE at 5000 bytes, writes past that point fail with EFBIG, shown as "File too
  // large"; SIGXFSZ is ignored so the process is not killed and the write returns the error.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  p.bob.HandleOffer("peer", "p@h", sender.Offer("big.bin", "20000"));
  const bool ended = p.RunUntil([&] {
    sender.Step(data, 4000);
    return p.AllEnded();
  });
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  // Limit and handler are restored before this assertion, so a failure does not leave them in
  // force for later tests.
  ASSERT_TRUE(ended);
  EXPECT_EQ(p.net.jobs.jobs()[0].progress, -1);
  EXPECT_TRUE(p.bob_host.Saw("File too large")) << p.bob_host.AllLines();
  EXPECT_TRUE(p.bob_host.Saw(std::string("ล้มเหลว"_cp874)));
}

TEST(DccTransfer, ProgressLinesComeAtTheSetRate) {
  Pair p;
  // With 2, the first Tick prints no progress line and the second prints one, as the checks below
  // show.
  p.bob.SetProgressLines(2);
  ScriptedSender sender;
  std::string data = RandomBytes(10000);
  // Only half the data is served, so the receive stays open at 5000 of 10000 bytes while the Ticks
  // run.
  std::string half = data.substr(0, 5000);
  p.bob.HandleOffer("peer", "p@h", sender.Offer("slow.bin", "10000"));
  ASSERT_TRUE(p.RunUntil([&] {
    sender.Step(half, 5000);
    // Waits until the receive holds all 5000 bytes, so the line reads 50%.
    return !p.net.jobs.jobs().empty() && p.bob.transfers().size() == 1 && p.bob.transfers()[0]->position() == 5000;
  }));
  const auto progress_lines = [&] {
    return std::count_if(p.bob_host.lines.begin(), p.bob_host.lines.end(), [](const std::string& l) {
      return l.find("DCC 0001 slow.bin peer: 5000 bytes of 10000 bytes (50%)") != std::string::npos;
    });
  };
  p.bob.Tick();
  EXPECT_EQ(progress_lines(), 0);
  p.bob.Tick();
  EXPECT_EQ(progress_lines(), 1) << p.bob_host.AllLines();
  // The transfer never completes, so it is cancelled here.
  p.bob.CancelAll();
}
}  // namespace
}  // namespace torva::dcc
