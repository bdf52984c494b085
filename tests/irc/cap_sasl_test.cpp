// Capability negotiation and SASL against a scripted server: what is asked for, the
// exact AUTHENTICATE lines, each outcome, servers that never answer CAP, capabilities
// that come and go, and tagged lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "irc/cap_negotiation.h"
#include "irc/net_transport.h"
#include "irc/recorded_lines.h"
#include "irc/server_message.h"
#include "irc/server_window.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/scripted_server.h"

using namespace torva;
using namespace torva::irc;

namespace {

constexpr const char* kWelcome = ":srv 001 tv :Welcome\r\n:srv 376 tv :End of MOTD\r\n";

class CapSasl : public ::testing::Test {
 protected:
  CapSasl() : resolver(loop), layer(loop, resolver) {
    server.WakeOnActivity([this] { loop.Post([] {}); });
  }
  ~CapSasl() override { server.WakeOnActivity({}); }

  void Start(SaslSettings sasl) {
    SessionSettings s;
    s.connection_entry = "Caps:127.0.0.1:" + std::to_string(server.port());
    s.nick = "tv";
    s.ident = "tv";
    s.real_name = "Torva";
    s.reconnect_base_ms = 60000;
    s.sasl = std::move(sasl);
    ServerWindow::Hooks hooks;
    hooks.view = &view;
    window = std::make_unique<ServerWindow>(loop, NetTransportFactory(layer), std::move(s), hooks);
    window->ConnectOrCancel();
  }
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
  torva::testing::RecordedLines view;
  std::unique_ptr<ServerWindow> window;
};

// A server that holds registration until CAP END, as servers with CAP do.
void CapServer(torva::testing::ScriptedServer& server, const std::string& offer, const std::string& after_plain) {
  server.Answer("CAP LS 302", ":srv CAP * LS :" + offer + "\r\n");
  server.Answer("CAP REQ :", "");  // answered below by the responder
  server.SetResponder([after_plain](const std::string& line) -> std::string {
    if (line.rfind("CAP REQ :", 0) == 0) return ":srv CAP tv ACK :" + line.substr(9) + "\r\n";
    if (line == "AUTHENTICATE PLAIN" || line == "AUTHENTICATE EXTERNAL") return "AUTHENTICATE +\r\n";
    if (line.rfind("AUTHENTICATE ", 0) == 0) return after_plain;
    if (line == "CAP END") return kWelcome;
    return {};
  });
  server.ClearAnswers();
  server.Answer("CAP LS 302", ":srv CAP * LS :" + offer + "\r\n");
}

TEST_F(CapSasl, PlainSucceedsWithTheExactResponseAndRegistrationGoesOn) {
  CapServer(server, "multi-prefix sasl=PLAIN,EXTERNAL away-notify message-tags server-time",
            ":srv 900 tv tv!tv@h tv :You are now logged in as tv\r\n:srv 903 tv :SASL authentication successful\r\n");
  Start({.mechanism = "PLAIN", .account = "tv", .password = "sesame", .disconnect_on_failure = false});
  // Only what the client reads is asked for; away-notify is left.
  ASSERT_TRUE(Received("CAP REQ :multi-prefix sasl message-tags server-time"));
  ASSERT_TRUE(Received("AUTHENTICATE dHYAdHYAc2VzYW1l"));  // base64 of "tv\0tv\0sesame"
  ASSERT_TRUE(LoggedIn());
  EXPECT_TRUE(view.Contains("You are now logged in as tv"));
  EXPECT_TRUE(view.Contains("SASL authentication successful"));
  EXPECT_FALSE(view.Contains("sesame"));
  const auto lines = server.ReceivedLines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "CAP LS 302");
  EXPECT_EQ(lines[1], "NICK tv");
  // CAP END after the outcome, never before.
  const auto end = std::find(lines.begin(), lines.end(), "CAP END");
  const auto auth = std::find(lines.begin(), lines.end(), "AUTHENTICATE dHYAdHYAc2VzYW1l");
  EXPECT_LT(auth, end);
}

TEST_F(CapSasl, OutcomesOfAFailedLogin) {
  struct Case {
    bool disconnect;
    bool logs_in;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    view.lines.clear();
    CapServer(server, "sasl", ":srv 904 tv :SASL authentication failed\r\n");
    Start({.mechanism = "PLAIN", .account = "tv", .password = "wrong", .disconnect_on_failure = c.disconnect});
    ASSERT_TRUE(loop.RunUntil([&] { return view.Contains("SASL PLAIN failed: SASL authentication failed"); }, 10000));
    if (c.logs_in) {
      EXPECT_TRUE(LoggedIn());
    } else {
      EXPECT_FALSE(loop.RunUntil([&] { return window->logged_in(); }, 300));
      EXPECT_FALSE(window->active());
    }
    window.reset();
  }
}

TEST_F(CapSasl, ExternalSendsOnlyThePlus) {
  CapServer(server, "sasl=EXTERNAL", ":srv 903 tv :SASL authentication successful\r\n");
  Start({.mechanism = "external", .account = "", .password = "", .disconnect_on_failure = false});
  ASSERT_TRUE(Received("AUTHENTICATE EXTERNAL"));
  ASSERT_TRUE(Received("AUTHENTICATE +"));
  ASSERT_TRUE(LoggedIn());
}

TEST_F(CapSasl, AServerThatNeverAnswersCapStillRegisters) {
  server.Answer("USER ", kWelcome);
  Start({.mechanism = "PLAIN", .account = "tv", .password = "x", .disconnect_on_failure = false});
  ASSERT_TRUE(LoggedIn());
  for (const auto& l : server.ReceivedLines()) EXPECT_NE(l.rfind("AUTHENTICATE", 0), 0u) << l;
}

TEST_F(CapSasl, CapabilitiesComeAndGoAndTaggedLinesReadAsUsual) {
  CapServer(server, "cap-notify message-tags", "");
  Start({});
  ASSERT_TRUE(LoggedIn());
  server.Send(":srv CAP tv NEW :server-time away-notify\r\n");
  ASSERT_TRUE(Received("CAP REQ :server-time"));
  server.Send(":srv CAP tv DEL :message-tags\r\n");
  server.Send("@time=2026-12-13T01:02:03.000Z;msgid=a\\sb :bob!b@h PRIVMSG tv :tagged hello\r\n");
  ASSERT_TRUE(loop.RunUntil([&] { return view.Contains("tagged hello"); }, 10000));
  for (const auto& l : view.lines) EXPECT_EQ(l.find("msgid"), std::string::npos) << l;
}

TEST(CapParts, PlainResponsesAreCutAt400) {
  EXPECT_EQ(CapNegotiation::PlainResponse("a", "b"), (std::vector<std::string>{"AUTHENTICATE YQBhAGI="}));
  // 297 bytes encode to exactly 396 characters; 300 to 400, which needs a "+" after it.
  const auto exact = CapNegotiation::PlainResponse("u", std::string(296, 'p'));
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].size(), 13u + 400u);
  EXPECT_EQ(exact[1], "AUTHENTICATE +");
  const auto longer = CapNegotiation::PlainResponse("u", std::string(400, 'p'));
  ASSERT_EQ(longer.size(), 2u);
  EXPECT_EQ(longer[0].size(), 13u + 400u);
  EXPECT_NE(longer[1], "AUTHENTICATE +");
}

TEST(CapParts, TagsAndParameters) {
  EXPECT_EQ(TagValue("a=1;time=2026-12-13T01:02:03Z", "time"), "2026-12-13T01:02:03Z");
  EXPECT_EQ(TagValue("k=x\\:y\\sz\\\\w\\", "k"), "x;y z\\w");
  EXPECT_EQ(TagValue("flag;other=1", "flag"), "");
  EXPECT_EQ(TagValue("other=1", "flag"), std::nullopt);
  EXPECT_EQ(MessageParameters("tv LS * :a b c"), (std::vector<std::string>{"tv", "LS", "*", "a b c"}));
  EXPECT_EQ(MessageParameters("  tv   ACK"), (std::vector<std::string>{"tv", "ACK"}));

  std::string line = "@a=b;c :nick!u@h PRIVMSG #c :hi";
  ServerMessage msg;
  ParsePrefixAndCommand(line, msg);
  EXPECT_EQ(line, ":nick!u@h PRIVMSG #c :hi");
  EXPECT_EQ(msg.tags, "a=b;c");
  EXPECT_EQ(msg.nick, "nick");
  EXPECT_EQ(msg.command, "PRIVMSG");
  EXPECT_EQ(msg.rest, "#c :hi");
}

}  // namespace
