// The desktop's ident server window and finger window offscreen: the server its settings
// switch on answers over loopback and logs in its window, the window's box and edits
// drive it, and its settings and place come back at the next start; the finger window
// shows a lookup made with the fake resolver.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <memory>
#include <string>

#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "qt/desktop.h"
#include "qt/finger_window.h"
#include "qt/ident_window.h"
#include "qt/main_window.h"
#include "qt/qt_loop.h"
#include "qt/text_view.h"
#include "support/loopback.h"
#include "support/net_peer.h"
#include "support/temp_dir.h"

namespace torva::qt {
namespace {

using torva::testing::PlainFd;

class IdentFingerWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { home.Write("aliases.taf", ""); }
  void Start() {
    desktop = std::make_unique<Desktop>(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
    desktop->StartNetworkServices(layer, "127.0.0.1");
  }
  // Fires a frame action found by object name. ASSERT_NE inside this void helper ends only the
  // helper, so after a missing action the calling test keeps running and fails on its later
  // checks.
  void Trigger(const char* action) {
    auto* a = desktop->frame().findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  // Connects a plain socket, waits up to 5 s for the connection, sends the query, then keeps
  // appending reads until the reply ends in a newline or 5 s pass. The RunUntil results are not
  // checked, so on a timeout the partial reply comes back and the caller's EXPECT_EQ shows what
  // did arrive.
  std::string Ask(std::uint16_t port, const std::string& query) {
    PlainFd peer = torva::testing::PlainConnect(port);
    std::string reply;
    loop.RunUntil([&] { return torva::testing::PlainConnected(peer.get()); }, 5000);
    torva::testing::PlainWrite(peer.get(), query);
    loop.RunUntil(
        [&] {
          torva::testing::PlainRead(peer.get(), reply);
          return reply.ends_with("\n");
        },
        5000);
    return reply;
  }

  // The members are destroyed in reverse order, so desktop goes first while the layer, resolver,
  // loop and home it was built over still exist.
  torva::testing::TempDir home;
  QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver, /*tick_ms=*/20};
  std::unique_ptr<Desktop> desktop;
};

TEST_F(IdentFingerWindowsTest, IdentWindowDrivesTheServerAndItsSettingsComeBack) {
  const std::uint16_t port = torva::testing::PickFreeLoopbackPort();
  // The settings use CRLF line ends and name the free port picked just above, so the server
  // listens where Ask connects.
  home.Write("tident.ini", "[Ident]\r\nEnabled=true\r\nident=ann\r\nport=" + std::to_string(port) + "\r\n");
  Start();
  ASSERT_TRUE(desktop->ident_server()->listening());
  Trigger("identServer");
  IdentWindow* w = desktop->ident_window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("ยืนยันเซิฟเวอร์"));
  EXPECT_TRUE(w->activeBox()->isChecked());
  EXPECT_FALSE(w->userIdEdit()->isEnabled());
  EXPECT_EQ(w->userIdEdit()->text(), "ann");

  // The reply repeats the query's port pair, then USERID, UNIX and the configured id.
  EXPECT_EQ(Ask(port, "1, 2\r\n"), "1, 2 : USERID : UNIX : ann\r\n");
  ASSERT_GE(w->log()->scroller().TextCount(), 3);

  // Off from the box: the edits open; a new user id counts from the next reply on.
  w->activeBox()->click();
  EXPECT_FALSE(desktop->ident_server()->listening());
  EXPECT_TRUE(w->userIdEdit()->isEnabled());
  // setText never emits textEdited in Qt, so the signal is emitted by hand to reach the window's
  // edit handler as typing would.
  w->userIdEdit()->setText("zed");
  emit w->userIdEdit()->textEdited("zed");
  w->activeBox()->click();
  ASSERT_TRUE(desktop->ident_server()->listening());
  EXPECT_EQ(Ask(port, "3, 4\r\n"), "3, 4 : USERID : UNIX : zed\r\n");
  // The geometry is set before the desktop goes, so the comparison after the restart shows the
  // place was saved and restored.
  w->setGeometry(40, 50, 610, 230);
  const QRect placed = w->geometry();
  // Destroying the desktop writes the settings files that are read just below.
  desktop.reset();

  const std::string saved = home.Read("tident.ini");
  EXPECT_NE(saved.find("ident=zed\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Enabled=true\r\n"), std::string::npos) << saved;
  EXPECT_NE(home.Read("vizerazo.ini").find("[IdentServerForm]"), std::string::npos);

  // A second start over the same home stands for the next run of the program.
  Start();
  EXPECT_TRUE(desktop->ident_server()->listening());
  IdentWindow* again = desktop->ShowIdentWindow();
  EXPECT_EQ(again->userIdEdit()->text(), "zed");
  EXPECT_EQ(again->geometry(), placed);
}

TEST_F(IdentFingerWindowsTest, FingerWindowLooksUpAndLocksItsButtonsMeanwhile) {
  // The fake resolver answers only for this name, so the lookup completes without a real network.
  resolver.AddHost("host.example", 0x0a010203);
  Start();
  Trigger("fingerClient");
  FingerWindow* w = desktop->frame().findChild<FingerWindow*>("fingerWindow");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  w->addressBox()->setEditText("host.example");
  w->dnsButton()->click();
  EXPECT_FALSE(w->fingerButton()->isEnabled());
  EXPECT_EQ(w->stateLabel()->text(), "Looking up host.example...");
  // Lookup ends are seen by the DNS button coming back on; the state label then returns to Idle.
  ASSERT_TRUE(loop.RunUntil([&] { return w->dnsButton()->isEnabled(); }, 5000));
  EXPECT_EQ(w->stateLabel()->text(), "Idle");
  const auto& view = w->output()->scroller();
  bool named = false;
  for (int i = 0; i < view.TextCount(); ++i)
    named = named || view.Text(i).find("Name: host.example") != std::string_view::npos;
  EXPECT_TRUE(named);
  w->clearButton()->click();
  EXPECT_EQ(view.TextCount(), 0);
}

}  // namespace
}  // namespace torva::qt
