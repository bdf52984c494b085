// UTF-8 on the wire: lines converted where they enter and leave a session, Thai exact both
// ways, what the code page cannot hold marked and counted, byte limits on the wire bytes.
#include "irc/wire_charset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "irc/recorded_lines.h"
#include "irc/server_window.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/ngircd_server.h"
#include "text/byte_string.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::irc;
using namespace torva::text::literals;

namespace {

// Each case pairs the bytes as they arrive on the wire with the code-page line that is shown and
// the number of characters the code page could not hold. DecodeWireLine reports that number
// through a reference argument, so the counter starts at zero for each case.
TEST(WireCharset, ReceivedLines) {
  struct Case {
    std::string wire;
    std::string shown;
    std::size_t unshown;
  };
  // In the second case each character that cannot be held becomes one '?', whatever its length:
  // the two-byte and the four-byte character each leave one mark, giving the count 2. In the third
  // case, bytes that are not valid UTF-8 are kept byte for byte.
  const Case cases[] = {
      {"PRIVMSG #c :\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5",  // สวัสดี in UTF-8
       text::Cat({"PRIVMSG #c :", "สวัสดี"_cp874}), 0},
      {"PRIVMSG #c :caf\xC3\xA9 \xF0\x9F\x98\x80!", "PRIVMSG #c :caf? ?!", 2},              // é and an emoji
      {"PRIVMSG #c :\xCA\xC7\xD1\xCA\xB4\xD5", "PRIVMSG #c :\xCA\xC7\xD1\xCA\xB4\xD5", 0},  // code page bytes stay
      {"PING :plain", "PING :plain", 0},
  };
  // The line is printed with every failure so the failing case can be told apart.
  for (const Case& c : cases) {
    std::size_t unshown = 0;
    EXPECT_EQ(DecodeWireLine(c.wire, unshown), c.shown) << c.wire;
    EXPECT_EQ(unshown, c.unshown) << c.wire;
  }
  // Names are matched to the enum, and an unknown name such as latin1 gives nullopt rather than a
  // default.
  EXPECT_EQ(ParseWireCharset("UTF-8"), WireCharset::kUtf8);
  EXPECT_EQ(ParseWireCharset("Auto"), WireCharset::kAuto);
  EXPECT_EQ(ParseWireCharset("latin1"), std::nullopt);
}

// EncodeWireLines takes one code-page line ending in CRLF and returns the UTF-8 wire lines to
// send, which may be several.
TEST(WireCharset, SentLinesKeepTheWireLimitWithoutCuttingACharacter) {
  EXPECT_EQ(EncodeWireLines(text::Cat({"PRIVMSG #c :", "ไทย"_cp874, "\r\n"})),
            (std::vector<std::string>{"PRIVMSG #c :\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2\r\n"}));
  // 480 Thai characters fit one line in the code page and three in UTF-8.
  std::string thai;
  // Cycles through 40 one-byte code-page values from 0xA1. At three wire bytes each, 480
  // characters make 1440 body bytes. A line has 498 body bytes (512 minus the 12-byte prefix and
  // the CRLF), which is 166 characters, so they need three lines: 166, 166 and 148.
  for (int i = 0; i < 480; ++i) thai += static_cast<char>(0xA1 + i % 40);
  const auto pieces = EncodeWireLines("PRIVMSG #c :" + thai + "\r\n");
  // A PRIVMSG is split rather than cut: every piece repeats the prefix and carries its own CRLF.
  ASSERT_EQ(pieces.size(), 3u);
  std::string joined;
  for (const auto& p : pieces) {
    EXPECT_LE(p.size(), 512u);
    ASSERT_TRUE(p.starts_with("PRIVMSG #c :")) << p;
    ASSERT_TRUE(p.ends_with("\r\n"));
    // The body lies between the 12-byte prefix and the 2-byte CRLF, hence the 14. Checking each
    // body alone as UTF-8 shows that no character was split between two lines.
    const std::string body = p.substr(12, p.size() - 14);
    EXPECT_TRUE(text::IsValidUtf8(body));
    joined += body;
  }
  // The joined bodies equal a one-shot conversion, so the split lost, doubled and reordered
  // nothing.
  EXPECT_EQ(joined, text::Cp874ToUtf8(thai));
  // Other lines are cut, on a character boundary.
  const auto topic = EncodeWireLines("TOPIC #c :" + thai + "\r\n");
  // A TOPIC is not repeated over several lines: one line is kept within 512 bytes and still ends
  // on a whole character.
  ASSERT_EQ(topic.size(), 1u);
  EXPECT_LE(topic[0].size(), 512u);
  EXPECT_TRUE(text::IsValidUtf8(topic[0]));
}

// LimitWireBytes returns the longest prefix of code-page text whose wire form fits in max bytes.
// With utf8 false every byte counts as one; with utf8 true each character counts its UTF-8 length.
// For example, "a" plus Thai with max 4 keeps one letter: 1 + 3 bytes.
TEST(WireCharset, NickAndOtherLimitsCountTheBytesOnTheWire) {
  const std::string thai(std::string_view("สวัสดีครับ"_cp874));  // ten letters: 30 bytes in UTF-8
  struct Case {
    std::string text;
    std::size_t max;
    bool utf8;
    std::string kept;
  };
  const Case cases[] = {
      {"abcdef", 4, false, "abcd"},
      {"abcdef", 4, true, "abcd"},
      {thai, 4, false, thai.substr(0, 4)},
      {thai, 30, true, thai},
      {thai, 29, true, thai.substr(0, 9)},  // the tenth letter would need its three bytes
      {thai, 2, true, ""},
      {"a" + thai, 4, true, "a" + thai.substr(0, 1)},
      {"\x80\xA0x", 5, true, "\x80\xA0"},  // the euro sign and the no-break space: 3 + 2 bytes
      {"", 10, true, ""},
  };
  for (const Case& c : cases) {
    // The result is a view into c.text, which outlives the loop body.
    const std::string_view kept = LimitWireBytes(c.text, c.max, c.utf8);
    EXPECT_EQ(kept, c.kept) << c.text << " " << c.max;
    // For UTF-8 cases, converting the kept prefix proves both that the limit holds and that no
    // character was cut.
    if (c.utf8) {
      const std::string wire = text::Cp874ToUtf8(kept);
      EXPECT_LE(wire.size(), c.max);
      EXPECT_TRUE(text::IsValidUtf8(wire));
    }
  }
}

// A raw peer registers and joins #utf. A ServerWindow set to UTF-8 then logs in and joins, shows
// the peer's UTF-8 message in the code page, and sends a code-page message that the peer receives
// in UTF-8.
TEST(WireCharset, AUtf8ChannelAgainstTheRealServer) {
  torva::testing::NgircdServer server;
  // Without a running server there is nothing to test, so the server's error is printed instead.
  ASSERT_TRUE(server.running()) << server.error();
  net::PollLoop loop;
  net::FakeResolver resolver(loop);
  net::SocketLayer layer(loop, resolver);
  torva::testing::RawIrcClient other(loop, server.port());
  ASSERT_TRUE(other.Register("utfpeer"));
  other.Send("JOIN #utf");

  SessionSettings s;
  s.connection_entry = "Utf:127.0.0.1:" + std::to_string(server.port());
  s.nick = "tv";
  s.ident = "tv";
  s.wire_charset = WireCharset::kUtf8;
  torva::testing::RecordedLines view;
  ServerWindow::Hooks hooks;
  hooks.view = &view;
  ServerWindow window(loop, NetTransportFactory(layer), s, hooks);
  window.ConnectOrCancel();
  // Gives up after 10000 ms of loop time instead of hanging if registration never completes.
  ASSERT_TRUE(loop.RunUntil([&] { return window.logged_in(); }, 10000));
  window.QueueLine("JOIN #utf");
  // The peer seeing the JOIN means the window is in the channel, so the message sent next is
  // surely relayed to it.
  ASSERT_TRUE(other.WaitFor(":tv!~tv@127.0.0.1 JOIN :#utf"));

  other.Send("PRIVMSG #utf :\xE0\xB8\x82\xE0\xB8\xAD\xE0\xB8\x9A\xE0\xB8\x84\xE0\xB8\xB8\xE0\xB8\x93 na\xC3\xAFve");
  // The accented letter in the last word has no code-page form and is shown as '?'.
  const std::string shown = text::Cat({"PRIVMSG #utf :", "ขอบคุณ"_cp874, " na?ve"});
  // On failure, every recorded line is joined into the assertion message.
  ASSERT_TRUE(loop.RunUntil([&] { return view.Contains(shown); }, 10000)) << [&] {
    std::string all;
    for (const auto& l : view.lines) all += l + "\n";
    return all;
  }();

  window.QueueLine(text::Cat({"PRIVMSG #utf :", "สวัสดี"_cp874}));
  // The expected bytes are the UTF-8 bytes of the first ReceivedLines case, now behind the
  // server's prefix for tv.
  ASSERT_TRUE(other.WaitFor(
      ":tv!~tv@127.0.0.1 PRIVMSG #utf :\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\r\n"));
}

}  // namespace
