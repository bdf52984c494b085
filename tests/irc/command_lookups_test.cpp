// The processor with the connection's other parts: lookups left in the server window's
// list and completed by the dispatcher, and what the server announced.
#include <gtest/gtest.h>

#include "irc/command_processor.h"
#include "irc/dispatch.h"
#include "irc/fake_transport.h"
#include "support/manual_loop.h"

using namespace torva;
using namespace torva::irc;

namespace {

// Each test starts from a registered session. The fake connection is accepted, 001 and 376 are
// delivered, and the registration lines are taken so that TakeSentLines shows only what the test
// itself sends.
class CommandSession : public ::testing::Test {
 protected:
  CommandSession() {
    SessionSettings s;
    s.connection_entry = "TestNet:irc.test:6667";
    s.nick = "me";
    window = std::make_unique<ServerWindow>(
        loop, [&] { return std::make_unique<torva::testing::FakeTransport>(net); }, s,
        ServerWindowHooks{.dispatcher = &dispatcher});
    processor = std::make_unique<CommandProcessor>(*window);
    processor->SetDispatcher(&dispatcher);
    processor->Install();
    window->ConnectOrCancel();
    net.AcceptConnect();
    net.Deliver(":irc.test 001 me :Welcome\r\n:irc.test 376 me :End\r\n");
    net.TakeSentLines();
  }

  torva::testing::ManualLoop loop;
  torva::testing::FakeNet net;
  ServerDispatcher dispatcher;
  std::unique_ptr<ServerWindow> window;
  std::unique_ptr<CommandProcessor> processor;
};

TEST_F(CommandSession, WhoUserhostAndBareNickListsAreRegistered) {
  // The text after ">" is saved as a script to run for the WHO reply, keyed by the channel in
  // lower case.
  window->ExecuteLine("/who #Chan > /msg me $nick");
  window->ExecuteLine("/userhost Bob");
  window->ExecuteLine("/userhost Bob Ann Cy");
  // A bare nick cannot be added to the auto-op list directly. The client sends WHOIS instead and
  // stores a script that rebuilds the command from the reply's nick, ident and address.
  window->ExecuteLine("/autoop Carol 2");
  EXPECT_EQ(net.TakeSentLines(),
            (std::vector<std::string>{"WHO #Chan", "USERHOST Bob", "USERHOST Bob Ann Cy", "WHOIS Carol"}));

  auto& lookups = window->lookups();
  ASSERT_NE(lookups.OldestWho(), nullptr);
  EXPECT_EQ(lookups.OldestWho()->key, "#chan");
  EXPECT_EQ(lookups.OldestWho()->script, "/msg me $nick");
  ASSERT_NE(lookups.FindUserhost("bob"), nullptr);
  EXPECT_EQ(lookups.FindUserhost("bob")->script, "");
  // The USERHOST request naming three nicks is filed under "*" rather than under any one of the
  // nicks.
  EXPECT_NE(lookups.FindUserhost("*"), nullptr);
  ASSERT_NE(lookups.FindWhois("carol"), nullptr);
  EXPECT_EQ(lookups.FindWhois("carol")->script, "/autoop $nick!$ident@$address 2");
  EXPECT_TRUE(window->settings().options.auto_op_list.empty());
}

TEST_F(CommandSession, BareNickIsStoredAsAMaskWhenTheWhoisReplyArrives) {
  window->ExecuteLine("/ignore Bob 3");
  EXPECT_EQ(net.TakeSentLines(), (std::vector<std::string>{"WHOIS Bob"}));
  EXPECT_TRUE(window->settings().options.ignore_list.empty());
  // 311 supplies the host, and 318 ends the WHOIS. Only then does the stored script run, adding a
  // mask for that host, after which no lookup remains pending.
  net.Deliver(":irc.test 311 me Bob bobby dial7.example.net * :Bob B\r\n:irc.test 318 me Bob :End of WHOIS\r\n");
  EXPECT_EQ(window->settings().options.ignore_list, (std::vector<std::string>{"*!*@dial7.example.net"}));
  EXPECT_TRUE(window->lookups().empty());
}

TEST_F(CommandSession, JoinFollowsTheAnnouncedChannelTypes) {
  // Before any 005 arrives, "+" and "!" are accepted as prefixes, so the names are sent unchanged.
  window->ExecuteLine("/join +x,!y");
  // CHANTYPES narrows the allowed prefixes to "#" and "&", and MODES sets the mode limit.
  net.Deliver(":irc.test 005 me CHANTYPES=#& MODES=4 :are supported by this server\r\n");
  EXPECT_EQ(processor->support().mode_limit, 4);
  window->ExecuteLine("/join +x,&y");
  EXPECT_EQ(net.TakeSentLines(), (std::vector<std::string>{"JOIN +x,!y", "JOIN #+x,&y"}));
}

}  // namespace

namespace {

struct RecordingView : ServerWindowView {
  std::vector<std::string> lines;
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
};

TEST(CommandSet, SetChangesTheLiveSessionAndConfirmsInTheServerWindow) {
  // A plain session without a dispatcher, so /set is handled by the window and processor alone.
  torva::testing::ManualLoop loop;
  torva::testing::FakeNet net;
  RecordingView view;
  SessionSettings s;
  s.connection_entry = "TestNet:irc.test:6667";
  s.nick = "me";
  ServerWindow window(
      loop, [&] { return std::make_unique<torva::testing::FakeTransport>(net); }, s, ServerWindowHooks{.view = &view});
  CommandProcessor processor(window);
  processor.Install();
  window.ConnectOrCancel();
  net.AcceptConnect();
  net.Deliver(":irc.test 376 me :End\r\n");
  net.TakeSentLines();

  view.lines.clear();
  window.ExecuteLine("/set flood on");
  EXPECT_TRUE(window.settings().options.enable_flood_control);
  EXPECT_TRUE(window.send_queue().paced());  // the running session paces from now on
  ASSERT_FALSE(view.lines.empty());
  EXPECT_EQ(view.lines[0][0], 1);  // a Notice confirms it

  view.lines.clear();
  // -q applies the change silently, so nothing is added to the view.
  window.ExecuteLine("/set flood off -q");
  EXPECT_FALSE(window.settings().options.enable_flood_control);
  EXPECT_FALSE(window.send_queue().paced());
  EXPECT_TRUE(view.lines.empty());

  // An unknown option changes nothing and is reported with a line whose first code differs from
  // the confirmation's.
  window.ExecuteLine("/set nosuchoption 1");
  ASSERT_FALSE(view.lines.empty());
  EXPECT_EQ(view.lines[0][0], 15);
}

}  // namespace
