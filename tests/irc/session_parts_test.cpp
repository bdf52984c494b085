// The self-contained pieces of a server session: user modes, SOCKS 4 bytes, send pacing.
#include "irc/send_queue.h"
#include "irc/socks4.h"
#include "irc/user_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace torva::irc;

// Encode writes the set flags after '+' and the clear ones after '-', each group in i, s, w order;
// decoding with reset true must give back the same text.
TEST(UserModes, EncodeAndDecode) {
  struct Case {
    bool i, s, w;
    const char* encoded;
  } cases[] = {{true, false, true, "+iw-s"},
               {false, false, false, "-isw"},
               {true, true, true, "+isw"},
               {false, true, false, "+s-iw"}};
  for (const auto& c : cases) {
    UserModes m;
    m.invisible = c.i;
    m.server_notices = c.s;
    m.wallops = c.w;
    EXPECT_EQ(m.Encode(), c.encoded);
    UserModes back;
    back.Decode(c.encoded, true);
    EXPECT_EQ(back.Encode(), c.encoded);
  }
  UserModes m;
  // Here i and O come before any sign, so they are cleared; w comes after '+', so it is set.
  m.Decode("iO+w-x", false);  // letters before any sign clear their flag
  EXPECT_FALSE(m.invisible);
  EXPECT_TRUE(m.wallops);
  m.Decode("+O", false);
  EXPECT_TRUE(m.op);
  EXPECT_TRUE(m.wallops);  // without reset the others stay
  // Reset true clears op and wallops before applying "+i".
  m.Decode("+i", true);
  EXPECT_FALSE(m.op);
  EXPECT_FALSE(m.wallops);
  EXPECT_TRUE(m.invisible);
}

TEST(Socks4, RequestBytesAndReplyTexts) {
  const std::string req = BuildSocks4Request(0x7F000001, 6667, "me");
  // Worked bytes: version 4, command 1, then port 6667 high byte first (0x1A * 256 + 0x0B = 6667),
  // four address bytes, the user id "me" and a closing NUL.
  EXPECT_EQ(req, std::string("\x04\x01\x1A\x0B\x7F\x00\x00\x01me\x00", 11));
  // Eight fixed bytes plus the closing NUL make 9, and the two-byte user id makes 11.
  EXPECT_EQ(req.size(), 9u + 2);
  // The code is taken from the reply's second byte, 0x5B = 91; a reply too short to hold it gives
  // -1.
  EXPECT_EQ(Socks4ReplyCode(std::string("\x00\x5B\0\0\0\0\0\0", 8)), 91);
  EXPECT_EQ(Socks4ReplyCode("x"), -1);
  EXPECT_EQ(Socks4ReplyText(90), "SOCKS request granted");
  EXPECT_EQ(Socks4ReplyText(91), "SOCKS request rejected or failed");
  EXPECT_EQ(Socks4ReplyText(7), "Unknown SOCKS reply code (7)");
}

TEST(SendQueue, ProtocolLinesAreCutAndNeverCarryASecondCommand) {
  EXPECT_EQ(MakeProtocolLine("PRIVMSG #a :hi"), "PRIVMSG #a :hi\r\n");
  // Everything from the first CR or LF on is dropped, so one queued line can never send a second
  // command such as QUIT.
  EXPECT_EQ(MakeProtocolLine("PRIVMSG #a :x\r\nQUIT"), "PRIVMSG #a :x\r\n");
  EXPECT_EQ(MakeProtocolLine(std::string("A\0B", 3)), "A\r\n");
  const std::string cut = MakeProtocolLine(std::string(600, 'x'));
  // 600 characters are cut to 510, then CR LF is added, giving 512.
  EXPECT_EQ(cut.size(), 512u);
  EXPECT_EQ(cut.substr(510), "\r\n");
}

TEST(SendQueue, UnpacedBurstLeavesAtOnce) {
  std::vector<std::string> sent;
  SendQueue q([&](const std::string& l) { sent.push_back(l); });
  for (int i = 0; i < 10; ++i) q.Queue("L" + std::to_string(i));
  // An empty line is not sent: eleven calls to Queue, ten lines out.
  q.Queue("");
  EXPECT_EQ(sent.size(), 10u);
  EXPECT_EQ(sent[9], "L9\r\n");
}

TEST(SendQueue, PacedBurstFollowsTheCounter) {
  std::vector<int> sent_at;
  int tick = 0;
  SendQueue q([&](const std::string&) { sent_at.push_back(tick); });
  // With pacing on, Queue only holds lines; they go out on the ticks that follow Start.
  q.SetPacing({true, 500, 4});
  q.Start();
  for (int i = 0; i < 8; ++i) q.Queue("L");
  EXPECT_TRUE(sent_at.empty());
  for (tick = 1; tick <= 12; ++tick) q.Tick();
  // Four lines on consecutive ticks (500 ms apart), then one every other tick (1 s).
  EXPECT_EQ(sent_at, (std::vector<int>{1, 2, 3, 4, 6, 8, 10, 12}));
  for (int i = 0; i < 10; ++i) q.Tick();
  // Once the queue is idle, ten ticks bring the counter back down to 0.
  EXPECT_EQ(q.counter(), 0);  // idle ticks bring the counter back down, never below 0
}

#include "irc/connection_entry.h"

// Cases: leading spaces are skipped, text after the ports (" (random server)" or "[ssl]") is
// dropped, the network name is cut to 25 characters, and an empty entry gives empty fields.
TEST(ConnectionEntry, SplitsNetworkHostAndPorts) {
  struct Case {
    const char* entry;
    const char* network;
    const char* host;
    const char* ports;
  } cases[] = {
      {"EFnet:irc.example.net:6667,6668", "EFnet", "irc.example.net", "6667,6668"},
      {"  Net:127.0.0.1", "Net", "127.0.0.1", ""},
      {"WEB:irc.example.net:7000", "WEB", "irc.example.net", "7000"},
      {"Net:host:6667 (random server)", "Net", "host", "6667"},
      {"Net:host:6660-6669[ssl]", "Net", "host", "6660-6669"},
      {"AVeryLongNetworkNameThatGoesOnAndOn:h:1", "AVeryLongNetworkNameThatG", "h", "1"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const ConnectionTarget t = ParseConnectionEntry(c.entry);
    EXPECT_EQ(t.network, c.network);
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.port_list, c.ports);
  }
  std::string ports = "6667,6668";
  // TakeFirstPort removes the first port and its comma from the list, and gives "" once the list
  // is empty.
  EXPECT_EQ(TakeFirstPort(ports), "6667");
  EXPECT_EQ(TakeFirstPort(ports), "6668");
  EXPECT_EQ(ports, "");
  EXPECT_EQ(TakeFirstPort(ports), "");
  EXPECT_TRUE(IsDigitsAndDots("127.0.0.1"));
  EXPECT_FALSE(IsDigitsAndDots("irc1.net"));
  EXPECT_FALSE(IsDigitsAndDots(""));
}
