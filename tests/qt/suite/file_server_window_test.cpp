// The file server window offscreen: its log, the logged-in users, the buttons and the
// options dialog.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "display/text_scroller.h"
#include "fserve/file_server.h"
#include "net/fake_resolver.h"
#include "qt/file_server_window.h"
#include "qt/qt_loop.h"
#include "qt/text_view.h"
#include "support/net_peer.h"
#include "support/temp_dir.h"

namespace torva::qt {
namespace {

// Stands in for the program's connections: no server exists, events and sign-on expansion report
// success, commands are ignored and file sends fail.
class NoConnections final : public fserve::Host {
 public:
  bool HasServer(std::string_view) override { return false; }
  bool RaiseEvent(std::string_view, int, std::string_view, std::string_view, std::string_view) override { return true; }
  bool ExpandSignon(std::string_view, std::vector<std::string>&, std::string_view) override { return true; }
  void RunCommand(std::string_view, std::string_view) override {}
  bool SendFile(std::string_view, std::string_view, const std::filesystem::path&, bool) override { return false; }
};

// Looks for the text in every stored row of the log view's scroller, so a line wrapped across rows
// may not match as a whole.
bool LogHas(FileServerWindow& w, std::string_view part) {
  const display::TextScroller& s = w.log()->scroller();
  for (int i = 0; i < s.TextCount(); ++i)
    if (s.Text(i).find(part) != std::string_view::npos) return true;
  return false;
}

TEST(FileServerWindow, ShowsTheLogAndUsersAndItsButtonsAct) {
  torva::testing::TempDir data;
  QtLoop loop;
  net::FakeResolver resolver(loop);
  net::SocketLayer layer(loop, resolver);
  NoConnections host;
  fserve::FileServer server({.sockets = layer, .host = host, .data_dir = data.path()});
  ASSERT_TRUE(server.Open());  // before the window: it shows what was logged so far
  FileServerWindow window(server);
  window.resize(1200, 400);
  window.show();
  // Lines are wrapped to the view's width once it has one.
  const auto shows = [&](std::string_view part) { return loop.RunUntil([&] { return LogHas(window, part); }, 5000); };
  // Polls the loop for up to 5 seconds, because log lines only appear once the window has been
  // shown and laid out.
  EXPECT_TRUE(shows("Online & waiting connections..."));
  EXPECT_EQ(window.users()->count(), 0);

  // The invitation must come before the peer connects, so the login as "ann" is accepted. The
  // nick, network and max_gets set here reappear in the status text.
  ASSERT_TRUE(server.Invite({.nick = "ann!a@example.org", .network = "net", .max_gets = 3}));
  torva::testing::PlainFd peer = torva::testing::PlainConnect(server.port());
  // Sends the 4 bytes "ann\n" as the login name.
  ASSERT_EQ(torva::testing::PlainWrite(peer.get(), "ann\n"), 4u);
  ASSERT_TRUE(loop.RunUntil([&] { return window.users()->count() == 1; }, 10000));
  EXPECT_EQ(window.users()->item(0)->text(), "ann");
  EXPECT_TRUE(shows("ann (127.0.0.1) has logged in."));
  // StatusText is static and reads the user from the server's own list.
  const QString status = FileServerWindow::StatusText(*server.users().at(0));
  EXPECT_TRUE(status.contains("IRC address: ann!a@example.org")) << status.toStdString();
  EXPECT_TRUE(status.contains("Maximum gets: 3"));
  EXPECT_TRUE(status.contains("Network: net"));

  // Disconnecting removes the selected user from the list at once, while the log line arrives
  // through the loop.
  window.users()->item(0)->setSelected(true);
  window.disconnectButton()->click();
  EXPECT_EQ(window.users()->count(), 0);
  EXPECT_TRUE(shows("Connection closed for ann"));

  window.shutdownButton()->click();
  // Shutdown closes the server before click() returns.
  EXPECT_FALSE(server.open());
  EXPECT_TRUE(shows("File server closed on "));
}

TEST(FileServerWindow, OptionsDialogReadsNonNumbersAsTwo) {
  fserve::Options o;
  o.idle_timeout_minutes = 9;
  o.default_homedir = "/srv/files";
  FileServerOptionsDialog dialog(o);
  EXPECT_EQ(dialog.idleTimeout()->text(), "9");
  // The default options passed in have the one-connection box checked.
  EXPECT_TRUE(dialog.oneConnection()->isChecked());
  // "soon" is not a number, so Result() reads the idle timeout as 2 instead of keeping the 9 shown
  // before.
  dialog.idleTimeout()->setText("soon");
  dialog.maxGets()->setText("12");
  dialog.forceDns()->setChecked(true);
  const fserve::Options r = dialog.Result();
  EXPECT_EQ(r.idle_timeout_minutes, 2);
  EXPECT_EQ(r.default_max_gets, 12);
  EXPECT_TRUE(r.force_dns);
  // The home directory was never edited in the dialog, so its value passes through unchanged.
  EXPECT_EQ(r.default_homedir, "/srv/files");
}

}  // namespace
}  // namespace torva::qt
