// The finger client against a scripted finger peer on loopback, and its name lookups
// against the fake resolver.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "irc/event_ids.h"
#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "services/finger_client.h"
#include "support/net_peer.h"
#include "support/temp_dir.h"

using namespace torva;
using namespace torva::testing;

namespace {

// The lines of a request, "<category>|<text>", "-" for a separator.
class RecordedOutput final : public services::LookupOutput {
 public:
  // The category is written as its number, so category 16 with "Login: bob" becomes "16|Login:
  // bob". Tests compare whole vectors, so the order of Line and Separator calls is checked too.
  void Line(display::Category category, std::string_view text) override {
    lines.push_back(std::to_string(static_cast<int>(category)) + "|" + std::string(text));
  }
  void Separator() override { lines.push_back("-"); }
  std::vector<std::string> lines;
};

constexpr net::Ipv4 kLoopback = 0x7f000001;

class FingerClientTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: the resolver and socket layer need the loop first, and
  // port is declared before listener so its zero is set before PlainListen uses it.
  net::PollLoop loop;
  net::FakeResolver resolver{loop};
  // Timeouts count in ticks of this length, which keeps the silent-peer test short.
  net::SocketLayer layer{loop, resolver, /*tick_ms=*/10};
  std::uint16_t port = 0;
  PlainFd listener = PlainListen(4, port);
  std::unique_ptr<services::FingerClient> client;
  services::FingerHistory history;
  RecordedOutput out;

  void SetUp() override {
    // The finger service of this machine is the scripted peer's port.
    resolver.AddService("finger", port);
    // Sends both "finger.test" and the mixed-case "Finger.Test" to the scripted peer on loopback.
    resolver.AddHost("finger.test", kLoopback);
    client = std::make_unique<services::FingerClient>(layer);
    // Only with a history set can the tests check what a finger adds to it.
    client->SetHistory(&history);
  }

  // Tries a non-blocking accept on every loop pass until a peer arrives; after 5 seconds the
  // expectation fails and an invalid fd comes back.
  PlainFd Accept() {
    PlainFd peer;
    EXPECT_TRUE(loop.RunUntil(
        [&] {
          peer = PlainAccept(listener.get());
          return peer.get() >= 0;
        },
        5000));
    return peer;
  }
  // Gathers bytes until a line end; on a timeout it returns whatever arrived, without failing.
  std::string ReadQuery(int fd) {
    std::string got;
    loop.RunUntil(
        [&] {
          PlainRead(fd, got);
          return got.ends_with("\n");
        },
        5000);
    return got;
  }
  bool WaitIdle() {
    return loop.RunUntil([&] { return !client->busy(); }, 5000);
  }
};

TEST_F(FingerClientTest, FingersAUserAndShowsTheReplyLineByLine) {
  // The leading "~" is dropped from the query, but the host keeps its case in the output; the
  // history entry is lowercased.
  client->Finger(out, "~Bob@Finger.Test");
  EXPECT_TRUE(client->busy());
  PlainFd peer = Accept();
  EXPECT_EQ(ReadQuery(peer.get()), "Bob \r\n");
  // Covers a CRLF line, an LF line, an empty line and a trailing fragment with no line end, which
  // the expected lines do not contain.
  PlainWrite(peer.get(), "Login: bob\r\nName: Bob\n\nno line end");
  // Closing the peer ends the reply and leads to "Process Complete".
  peer.Reset();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(client->state_text(), "Idle");
  const std::vector<std::string> expected = {
      "16|Connecting to Finger.Test",
      "-",
      "16|Finger client connected to Finger.Test  (127.0.0.1)",
      "16|Login: bob",
      "16|Name: Bob",
      "16|",
      "16|Process Complete",
      "-",
  };
  EXPECT_EQ(out.lines, expected);
  EXPECT_EQ(history.entries(), std::vector<std::string>{"bob@finger.test"});
}

TEST_F(FingerClientTest, AddressesWithoutUserAndHostAreRefused) {
  struct Case {
    const char* address;
    const char* first;
  };
  // An empty address, and "~" alone once the tilde is removed, lack a user; "bob" lacks a host.
  // Each gives two error lines (category 15) and a separator, and the client never becomes busy.
  const Case cases[] = {
      {"", "Please supply a person to finger"},
      {"~", "Please supply a person to finger"},
      {"bob", "No Local Host names allowed"},
  };
  for (const Case& c : cases) {
    out.lines.clear();
    client->Finger(out, c.address);
    EXPECT_FALSE(client->busy());
    const std::vector<std::string> expected = {std::string("15|") + c.first, "15|Format is user@host", "-"};
    EXPECT_EQ(out.lines, expected) << c.address;
  }
}

TEST_F(FingerClientTest, ASecondRequestWhileBusyIsRefused) {
  // The first request is still waiting to connect, so both a second finger and a DNS lookup on the
  // same client are refused, while the first query still reaches the peer.
  client->Finger(out, "bob@127.0.0.1");
  RecordedOutput second;
  client->Finger(second, "eve@127.0.0.1");
  client->DnsLookup(nullptr, second, "finger.test");
  const std::vector<std::string> busy = {"15|Busy... wait for process to finish.", "-",
                                         "15|Busy... wait for process to finish.", "-"};
  EXPECT_EQ(second.lines, busy);
  PlainFd peer = Accept();
  EXPECT_EQ(ReadQuery(peer.get()), "bob \r\n");
}

TEST_F(FingerClientTest, ARefusedConnectionIsReportedAndLeavesTheClientUsable) {
  resolver.AddService("finger", RefusingPort());
  services::FingerClient refused(layer);
  refused.Finger(out, "bob@127.0.0.1");
  ASSERT_TRUE(loop.RunUntil([&] { return !refused.busy(); }, 5000));
  // The line before the failure is not checked here; only the connecting line, the error category
  // and the code in its text are.
  ASSERT_EQ(out.lines.size(), 4u);
  EXPECT_EQ(out.lines[0], "16|Connecting to 127.0.0.1");
  EXPECT_EQ(out.lines[2].substr(0, 3), "15|");
  EXPECT_NE(out.lines[2].find("10061"), std::string::npos) << out.lines[2];
  EXPECT_EQ(refused.state_text(), "Idle");
  // A failed finger adds nothing to the history.
  EXPECT_TRUE(history.entries().empty());
}

TEST_F(FingerClientTest, HostileRepliesAreBoundedAndShownAsData) {
  client->Finger(out, "bob@127.0.0.1");
  PlainFd peer = Accept();
  ReadQuery(peer.get());
  // Control bytes are shown, not obeyed; a line longer than a display line comes in pieces.
  PlainWrite(peer.get(),
             "a\x03"
             "4red\x07\r\n" +
                 std::string(1200, 'x') + "\n");
  // The first three lines are the connecting line, the separator and the connected line; the reply
  // starts at index 3.
  ASSERT_TRUE(loop.RunUntil([&] { return out.lines.size() >= 7; }, 5000));
  // Bytes 0x03 and 0x07 appear in caret form as "^C" and "^G".
  EXPECT_EQ(out.lines[3], "16|a^C4red^G");
  // 1200 bytes split into pieces of 511, 511 and 1200 - 1022 = 178.
  EXPECT_EQ(out.lines[4], "16|" + std::string(511, 'x'));
  EXPECT_EQ(out.lines[5], "16|" + std::string(511, 'x'));
  EXPECT_EQ(out.lines[6], "16|" + std::string(1200 - 1022, 'x'));

  // A reply that never ends is cut off and the connection closed.
  const std::string block(64 * 1024, 'y');
  // Keeps writing 64 KiB blocks on every loop pass until the client gives up and is no longer
  // busy.
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        PlainWrite(peer.get(), block);
        return !client->busy();
      },
      10000));
  // What the system buffers on the way does not count; what is shown does.
  EXPECT_LE(out.lines.size(), services::FingerClient::kMaxReplyBytes / services::FingerClient::kMaxLineBytes + 10);
  // The last line is not checked; the one before it must be the cut-off message.
  EXPECT_EQ(out.lines[out.lines.size() - 2], "15|Finger reply too long; connection closed");
}

TEST_F(FingerClientTest, ASilentPeerTimesOut) {
  client->Finger(out, "bob@127.0.0.1");
  PlainFd peer = Accept();
  ReadQuery(peer.get());
  // 30 ticks of 10 ms.
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(out.lines.back(), "15|Connection timed out");
}

TEST(FingerHistoryTest, NewestFirstWithoutDuplicatesAtMost25) {
  TempDir dir;
  const auto file = dir.path() / "vizerazo.ini";
  services::FingerHistory h;
  // Adds user1 through user26. Hosts are lowercased and only 25 entries are kept, newest first.
  for (int i = 1; i <= 26; ++i) h.Add("user" + std::to_string(i) + "@Host");
  ASSERT_EQ(h.entries().size(), 25u);
  EXPECT_EQ(h.entries().front(), "user26@host");
  EXPECT_EQ(h.entries().back(), "user2@host");  // the first one went
  // A repeat that differs only in case moves the existing entry to the front without growing the
  // list.
  h.Add("USER10@host");
  EXPECT_EQ(h.entries().front(), "user10@host");
  EXPECT_EQ(h.entries().size(), 25u);

  // Saving replaces the whole [Finger] section, dropping the stale fngr7, and leaves other
  // sections alone.
  dir.Write("vizerazo.ini", "[Finger]\r\nfngr7=stale\r\n[Other]\r\nkey=1\r\n");
  ASSERT_TRUE(h.Save(file));
  const std::string bytes = dir.Read("vizerazo.ini");
  EXPECT_EQ(bytes.find("stale"), std::string::npos);
  EXPECT_NE(bytes.find("fngr1=user10@host\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("fngrCount=25\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("key=1"), std::string::npos);
  EXPECT_EQ(services::FingerHistory::Load(file).entries(), h.entries());

  // A count that is not a number makes Load return an empty history, even though fngr1 is present.
  dir.Write("vizerazo.ini", "[Finger]\r\nfngrCount=x\r\nfngr1=a@b\r\n");
  EXPECT_TRUE(services::FingerHistory::Load(file).entries().empty());
}

// ---- name lookups --------------------------------------------------------------------

class RecordingEvents final : public irc::EventSink {
 public:
  // Records "id nick address name=value ...". The returned keep_going decides whether the lookup
  // result is still shown.
  bool RaiseEvent(irc::ServerWindow&, int id, const irc::EventArgs& a) override {
    std::string seen = std::to_string(id) + " " + std::string(a.nick) + " " + std::string(a.address);
    for (const auto& p : a.params) seen += " " + std::string(p.name) + "=" + std::string(p.value);
    raised.push_back(seen);
    return keep_going;
  }
  std::vector<std::string> raised;
  bool keep_going = true;
};

class DnsLookupTest : public FingerClientTest {
 protected:
  void SetUp() override {
    FingerClientTest::SetUp();
    resolver.AddHost("host.example", 0x0a010203);
  }
  // Clears the earlier output so each call returns only this lookup's lines.
  std::vector<std::string> Lookup(irc::ServerWindow* server, std::string_view text) {
    out.lines.clear();
    client->DnsLookup(server, out, text);
    EXPECT_TRUE(WaitIdle());
    return out.lines;
  }
};

TEST_F(DnsLookupTest, ForwardAndReverse) {
  const std::vector<std::string> found = {"16|Looking up host.example...", "16|Name: host.example",
                                          "16|Address: 10.1.2.3", "16|Process Complete", "-"};
  EXPECT_EQ(Lookup(nullptr, "host.example"), found);
  // From a "user@host" text only the host part is looked up, giving identical lines.
  EXPECT_EQ(Lookup(nullptr, "bob@host.example"), found);
  std::vector<std::string> reverse = found;
  reverse[0] = "16|Looking up 10.1.2.3...";
  // A dotted address does a reverse lookup; only the first line differs, naming the address.
  EXPECT_EQ(Lookup(nullptr, "10.1.2.3"), reverse);
  EXPECT_EQ(client->state_text(), "Idle");
}

TEST_F(DnsLookupTest, FailuresShowTheSocketLayersMessageOnly) {
  for (const char* text : {"nowhere.example", "10.9.9.9", "0.0.0.0"}) {
    const auto lines = Lookup(nullptr, text);
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0], std::string("16|Looking up ") + text + "...");
    EXPECT_EQ(lines[1].substr(0, 3), "15|") << text;
    EXPECT_GT(lines[1].size(), 3u) << text;
    EXPECT_EQ(lines[2], "-");
  }
}

TEST_F(DnsLookupTest, ACommandsLookupRaisesOnDnsWhoseHandlerMayHideTheResult) {
  irc::SessionSettings settings;
  // An unconnected server window with default settings, used only as the event target.
  irc::ServerWindow server(loop, {}, settings, {});
  RecordingEvents events;
  server.SetEventSink(&events);
  Lookup(&server, "host.example");
  ASSERT_EQ(events.raised.size(), 1u);
  // The nick is "*" and the address is "*@" plus the host, with the name and address passed as
  // ipname and ipaddress.
  EXPECT_EQ(events.raised[0], std::to_string(irc::kOnDns) + " * *@host.example ipname=host.example ipaddress=10.1.2.3");

  // A handler returning false hides the Name and Address lines, but "Process Complete" and the
  // separator remain.
  events.keep_going = false;
  const std::vector<std::string> hidden = {"16|Looking up host.example...", "16|Process Complete", "-"};
  EXPECT_EQ(Lookup(&server, "host.example"), hidden);
  // A lookup without a server window raises nothing.
  Lookup(nullptr, "host.example");
  EXPECT_EQ(events.raised.size(), 2u);
}

}  // namespace
