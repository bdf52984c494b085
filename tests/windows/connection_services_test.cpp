// The program's ident server and the finger and lookup commands as a connection reaches
// them: /SET IDENTD, $IDENTD, /FINGER and /DNS, against loopback peers and the fake
// resolver.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "services/ident_server.h"
#include "support/net_peer.h"
#include "support/temp_dir.h"
#include "text/cp874.h"
#include "windows/connection.h"
#include "windows/window_fixture.h"

namespace torva::windows {
namespace {

using namespace torva::text::literals;
using testing::Line;
using testing::RecordingServerView;
using testing::RecordingView;

// Every window the connection creates shares `other`. These tests read only the server window.
struct Views final : ConnectionViews {
  RecordingServerView server;
  RecordingView other;
  irc::ServerWindowView* ServerTextView() override { return &server; }
  MessageWindowView* CreateWindowView(WindowKind, std::string_view) override { return &other; }
};

class ConnectionServicesTest : public ::testing::Test {
 protected:
  ConnectionServicesTest() {
    resolver.AddService("finger", finger_port);
    resolver.AddHost("host.example", 0x0a010203);
    services::IdentSettings settings;
    settings.port = "0";
    ident = std::make_unique<services::IdentServer>(layer, settings, "127.0.0.1");
    list = std::make_unique<ConnectionList>(ProgramServices{.loop = loop,
                                                            .transports = [] { return nullptr; },
                                                            .data_dir = platform::DataDir(home.path()),
                                                            .sockets = &layer,
                                                            .ident_server = ident.get()});
    irc::SessionSettings s;
    s.nick = "me";
    connection = &list->Open(std::move(s), views);
  }
  std::vector<std::string> Type(std::string_view line) {
    views.server.lines.clear();
    connection->TypeServerInput(line);
    return views.server.lines;
  }

  torva::testing::TempDir home;
  net::PollLoop loop;
  net::FakeResolver resolver{loop};
  // The socket layer runs on a 10 ms tick.
  net::SocketLayer layer{loop, resolver, /*tick_ms=*/10};
  std::uint16_t finger_port = 0;
  // Declared after finger_port so that PlainListen can fill it in, and before the constructor body
  // reads it.
  torva::testing::PlainFd finger_peer = torva::testing::PlainListen(2, finger_port);
  std::unique_ptr<services::IdentServer> ident;
  Views views;
  std::unique_ptr<ConnectionList> list;
  Connection* connection = nullptr;
};

// "on bob" starts listening and names the user, and $identd then gives "bob". "off" leaves the
// server neither active nor listening.
TEST_F(ConnectionServicesTest, SetIdentdSwitchesTheProgramsServerAndNamesItsUser) {
  EXPECT_EQ(Type("/set identd on bob"), std::vector<std::string>{Line(1, "IDENTD ตั้ง : ON"_cp874)});
  EXPECT_TRUE(ident->listening());
  EXPECT_EQ(ident->user_id(), "bob");
  std::string value;
  EXPECT_EQ(connection->script().identifiers().Lookup(connection->server(), nullptr, "identd", value),
            script::IdentifierResult::kValue);
  EXPECT_EQ(value, "bob");
  Type("/set identd off");
  EXPECT_FALSE(ident->active());
  EXPECT_FALSE(ident->listening());

  // A port in use: refused with the reason, never confirmed.
  std::uint16_t taken = 0;
  // A plain listener holds the port, so the busy server's start fails. It shows two lines: the
  // reason, then "-".
  torva::testing::PlainFd blocker = torva::testing::PlainListen(1, taken);
  services::IdentSettings settings;
  settings.port = std::to_string(taken);
  services::IdentServer busy(layer, settings, "127.0.0.1");
  list->services().ident_server = &busy;
  const auto shown = Type("/set identd on");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].starts_with(Line(15, "Unable to start Ident Server "))) << shown[0];
  EXPECT_EQ(shown[1], "-");
  // Restores the original server, so the services keep no pointer to `busy` once it is destroyed
  // at the end of the test.
  list->services().ident_server = ident.get();
}

// The finger client connects to the listener on the fake "finger" service. The loop polls until
// the program's connection is accepted; the test writes one plan line and closes, which completes
// the run.
TEST_F(ConnectionServicesTest, FingerAndDnsCommandsShowTheirLinesInTheServerWindow) {
  Type("/finger bob@127.0.0.1");
  torva::testing::PlainFd peer;
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        peer = torva::testing::PlainAccept(finger_peer.get());
        return peer.get() >= 0;
      },
      5000));
  torva::testing::PlainWrite(peer.get(), "Plan: none\r\n");
  peer.Reset();
  // RunningAddressTools reaching 0 shows the finger run has finished and printed all its lines.
  ASSERT_TRUE(loop.RunUntil([&] { return connection->RunningAddressTools() == 0; }, 5000));
  EXPECT_EQ(views.server.lines, (std::vector<std::string>{Line(16, "Connecting to 127.0.0.1"), "-",
                                                          Line(16, "Finger client connected to   (127.0.0.1)"),
                                                          Line(16, "Plan: none"), Line(16, "Process Complete"), "-"}));

  // Two lookups at once: a command is never refused as busy.
  views.server.lines.clear();
  // Both lookups start at once, as the count of 2 shows. The forward and the reverse lookup each
  // print the host's name.
  connection->TypeServerInput("/dns host.example");
  connection->TypeServerInput("/dns 10.1.2.3");
  EXPECT_EQ(connection->RunningAddressTools(), 2u);
  ASSERT_TRUE(loop.RunUntil([&] { return connection->RunningAddressTools() == 0; }, 5000));
  EXPECT_EQ(std::count(views.server.lines.begin(), views.server.lines.end(), Line(16, "Name: host.example")), 2);
}

// A bare name is taken as a nick. The command is queued as a whois under the lowercased nick, and
// its follow-up script carries the real command.
TEST_F(ConnectionServicesTest, ANickIsLookedUpFirst) {
  Type("/finger Bob");
  const irc::PendingLookup* finger = connection->server().lookups().FindWhois("bob");
  ASSERT_NE(finger, nullptr);
  EXPECT_EQ(finger->script, "/finger $ident $+ @ $+ $address");
  // Removing the finger entry lets /dns queue its own entry for the same nick.
  connection->server().lookups().RemoveWhois("bob");
  Type("/dns Bob");
  const irc::PendingLookup* dns = connection->server().lookups().FindWhois("bob");
  ASSERT_NE(dns, nullptr);
  EXPECT_EQ(dns->script, "/DNS $address");
  // With no argument, nothing is queued and the error is shown in colour 15.
  EXPECT_EQ(Type("/finger"),
            (std::vector<std::string>{Line(15, "Unable to process address lookup-No Nickname supplied"), "-"}));
}

}  // namespace
}  // namespace torva::windows
