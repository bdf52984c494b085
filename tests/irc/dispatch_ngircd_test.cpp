// Dispatch against a real IRC server (ngircd on a free loopback port) with other users on
// plain sockets: their channel activity reaches the right windows, lookups complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "irc/dispatch_fixture.h"
#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/ngircd_server.h"

using namespace torva;
using namespace torva::irc;
using torva::testing::NgircdServer;
using torva::testing::RawIrcClient;

namespace {

// Each test brings up a real ngircd instance and connects one ServerWindow to it through real
// sockets on a poll loop. The host, view and event sink record what dispatch does, so tests can
// wait for exact calls or shown lines. Start must run before the window or dispatcher are used.
class DispatchNgircd : public ::testing::Test {
 protected:
  // The resolver and the socket layer both take the loop, and the layer also takes the resolver,
  // so these members are declared in that order below.
  DispatchNgircd() : resolver(loop), layer(loop, resolver) { resolver.SetLocalHostName("client.torva.test"); }

  void Start() {
    ASSERT_TRUE(ngircd.running()) << ngircd.error();
    SessionSettings s;
    // The entry joins a name, a host and a port with colons; the port is the one ngircd picked.
    s.connection_entry = "Test:127.0.0.1:" + std::to_string(ngircd.port());
    s.nick = "torvauser";
    s.ident = "tv";
    s.real_name = "Torva Tester";
    DispatchSetup setup;
    setup.host = &host;
    dispatcher = std::make_unique<ServerDispatcher>(std::move(setup));
    hooks.view = &view;
    hooks.events = &events;
    hooks.dispatcher = dispatcher.get();
    window = std::make_unique<ServerWindow>(loop, NetTransportFactory(layer), std::move(s), hooks);
    host.server = window.get();
    // Scripts are recorded instead of run, so the lookup test can check which filled lines fired.
    window->SetCommandExecutor([this](ServerWindow&, std::string_view line) { executed.emplace_back(line); });
    window->ConnectOrCancel();
    ASSERT_TRUE(loop.RunUntil([&] { return window->logged_in(); }, 10000));
    executed.clear();  // the login's own commands
  }
  // Waits for a host call equal to call as a whole, not a substring; the second argument is the
  // loop's time limit.
  bool WaitCall(std::string_view call) {
    return loop.RunUntil([&] { return std::find(host.calls.begin(), host.calls.end(), call) != host.calls.end(); },
                         10000);
  }
  // Unlike WaitCall, this matches a substring of any shown line.
  bool WaitShown(std::string_view needle) {
    return loop.RunUntil(
        [&] {
          return std::any_of(view.lines.begin(), view.lines.end(),
                             [&](const std::string& l) { return l.find(needle) != std::string::npos; });
        },
        10000);
  }
  std::unique_ptr<RawIrcClient> User(const std::string& nick) {
    auto u = std::make_unique<RawIrcClient>(loop, ngircd.port());
    // EXPECT rather than ASSERT: a failed registration is reported, but the client is still
    // returned.
    EXPECT_TRUE(u->Register(nick));
    return u;
  }

  NgircdServer ngircd;
  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  torva::testing::DispatchLines view;
  torva::testing::DispatchEvents events;
  torva::testing::RecordingHost host;
  std::vector<std::string> executed;
  ServerWindow::Hooks hooks;
  std::unique_ptr<ServerDispatcher> dispatcher;
  // Declared last, so it is destroyed first, while the dispatcher its hooks point at and the loop
  // and socket layer it runs on still exist.
  std::unique_ptr<ServerWindow> window;
};

TEST_F(DispatchNgircd, AnotherUsersChannelActivityReachesTheWindows) {
  Start();
  const std::string other_addr = "~other@127.0.0.1";
  window->QueueLine("JOIN #torva");
  // The client's own JOIN is reported as a channel event carrying its own user address.
  ASSERT_TRUE(WaitCall("event #torva 4 torvauser  ~tv@127.0.0.1"));
  ASSERT_TRUE(WaitCall("members #torva"));
  // As the first joiner of a new channel the client holds ops, hence the single @torvauser member.
  EXPECT_EQ(host.members, (std::vector<std::string>{"@torvauser"}));

  auto other = User("other");
  auto third = User("third");
  other->Send("JOIN #torva");
  ASSERT_TRUE(WaitCall("event #torva 4 other  " + other_addr));
  window->QueueLine("MODE #torva +o other");
  ASSERT_TRUE(WaitCall("event #torva 8 torvauser +o other ~tv@127.0.0.1"));
  other->Send("TOPIC #torva :fresh topic");
  ASSERT_TRUE(WaitCall("event #torva 15 other fresh topic " + other_addr));
  other->Send("PRIVMSG #torva :hello all");
  ASSERT_TRUE(WaitCall("line #torva 1 other hello all " + other_addr));
  other->Send("NOTICE #torva :a notice");
  ASSERT_TRUE(WaitCall("line #torva 2 other -#torva- a notice " + other_addr));
  other->Send("PRIVMSG torvauser :just you");
  ASSERT_TRUE(WaitCall("line other 1 other just you " + other_addr));
  // The private message opened a query window named after the sender.
  EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "open query other"), host.calls.end());
  other->Send("NOTICE torvauser :private notice");
  ASSERT_TRUE(WaitCall("line other 2 other private notice " + other_addr));
  other->Send(
      "PRIVMSG #torva :\x01"
      "ACTION waves\x01");
  ASSERT_TRUE(WaitCall("line #torva 0 other waves " + other_addr));
  // A CTCP query is shown; with no CTCP handler nothing is answered.
  other->Send("PRIVMSG torvauser :\x01VERSION\x01");
  ASSERT_TRUE(WaitShown("[other!~other@127.0.0.1 VERSION] "));

  third->Send("JOIN #torva");
  ASSERT_TRUE(WaitCall("event #torva 4 third  ~third@127.0.0.1"));
  other->Send("KICK #torva third :out you go");
  ASSERT_TRUE(WaitCall("event #torva 11 other third :out you go " + other_addr));
  third->Send("JOIN #torva");
  third->Send("PART #torva :leaving");
  ASSERT_TRUE(WaitCall("event #torva 5 third :leaving ~third@127.0.0.1"));
  other->Send("NICK other2");
  ASSERT_TRUE(WaitCall("event #torva 9 other other2 " + other_addr));
  // The nick change is reported both in the channel and in the sender's open query window.
  ASSERT_TRUE(WaitCall("event other 9 other other2 " + other_addr));
  other->Send("QUIT :gone now");
  // The quit reason arrives quoted; on failure, all recorded calls are printed.
  ASSERT_TRUE(WaitCall("event #torva 6 other2 \"gone now\" " + other_addr)) << ::testing::PrintToString(host.calls);

  EXPECT_EQ(other->received().find("NOTICE other :\x01VERSION"), std::string::npos);

  // My own part closes the window.
  window->QueueLine("PART #torva");
  ASSERT_TRUE(WaitCall("close #torva"));
  EXPECT_EQ(window->FindWindow("#torva", false), nullptr);
}

TEST_F(DispatchNgircd, LookupsListAndLinksComplete) {
  Start();
  auto other = User("other");
  other->Send("JOIN #busy");
  other->Send(
      "TOPIC #busy :\x02"
      "busy\x02 place");
  // Waits until the server has echoed the TOPIC, so the channel and its topic exist before the
  // list is asked for.
  ASSERT_TRUE(other->WaitFor(" TOPIC #busy"));

  // Each lookup is registered before its command is queued, so the reply finds a pending entry
  // whose script it fills and runs.
  window->lookups().AddWhois("other", "#x", "/whois-done $nick $ident $address");
  window->QueueLine("WHOIS other");
  window->lookups().AddWho("#busy", "", "/who-done $nick $address");
  window->QueueLine("WHO #busy");
  window->lookups().AddUserhost("other", "", "/uh-done $nick $ident $port $domain");
  window->QueueLine("USERHOST other");
  // Done when all three scripts have run and every pending entry has been removed by its reply.
  ASSERT_TRUE(loop.RunUntil([&] { return executed.size() == 3 && window->lookups().empty(); }, 10000))
      << ::testing::PrintToString(executed);
  // $ident and $address come from the server's replies; the USERHOST script shows what $port and
  // $domain yield for this address.
  EXPECT_EQ(executed, (std::vector<std::string>{"/whois-done other ~other 127.0.0.1", "/who-done other 127.0.0.1",
                                                "/uh-done other ~other 1 127.0.0"}));

  window->QueueLine("LIST");
  // Waits for the list to become sortable; channel_list_running is checked below.
  ASSERT_TRUE(loop.RunUntil([&] { return dispatcher->channel_list().sortable(); }, 10000));
  const auto& items = dispatcher->channel_list().items();
  const auto busy = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.channel == "#busy"; });
  ASSERT_NE(busy, items.end()) << dispatcher->channel_list().text();
  EXPECT_EQ(busy->count, "1");
  // The bold control bytes set with the topic are gone from the stored topic, and the user count
  // is kept as text.
  EXPECT_EQ(busy->topic, "busy place");
  EXPECT_FALSE(window->channel_list_running());

  window->QueueLine("LINKS");
  ASSERT_TRUE(loop.RunUntil([&] { return !host.links.empty(); }, 10000));
  // The first LINKS entry starts with the server's own name and a space.
  EXPECT_EQ(host.links.front().substr(0, 15), "irc.torva.test ");
}

}  // namespace
