// Capability negotiation and SASL against a scripted server: what is asked for, the
// exact AUTHENTICATE lines, each outcome, servers that never answer CAP, capabilities
// that come and go, and tagged lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/format_codes.h"
#include "irc/cap_negotiation.h"
#include "irc/net_transport.h"
#include "irc/recorded_lines.h"
#include "irc/server_message.h"
#include "irc/server_window.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/scripted_server.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::irc;

namespace {

// Reply that completes registration: 001 followed by 376. The scripted server sends it on CAP END,
// or on USER when there is no CAP exchange, and the tests then wait for logged_in.
constexpr const char* kWelcome = ":srv 001 tv :Welcome\r\n:srv 376 tv :End of MOTD\r\n";

// Every shown line with the time stamp a text view gives it as it is added ("HH:MM").
struct StampedLines : torva::testing::RecordedLines {
  // Pairs are (stamp, line), in the order the lines were added; StampOf searches them from the
  // oldest.
  std::vector<std::pair<std::string, std::string>> stamped;
  void AddLine(std::string_view l) override {
    RecordedLines::AddLine(l);
    // Drops the stamp's first character so what is stored compares directly with "HH:MM" strings
    // such as "10:04".
    stamped.emplace_back(display::CurrentStamp().substr(1), std::string(l));
  }
  // Returns the stamp of the first line containing the needle. If no line matches, it returns
  // "(not shown)", which can never equal a stamp, so a missing line shows up as a readable
  // mismatch.
  std::string StampOf(std::string_view needle) const {
    for (const auto& [stamp, line] : stamped)
      if (line.find(needle) != std::string::npos) return stamp;
    return "(not shown)";
  }
};

// The local time zone for one test.
class LocalZone {
 public:
  // Remembers any existing TZ, overwrites it, and calls tzset so the C library's local-time
  // functions use the new zone at once.
  explicit LocalZone(const char* posix_zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", posix_zone, 1);
    tzset();
  }
  // Restores the earlier TZ, or removes it if there was none. The second tzset keeps the test's
  // zone from leaking into later tests.
  ~LocalZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

class CapSasl : public ::testing::Test {
 protected:
  // Members are built in declaration order (loop, resolver, layer), so both constructors receive
  // an already constructed loop.
  CapSasl() : resolver(loop), layer(loop, resolver) {
    // Posting an empty task on server activity wakes a blocked RunUntil so it re-checks its
    // condition instead of sleeping until its timeout.
    server.WakeOnActivity([this] { loop.Post([] {}); });
  }
  // Clears the wake callback, which captures this, before the members are destroyed.
  ~CapSasl() override { server.WakeOnActivity({}); }

  void Start(SaslSettings sasl, const std::function<void(SessionSettings&)>& adjust = {}) {
    SessionSettings s;
    // The entry has the form name:host:port, so the window dials the scripted server's own port.
    s.connection_entry = "Caps:127.0.0.1:" + std::to_string(server.port());
    s.nick = "tv";
    s.ident = "tv";
    s.real_name = "Torva";
    // A one-minute reconnect base keeps a dropped session from reconnecting within the ten-second
    // waits used here.
    s.reconnect_base_ms = 60000;
    s.sasl = std::move(sasl);
    // Lets a test change any setting, such as the nick or the wire charset, before the window
    // copies them.
    if (adjust) adjust(s);
    ServerWindow::Hooks hooks;
    hooks.view = &view;
    window = std::make_unique<ServerWindow>(loop, NetTransportFactory(layer), std::move(s), hooks);
    window->ConnectOrCancel();
  }
  // Waits up to 10000 for an exact whole-line match among everything the server has read so far.
  bool Received(const std::string& line) {
    return loop.RunUntil(
        [&] {
          for (const auto& l : server.ReceivedLines())
            if (l == line) return true;
          return false;
        },
        10000);
  }
  bool LoggedIn() {
    return loop.RunUntil([&] { return window->logged_in(); }, 10000);
  }

  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  torva::testing::ScriptedServer server;
  StampedLines view;
  std::unique_ptr<ServerWindow> window;
};

// A server that holds registration until CAP END, as servers with CAP do.
void CapServer(torva::testing::ScriptedServer& server, const std::string& offer, const std::string& after_plain) {
  server.Answer("CAP LS 302", ":srv CAP * LS :" + offer + "\r\n");
  server.Answer("CAP REQ :", "");  // answered below by the responder
  server.SetResponder([after_plain](const std::string& line) -> std::string {
    // The 9 characters removed are "CAP REQ :", so the ACK echoes exactly the list that was
    // requested.
    if (line.rfind("CAP REQ :", 0) == 0) return ":srv CAP tv ACK :" + line.substr(9) + "\r\n";
    if (line == "AUTHENTICATE PLAIN" || line == "AUTHENTICATE EXTERNAL") return "AUTHENTICATE +\r\n";
    // This must come after the mechanism check because it also matches those lines. Every other
    // AUTHENTICATE line gets after_plain, including the "+" that EXTERNAL sends.
    if (line.rfind("AUTHENTICATE ", 0) == 0) return after_plain;
    if (line == "CAP END") return kWelcome;
    return {};
  });
  // Clearing the answers leaves only the responder, so the LS reply is installed again just below.
  server.ClearAnswers();
  server.Answer("CAP LS 302", ":srv CAP * LS :" + offer + "\r\n");
}

TEST_F(CapSasl, PlainSucceedsWithTheExactResponseAndRegistrationGoesOn) {
  // sasl is offered with a value list, but it is requested bare, and the requested names keep the
  // offer's order.
  CapServer(server, "multi-prefix sasl=PLAIN,EXTERNAL away-notify invite-notify message-tags server-time batch",
            ":srv 900 tv tv!tv@h tv :You are now logged in as tv\r\n:srv 903 tv :SASL authentication successful\r\n");
  Start({.mechanism = "PLAIN", .account = "tv", .password = "sesame", .disconnect_on_failure = false});
  // Only what the client reads is asked for; invite-notify and batch are left.
  ASSERT_TRUE(Received("CAP REQ :multi-prefix sasl away-notify message-tags server-time"));
  ASSERT_TRUE(Received("AUTHENTICATE dHYAdHYAc2VzYW1l"));  // base64 of "tv\0tv\0sesame"
  ASSERT_TRUE(LoggedIn());
  EXPECT_TRUE(view.Contains("You are now logged in as tv"));
  EXPECT_TRUE(view.Contains("SASL authentication successful"));
  EXPECT_FALSE(view.Contains("sesame"));
  const auto lines = server.ReceivedLines();
  // At least seven lines are expected: CAP LS, NICK, USER, CAP REQ, AUTHENTICATE PLAIN, the
  // payload, and CAP END.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "CAP LS 302");
  // CAP LS goes out before NICK, which is what makes the server hold registration.
  EXPECT_EQ(lines[1], "NICK tv");
  // CAP END after the outcome, never before.
  const auto end = std::find(lines.begin(), lines.end(), "CAP END");
  const auto auth = std::find(lines.begin(), lines.end(), "AUTHENTICATE dHYAdHYAc2VzYW1l");
  EXPECT_LT(auth, end);
}

// With disconnect_on_failure false, a rejected login still completes registration. With true, the
// session ends without logging in.
TEST_F(CapSasl, OutcomesOfAFailedLogin) {
  struct Case {
    bool disconnect;
    bool logs_in;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    // The fixture and its server are reused across both cases, so the view is emptied and
    // CapServer replaces the responder each time.
    view.lines.clear();
    CapServer(server, "sasl", ":srv 904 tv :SASL authentication failed\r\n");
    Start({.mechanism = "PLAIN", .account = "tv", .password = "wrong", .disconnect_on_failure = c.disconnect});
    // The failure line combines the mechanism name with the server's own 904 text.
    ASSERT_TRUE(loop.RunUntil([&] { return view.Contains("SASL PLAIN failed: SASL authentication failed"); }, 10000));
    if (c.logs_in) {
      EXPECT_TRUE(LoggedIn());
    } else {
      // A short 300 wait that is expected to time out; afterwards the window must no longer be
      // active.
      EXPECT_FALSE(loop.RunUntil([&] { return window->logged_in(); }, 300));
      EXPECT_FALSE(window->active());
    }
    // Destroys the window, and with it the connection, before the next case's Start builds a new
    // one.
    window.reset();
  }
}

TEST_F(CapSasl, ExternalSendsOnlyThePlus) {
  CapServer(server, "sasl=EXTERNAL", ":srv 903 tv :SASL authentication successful\r\n");
  // The mechanism is given in lower case but is sent in upper case. With no account or password,
  // the client sends only "+" after the challenge.
  Start({.mechanism = "external", .account = "", .password = "", .disconnect_on_failure = false});
  ASSERT_TRUE(Received("AUTHENTICATE EXTERNAL"));
  ASSERT_TRUE(Received("AUTHENTICATE +"));
  ASSERT_TRUE(LoggedIn());
}

TEST_F(CapSasl, AServerThatNeverAnswersCapStillRegisters) {
  // This server ignores CAP LS entirely and answers only USER. The client must therefore register
  // without waiting for a CAP reply and must never begin SASL.
  server.Answer("USER ", kWelcome);
  Start({.mechanism = "PLAIN", .account = "tv", .password = "x", .disconnect_on_failure = false});
  ASSERT_TRUE(LoggedIn());
  // rfind with position 0 is a prefix test, so the check fails on any line that starts with
  // AUTHENTICATE.
  for (const auto& l : server.ReceivedLines()) EXPECT_NE(l.rfind("AUTHENTICATE", 0), 0u) << l;
}

TEST_F(CapSasl, CapabilitiesComeAndGoAndTaggedLinesReadAsUsual) {
  CapServer(server, "cap-notify message-tags", "");
  // Empty SaslSettings, so no SASL exchange takes place.
  Start({});
  ASSERT_TRUE(LoggedIn());
  server.Send(":srv CAP tv NEW :server-time echo-message chghost\r\n");
  // Of the three capabilities announced as new, only server-time and chghost are requested;
  // echo-message is left out.
  ASSERT_TRUE(Received("CAP REQ :server-time chghost"));
  server.Send(":srv CAP tv DEL :message-tags\r\n");
  // The tags, including the escaped msgid value, must be stripped before display even after
  // message-tags has been removed with DEL.
  server.Send("@time=2026-12-13T01:02:03.000Z;msgid=a\\sb :bob!b@h PRIVMSG tv :tagged hello\r\n");
  ASSERT_TRUE(loop.RunUntil([&] { return view.Contains("tagged hello"); }, 10000));
  for (const auto& l : view.lines) EXPECT_EQ(l.find("msgid"), std::string::npos) << l;
}

TEST_F(CapSasl, ServerTimeStampsPlayedBackLinesWithTheirOwnTimeInLocalTime) {
  const LocalZone zone("ICT-7");  // seven hours ahead of UTC, no summer time
  for (const bool negotiated : {true, false}) {
    SCOPED_TRACE(negotiated ? "server-time on" : "server-time not offered");
    view.lines.clear();
    view.stamped.clear();
    // Both passes use the same server time values. Only the offer changes, so only negotiation
    // decides whether the tag is used.
    CapServer(server, negotiated ? "server-time message-tags" : "message-tags", "");
    Start({});
    ASSERT_TRUE(LoggedIn());
    // before and after bracket the wait, so a line stamped "now" matches either one even if a
    // minute boundary passes during the test.
    const std::string before = display::CurrentStamp().substr(1);
    server.Send(
        "@time=2020-01-02T03:04:05.678Z :bob!b@h PRIVMSG tv :played back\r\n"
        "@msgid=x;time=2020-01-02T23:59:59Z :bob!b@h PRIVMSG tv :near midnight\r\n"
        "@time=yesterday :bob!b@h PRIVMSG tv :unreadable time\r\n"
        ":bob!b@h PRIVMSG tv :live\r\n");
    ASSERT_TRUE(loop.RunUntil([&] { return view.Contains(":live"); }, 10000)) << view.Dump();
    const std::string after = display::CurrentStamp().substr(1);
    auto now = [&](const std::string& stamp) { return stamp == before || stamp == after; };
    if (negotiated) {
      // 03:04:05.678Z plus seven hours gives 10:04; the seconds and fraction do not appear in the
      // stamp.
      EXPECT_EQ(view.StampOf("played back"), "10:04");
      EXPECT_EQ(view.StampOf("near midnight"), "06:59");  // the next morning here
    } else {
      EXPECT_TRUE(now(view.StampOf("played back"))) << view.StampOf("played back");
    }
    // An unparsable time tag falls back to the current time rather than dropping the line.
    EXPECT_TRUE(now(view.StampOf("unreadable time"))) << view.StampOf("unreadable time");
    EXPECT_TRUE(now(view.StampOf(":live"))) << view.StampOf(":live");
    // Nothing outlives the line: what is shown afterwards is stamped now.
    EXPECT_TRUE(now(display::CurrentStamp().substr(1)));
    window.reset();
  }
}

TEST_F(CapSasl, ANickIsCutToItsLengthInBytesOnTheWire) {
  server.Answer("USER ", kWelcome);
  std::string thai;  // twenty Thai letters: 60 bytes in UTF-8
  // Builds twenty single-byte CP874 characters; each becomes three bytes in UTF-8.
  for (int i = 0; i < 20; ++i) thai += static_cast<char>(0xA1 + i);
  Start({}, [&](SessionSettings& s) {
    s.nick = thai;
    s.wire_charset = WireCharset::kUtf8;
  });
  // Only 15 letters (45 UTF-8 bytes) reach the wire, so the cut falls on a whole letter, not in
  // the middle of a byte sequence.
  ASSERT_TRUE(Received("NICK " + text::Cp874ToUtf8(thai.substr(0, 15)))) << view.Dump();
}

TEST(CapParts, ServerTimes) {
  struct Case {
    const char* tag;
    std::optional<std::time_t> when;
  };
  // The fraction after the seconds is ignored at any length, and a missing Z is accepted. A space
  // instead of T, an empty fraction, trailing text, an out-of-range month or hour, a one-digit
  // field, a bare number and the empty string all yield nullopt.
  const Case cases[] = {
      {"2026-12-13T01:02:03.000Z", 1797123723},
      {"2026-12-13T01:02:03Z", 1797123723},
      {"2026-12-13T01:02:03", 1797123723},
      {"2026-12-13T01:02:03.123456Z", 1797123723},
      {"2024-02-29T00:00:00Z", 1709164800},  // a leap day
      {"1970-01-01T00:00:00Z", 0},
      {"2000-03-01T12:00:00Z", 951912000},
      {"2026-12-13 01:02:03Z", std::nullopt},
      {"2026-12-13T01:02:03.Z", std::nullopt},
      {"2026-12-13T01:02:03Zjunk", std::nullopt},
      {"2026-13-13T01:02:03Z", std::nullopt},
      {"2026-12-13T24:02:03Z", std::nullopt},
      {"2026-12-13T1:02:03Z", std::nullopt},
      {"1797123723", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseServerTime(c.tag), c.when) << c.tag;
}

TEST(CapParts, PlainResponsesAreCutAt400) {
  EXPECT_EQ(CapNegotiation::PlainResponse("a", "b"), (std::vector<std::string>{"AUTHENTICATE YQBhAGI="}));
  // 297 bytes encode to exactly 396 characters; 300 to 400, which needs a "+" after it.
  const auto exact = CapNegotiation::PlainResponse("u", std::string(296, 'p'));
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].size(), 13u + 400u);
  EXPECT_EQ(exact[1], "AUTHENTICATE +");
  // 404 bytes encode to 540 characters, which split into a full 400-character line and a second
  // line holding the remaining 140.
  const auto longer = CapNegotiation::PlainResponse("u", std::string(400, 'p'));
  ASSERT_EQ(longer.size(), 2u);
  EXPECT_EQ(longer[0].size(), 13u + 400u);
  EXPECT_NE(longer[1], "AUTHENTICATE +");
}

TEST(CapParts, TagsAndParameters) {
  EXPECT_EQ(TagValue("a=1;time=2026-12-13T01:02:03Z", "time"), "2026-12-13T01:02:03Z");
  EXPECT_EQ(TagValue("k=x\\:y\\sz\\\\w\\", "k"), "x;y z\\w");
  // A tag present without "=" gives an empty string, while an absent tag gives nullopt.
  EXPECT_EQ(TagValue("flag;other=1", "flag"), "");
  EXPECT_EQ(TagValue("other=1", "flag"), std::nullopt);
  EXPECT_EQ(MessageParameters("tv LS * :a b c"), (std::vector<std::string>{"tv", "LS", "*", "a b c"}));
  // Runs of spaces, including leading ones, produce no empty parameters.
  EXPECT_EQ(MessageParameters("  tv   ACK"), (std::vector<std::string>{"tv", "ACK"}));

  std::string line = "@a=b;c :nick!u@h PRIVMSG #c :hi";
  ServerMessage msg;
  // The tag section is cut out of the line in place, so afterwards the line starts at its ":"
  // prefix.
  ParsePrefixAndCommand(line, msg);
  EXPECT_EQ(line, ":nick!u@h PRIVMSG #c :hi");
  EXPECT_EQ(msg.tags, "a=b;c");
  EXPECT_EQ(msg.nick, "nick");
  EXPECT_EQ(msg.command, "PRIVMSG");
  EXPECT_EQ(msg.rest, "#c :hi");
}

}  // namespace
