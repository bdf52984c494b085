// What no real server sends, over real sockets: a scripted peer plays awkward byte streams
// to a session and the lines that come out are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "irc/net_transport.h"
#include "irc/server_window.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/scripted_server.h"

using namespace torva;

namespace {

struct Lines : irc::ServerWindowView {
  std::vector<std::string> lines;
  void AddLine(std::string_view l) override {
    if (!l.empty() && l[0] == 16) lines.emplace_back(l.substr(1));  // the lines shown as received
  }
};

class SessionStream : public ::testing::Test {
 protected:
  SessionStream() : resolver(loop), layer(loop, resolver) {
    irc::SessionSettings s;
    s.connection_entry = "Test:127.0.0.1:" + std::to_string(peer.port());
    s.nick = "me";
    irc::ServerWindow::Hooks hooks;
    hooks.view = &view;
    window = std::make_unique<irc::ServerWindow>(loop, irc::NetTransportFactory(layer), s, hooks);
    window->ConnectOrCancel();
    EXPECT_TRUE(WaitForPeer("USER "));
  }
  // The peer runs on its own thread and cannot wake this loop: look in short slices.
  bool WaitForPeer(const std::string& needle) {
    for (int slice = 0; slice < 250; ++slice)
      if (loop.RunUntil([&] { return peer.received().find(needle) != std::string::npos; }, 20)) return true;
    return false;
  }
  bool WaitLines(std::size_t n) {
    return loop.RunUntil([&] { return view.lines.size() >= n; }, 5000);
  }

  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  torva::testing::ScriptedServer peer;
  Lines view;
  std::unique_ptr<irc::ServerWindow> window;
};

TEST_F(SessionStream, SplitLinesLineEndsAndNulBytes) {
  peer.Send(":s NOTICE me :one");
  ASSERT_FALSE(loop.RunUntil([&] { return !view.lines.empty(); }, 200));  // no line feed yet
  peer.Send(" two\r\n:s NOTICE me :lf only\n");
  constexpr char kWithNul[] = ":s NOTICE me :cut\0 here\r\nPING :after-nul\r\n";
  peer.Send(std::string(kWithNul, sizeof kWithNul - 1));
  ASSERT_TRUE(WaitLines(3));
  EXPECT_EQ(view.lines[0], ":s NOTICE me :one two");
  EXPECT_EQ(view.lines[1], ":s NOTICE me :lf only");
  EXPECT_EQ(view.lines[2], ":s NOTICE me :cut");
  // The line after the NUL byte still arrived, and was answered.
  ASSERT_TRUE(WaitForPeer("PONG :after-nul\r\n"));
}

TEST_F(SessionStream, OverLongLinesAndABurstWithoutLineFeeds) {
  peer.Send(":s NOTICE me :" + std::string(3000, 'x') + "\r\n");
  peer.Send(std::string(100 * 1024, 'y'));  // 100 KB with no line feed at all
  peer.Send("\r\n:s NOTICE me :still here\r\n");
  ASSERT_TRUE(WaitLines(3));
  EXPECT_EQ(view.lines[0].size(), 1023u);
  EXPECT_EQ(view.lines[1], std::string(1023, 'y'));
  EXPECT_EQ(view.lines[2], ":s NOTICE me :still here");
  EXPECT_TRUE(window->active());
}

}  // namespace
