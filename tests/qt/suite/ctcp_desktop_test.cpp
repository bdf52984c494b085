// CTCP in the desktop against a real server: the member menu's queries and their replies
// in the server window, actions in the channel, our answers, and the server window's
// "Disable CTCP" check.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include <string>

#include "frame_fixture.h"
#include "irc/version.h"
#include "qt/message_view.h"
#include "qt/server_view.h"
#include "qt/text_view.h"

using namespace torva;
using torva::qt::MessageView;
using torva::testing::FindAction;
using torva::testing::Peer;
using torva::testing::Shows;

namespace {

long Count(const std::string& hay, const std::string& needle) {
  long n = 0;
  for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

class CtcpDesktopTest : public torva::testing::FrameFixture {};

TEST_F(CtcpDesktopTest, QueriesRepliesActionsAndAnswers) {
  Peer bob(loop, server.port(), "bob");
  bob.Send("JOIN #room\r\n");
  ASSERT_TRUE(bob.WaitFor(" 366 "));
  qt::ServerView* alice = Connect("alice", "#room");
  MessageView* room = WaitForMembers("#room", 2);
  ASSERT_NE(room, nullptr);
  auto shown = [&](qt::TextView& view, const std::string& needle) {
    return loop.RunUntil([&] { return Shows(view, needle); }, 10000);
  };

  // The member menu asks; the reply is shown in the server window.
  room->memberList()->item(room->memberList()->item(0)->text() == "@bob" ? 0 : 1)->setSelected(true);
  FindAction(room->memberMenu(), "Version")->trigger();
  ASSERT_TRUE(bob.WaitFor("PRIVMSG bob :\x01VERSION\x01\r\n"));
  bob.Send("NOTICE alice :\x01VERSION Bob's client 1.0\x01\r\n");
  EXPECT_TRUE(shown(alice->text(), "[bob VERSION Response]: Bob's client 1.0"));
  FindAction(room->memberMenu(), "Ping")->trigger();
  ASSERT_TRUE(bob.WaitFor("PRIVMSG bob :\x01PING "));
  const std::string& got = bob.received();
  const auto at = got.rfind("PRIVMSG bob :\x01PING ") + 19;
  bob.Send("NOTICE alice :\x01PING " + got.substr(at, got.find('\x01', at) - at) + "\x01\r\n");
  EXPECT_TRUE(shown(alice->text(), " seconds"));
  EXPECT_TRUE(Shows(alice->text(), "[bob PING Response]: "));

  // An action is shown by the channel window.
  bob.Send(
      "PRIVMSG #room :\x01"
      "ACTION waves\x01\r\n");
  EXPECT_TRUE(shown(room->text(), "bob waves"));

  // bob asks: the answer goes back as a NOTICE, the query is shown.
  const std::string answer = "NOTICE bob :\x01VERSION " + irc::VersionAnswer() + "\x01\r\n";
  bob.Send("PRIVMSG alice :\x01VERSION\x01\r\n");
  ASSERT_TRUE(bob.WaitFor(answer));
  EXPECT_TRUE(Shows(alice->text(), "[bob VERSION]"));

  // "Disable CTCP" in the server window's menu: queries are shown with the address and
  // not answered, until it is unchecked.
  QAction* disable = alice->disableCtcpAction();
  ASSERT_TRUE(disable->isCheckable());
  disable->trigger();
  EXPECT_TRUE(alice->ctcp().disabled());
  bob.Send("PRIVMSG alice :\x01VERSION\x01\r\n");
  EXPECT_TRUE(shown(alice->text(), "[bob!~bob@127.0.0.1 VERSION] "));
  disable->trigger();
  bob.Send("PRIVMSG alice :\x01PING 77\x01\r\n");
  ASSERT_TRUE(bob.WaitFor("NOTICE bob :\x01PING 77\x01\r\n"));
  EXPECT_EQ(Count(bob.received(), answer), 1) << "the query while disabled was not answered";
  emit alice->windowMenu()->aboutToShow();
  EXPECT_FALSE(disable->isChecked());
}

}  // namespace
