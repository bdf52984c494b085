// The ident server against real loopback connections: queries well formed and not, split
// over reads, several at once, too long; its settings file.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "services/ident_server.h"
#include "support/net_peer.h"
#include "support/temp_dir.h"

using namespace torva;
using namespace torva::testing;

namespace {

// IdentReply gives the whole reply line for a query, or nothing when it refuses. The reply echoes
// the query up to its line end exactly as written, spaces and extra commas included. The first
// number must be a positive number that fits; the second may be 0 or signed. Refused are a leading
// space, a missing second number, trailing junk, empty text and a number too large.
TEST(IdentReplyTest, QueriesAnsweredOrRefused) {
  struct Case {
    std::string query;
    const char* reply;  // nullptr: refused
  };
  const Case cases[] = {
      {"512, 994", "512, 994 : USERID : UNIX : ident\r\n"},
      {"512,994", "512,994 : USERID : UNIX : ident\r\n"},
      {"512 , 994", "512 , 994 : USERID : UNIX : ident\r\n"},
      {"512 ,, ,994", "512 ,, ,994 : USERID : UNIX : ident\r\n"},
      {"512, 0", "512, 0 : USERID : UNIX : ident\r\n"},
      {"+7, -3", "+7, -3 : USERID : UNIX : ident\r\n"},
      {"512, 994\r\nrest", "512, 994 : USERID : UNIX : ident\r\n"},
      {"0, 994", nullptr},
      {"-1, 994", nullptr},
      {"abc, 994", nullptr},
      {"512", nullptr},
      {"512, ", nullptr},
      {"512, 99x", nullptr},
      {" 512, 994", nullptr},
      {"", nullptr},
      {"99999999999, 1", nullptr},
  };
  for (const Case& c : cases) {
    const auto reply = services::IdentReply(c.query, "UNIX", "ident");
    if (c.reply)
      EXPECT_EQ(reply.value_or("<refused>"), c.reply) << c.query;
    else
      EXPECT_FALSE(reply) << c.query;
  }
  // A reply that does not fit is cut at 255 bytes, line end and all.
  const auto long_reply = services::IdentReply("1, 2", "UNIX", std::string(300, 'u'));
  ASSERT_TRUE(long_reply);
  EXPECT_EQ(long_reply->size(), 255u);
  EXPECT_EQ(long_reply->back(), 'u');
}

// Each test gets its own loop, resolver and socket layer. ident is declared last, so it is
// destroyed before the layer and loop it uses.
class IdentServerTest : public ::testing::Test {
 protected:
  net::PollLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver, /*tick_ms=*/20};
  std::vector<std::string> log;
  std::unique_ptr<services::IdentServer> ident;

  void Start(services::IdentSettings settings = {}) {
    // Port "0" lets the system pick a free port, which BoundPort then reports.
    settings.port = "0";
    ident = std::make_unique<services::IdentServer>(layer, settings, "127.0.0.1");
    // The log hook is set before SetActive, so lines from the very first connection are caught.
    ident->on_log = [this](std::string_view line) { log.emplace_back(line); };
    std::string error;
    // A failed ASSERT here only leaves Start; the calling test keeps running.
    ASSERT_TRUE(ident->SetActive(true, &error)) << error;
    ASSERT_TRUE(ident->listening());
    ASSERT_NE(ident->BoundPort(), 0);
  }

  PlainFd Connect() {
    PlainFd fd = PlainConnect(ident->BoundPort());
    // The server accepts only while the loop runs, so the connect is checked from inside RunUntil,
    // for up to 5000 ms.
    EXPECT_TRUE(loop.RunUntil([&] { return PlainConnected(fd.get()); }, 5000));
    return fd;
  }

  // Everything the server sends until `done` holds for it, or the peer side is closed.
  std::string ReadUntil(int fd, const std::function<bool(const std::string&)>& done, bool* closed = nullptr) {
    std::string got;
    bool open = true;
    loop.RunUntil(
        [&] {
          // PlainRead appends to got and returns false once the peer side is closed. On timeout,
          // whatever was gathered so far is returned.
          open = PlainRead(fd, got);
          return !open || done(got);
        },
        5000);
    if (closed) *closed = !open;
    return got;
  }

  // Matches whole log lines exactly, leading control byte included.
  bool Logged(std::string_view line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

TEST_F(IdentServerTest, AnswersQueriesAndKeepsTheConnection) {
  Start();
  PlainFd peer = Connect();
  PlainWrite(peer.get(), "512, 994\r\n");
  const auto ends = [](const std::string& s) { return s.ends_with("\r\n"); };
  // Reading stops at the first CR LF, so exactly one reply is compared.
  EXPECT_EQ(ReadUntil(peer.get(), ends), "512, 994 : USERID : UNIX : ident\r\n");

  // The user id and system word are read at each reply.
  ident->SetUserId("alice");
  ident->SetSystem("OTHER");
  // A query ending in a bare LF is still answered, and the reply still ends in CR LF.
  PlainWrite(peer.get(), "6193 , 23\n");
  EXPECT_EQ(ReadUntil(peer.get(), ends), "6193 , 23 : USERID : OTHER : alice\r\n");

  EXPECT_TRUE(
      Logged("\x01"
             "Connection: 127.0.0.1"));
  EXPECT_TRUE(
      Logged("\x10"
             "Connection: 127.0.0.1 512, 994"));
  EXPECT_TRUE(
      Logged("\x10"
             "Sent: 512, 994 : USERID : UNIX : ident"));

  // The server sees the close only as its loop runs, so the loop is run until no connection is
  // left.
  peer.Reset();
  ASSERT_TRUE(loop.RunUntil([&] { return ident->ConnectionCount() == 0; }, 5000));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2],
            "\x01"
            "Disconnected");
  // A disconnect is logged as its own line followed by a lone space.
  EXPECT_EQ(log.back(), " ");
}

TEST_F(IdentServerTest, QueriesSplitOverReadsOrSharingOneAreEachAnswered) {
  Start();
  PlainFd peer = Connect();
  // Taken as a query by itself, "51" would be refused and the connection closed.
  PlainWrite(peer.get(), "51");
  // Waiting for the accept makes sure "51" reaches a live connection before the rest is written.
  ASSERT_TRUE(loop.RunUntil([&] { return ident->ConnectionCount() == 1; }, 5000));
  // The first query's CR and LF fall in different writes, and the second write also carries two
  // whole queries.
  PlainWrite(peer.get(), "2, 994\r");
  PlainWrite(peer.get(), "\n7, 8\r\n9, 10\r\n");
  const std::string got =
      ReadUntil(peer.get(), [](const std::string& s) { return std::count(s.begin(), s.end(), '\n') == 3; });
  EXPECT_EQ(got,
            "512, 994 : USERID : UNIX : ident\r\n"
            "7, 8 : USERID : UNIX : ident\r\n"
            "9, 10 : USERID : UNIX : ident\r\n");
}

TEST_F(IdentServerTest, MalformedOrOverlongQueriesCloseTheConnectionUnanswered) {
  Start();
  // A zero first number, one number, plain words, 2000 bytes with no line end, and a second number
  // 300 digits long are all refused.
  const std::string queries[] = {
      "0, 994\r\n",
      "512\r\n",
      "hello there\r\n",
      std::string(2000, '7'),  // no line end at all
      "1, " + std::string(300, '2') + "\r\n",
  };
  for (const std::string& query : queries) {
    // Cleared each round, so Logged and log.back() see only this connection's lines.
    log.clear();
    PlainFd peer = Connect();
    PlainWrite(peer.get(), query);
    bool closed = false;
    const std::string got = ReadUntil(
        peer.get(), [](const std::string&) { return false; }, &closed);
    EXPECT_TRUE(closed) << query.substr(0, 20);
    EXPECT_EQ(got, "") << query.substr(0, 20);
    EXPECT_TRUE(
        Logged("\x0f"
               "Invalid IDENT request"))
        << query.substr(0, 20);
    EXPECT_EQ(log.back(), " ");
    EXPECT_TRUE(loop.RunUntil([&] { return ident->ConnectionCount() == 0; }, 5000));
  }
}

TEST_F(IdentServerTest, UnfinishedQueriesAreClosedAfterTheIdleLimitAnsweredPeersStay) {
  Start();
  // Set before any peer connects, so all three connections below run under the 100 ms limit.
  ident->SetIdleLimitMs(100);
  PlainFd answered = Connect();
  PlainWrite(answered.get(), "1, 2\r\n");
  EXPECT_EQ(ReadUntil(answered.get(), [](const std::string& s) { return s.ends_with("\n"); }),
            "1, 2 : USERID : UNIX : ident\r\n");
  // Opened later, so their limits run out after any the answered peer could have.
  PlainFd silent = Connect();
  PlainFd unended = Connect();
  PlainWrite(unended.get(), "3, 4");
  // The silent peer and the one with a query lacking its line end are both closed with nothing
  // sent.
  for (PlainFd* peer : {&silent, &unended}) {
    bool closed = false;
    EXPECT_EQ(ReadUntil(
                  peer->get(), [](const std::string&) { return false; }, &closed),
              "");
    EXPECT_TRUE(closed);
  }
  std::string more;
  // PlainRead returns true while the peer is open, so the answered connection outlived the limit
  // that closed the other two.
  EXPECT_TRUE(PlainRead(answered.get(), more));  // still open
  PlainWrite(answered.get(), "5, 6\r\n");
  EXPECT_EQ(ReadUntil(answered.get(), [](const std::string& s) { return s.ends_with("\n"); }),
            "5, 6 : USERID : UNIX : ident\r\n");
}

TEST_F(IdentServerTest, ManyConnectionsAnsweredIndependently) {
  Start();
  constexpr int kPeers = 12;
  std::vector<PlainFd> peers;
  // Each connect finishes before the next starts, so all twelve are open at once.
  for (int i = 0; i < kPeers; ++i) peers.push_back(Connect());
  // Every peer sends before any is answered; replies match their own queries.
  for (int i = 0; i < kPeers; ++i)
    PlainWrite(peers[i].get(), std::to_string(1000 + i) + ", " + std::to_string(i) + "\r\n");
  for (int i = 0; i < kPeers; ++i) {
    const std::string got = ReadUntil(peers[i].get(), [](const std::string& s) { return s.ends_with("\n"); });
    EXPECT_EQ(got, std::to_string(1000 + i) + ", " + std::to_string(i) + " : USERID : UNIX : ident\r\n");
  }
}

TEST_F(IdentServerTest, StoppingClosesConnectionsAndStartingRetries) {
  Start();
  PlainFd peer = Connect();
  ASSERT_TRUE(loop.RunUntil([&] { return ident->ConnectionCount() == 1; }, 5000));
  // Switching off also stops listening and closes the open connection.
  ident->SetActive(false);
  EXPECT_FALSE(ident->active());
  EXPECT_FALSE(ident->listening());
  bool closed = false;
  ReadUntil(
      peer.get(), [](const std::string&) { return false; }, &closed);
  EXPECT_TRUE(closed);

  // A port in use: the switch stays on, the server does not run, the message says why.
  PlainFd blocker;
  std::uint16_t taken = 0;
  blocker = PlainListen(1, taken);
  services::IdentSettings s;
  s.port = std::to_string(taken);
  // A second server on the same layer tries the port another socket already holds.
  services::IdentServer busy(layer, s, "127.0.0.1");
  std::string error;
  EXPECT_FALSE(busy.SetActive(true, &error));
  // The on switch stays set even though the server could not listen.
  EXPECT_TRUE(busy.active());
  EXPECT_FALSE(busy.listening());
  EXPECT_TRUE(error.starts_with("Unable to start Ident Server\r")) << error;
  // The fixed heading and CR are followed by further text.
  EXPECT_GT(error.size(), std::string_view("Unable to start Ident Server\r").size());
  blocker.Reset();
  // Once the port is free, calling SetActive(true) again binds and listens.
  EXPECT_TRUE(busy.SetActive(true, &error));
  EXPECT_TRUE(busy.listening());
}

TEST(IdentSettingsTest, ReadAndWrittenByteForByte) {
  TempDir dir;
  const auto file = dir.path() / "tident.ini";
  {
    // With no file yet, the defaults come back: port 113 and switched off.
    const auto d = services::IdentSettings::Load(file);
    EXPECT_EQ(d.user_id, "ident");
    EXPECT_EQ(d.system, "UNIX");
    EXPECT_EQ(d.port, "113");
    EXPECT_FALSE(d.enabled);
    EXPECT_EQ(d.ListenPort(), 113);
  }
  dir.Write("tident.ini",
            "[Ident]\r\nident=" + std::string(100, 'x') + "\r\nsystem=VMS\r\nport=abc\r\nEnabled=TRUE\r\n");
  auto s = services::IdentSettings::Load(file);
  // A user id of 100 characters is cut to 79.
  EXPECT_EQ(s.user_id, std::string(79, 'x'));
  EXPECT_EQ(s.system, "VMS");
  // The port text is kept, but ListenPort falls back to 113 when it is not a number.
  EXPECT_EQ(s.ListenPort(), 113);  // not a number
  EXPECT_FALSE(s.enabled);         // only "true" starts the server

  s.user_id = "bob";
  s.port = "1130";
  s.enabled = true;
  ASSERT_TRUE(s.Save(file));
  const std::string bytes = dir.Read("tident.ini");
  // The switch is written as lowercase "true", with CR LF line ends, so reloading turns it on.
  EXPECT_NE(bytes.find("Enabled=true\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("ident=bob\r\n"), std::string::npos) << bytes;
  const auto back = services::IdentSettings::Load(file);
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(back.ListenPort(), 1130);
  EXPECT_EQ(back.user_id, "bob");
}

}  // namespace
