// Typed commands against a real server: their effect is seen by a second user.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "irc/command_processor.h"
#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "irc/server_window.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/ngircd_server.h"

using namespace torva;
using namespace torva::irc;
using torva::testing::NgircdServer;
using torva::testing::RawIrcClient;

namespace {

struct Lines : ServerWindowView {
  std::string all;
  void AddLine(std::string_view l) override { all.append(l).append("\n"); }
};

TEST(CommandsAgainstNgircd, TypedCommandsReachTheOtherUser) {
  // The test depends on the ngircd binary and is skipped, not failed, when it is missing.
  if (!NgircdServer::Available()) GTEST_SKIP() << "ngircd is not installed";
  NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();

  net::PollLoop loop;
  net::FakeResolver resolver(loop);
  resolver.SetLocalHostName("client.torva.test");
  net::SocketLayer layer(loop, resolver);
  SessionSettings s;
  s.connection_entry = "Test:127.0.0.1:" + std::to_string(server.port());
  s.nick = "typist";
  s.ident = "tv";
  Lines view;
  ServerWindow window(loop, NetTransportFactory(layer), s, ServerWindowHooks{.view = &view});
  CommandProcessor processor(window);
  processor.Install();
  window.ConnectOrCancel();
  ASSERT_TRUE(loop.RunUntil([&] { return window.logged_in(); }, 10000));

  // Typing in the server window: the user becomes operator of the channels it creates.
  processor.ServerInput("/join t,#u");
  // The JOIN for #u is the last of the two, so seeing it means both channels exist before the
  // other user joins them.
  ASSERT_TRUE(loop.RunUntil([&] { return view.all.find("JOIN :#u") != std::string::npos; }, 10000)) << view.all;
  RawIrcClient other(loop, server.port());
  ASSERT_TRUE(other.Register("other"));
  other.Send("JOIN #t,#u");
  // 366 ends the name list of #u, the second channel joined, so the other user is in both channels
  // when the steps begin.
  ASSERT_TRUE(other.WaitFor(" 366 other #u "));

  // These are the prefixes the other user sees before and after the /nick step; the /kick step
  // comes after the rename, so it carries the new nick.
  const std::string me = ":typist!~tv@127.0.0.1 ", renamed = ":typist2!~tv@127.0.0.1 ";
  struct Step {
    std::string typed, seen;
  };
  const std::vector<Step> steps = {
      {"/msg #t hello: everyone", me + "PRIVMSG #t :hello: everyone\r\n"},
      {"/topic #t A new topic", me + "TOPIC #t :A new topic\r\n"},
      {"/mode #t +o other", me + "MODE #t +o other\r\n"},
      {"/leave #u see you", me + "PART #u :see you\r\n"},
      // Words without a built-in action go to the server as typed, the word upper-cased.
      {"/invite other #elsewhere", me + "INVITE other #elsewhere\r\n"},
      {"/nick typist2", me + "NICK :typist2\r\n"},
      {"/kick #t other go", renamed + "KICK #t other :go\r\n"},
  };
  // The steps run in order, and each waits until its line reaches the other user, so a later step
  // never overtakes an earlier one.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed);
    processor.ServerInput(step.typed);
    EXPECT_TRUE(other.WaitFor(step.seen)) << other.received();
  }
}

}  // namespace
