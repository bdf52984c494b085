// The TLS tick boxes of the connection dialog and the server properties dialog: ticking
// writes the "+port" form, unticking takes it away, and what is not changed is stored
// byte for byte as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

#include "config/profile.h"
#include "config/server_list.h"
#include "platform/data_dir.h"
#include "qt/connect_dialog.h"
#include "qt/network_explorer.h"
#include "qt/qt_text.h"
#include "support/temp_dir.h"

using namespace torva;

namespace {

// One network, "Net", with three servers: a plain port, a "+6697" port and no port at all. The
// CRLF text is compared byte for byte with servers.ini after the dialog is accepted.
constexpr const char* kServers =
    "[NETWORKS]\r\ncount=1\r\n1=Net\r\n"
    "[Net]\r\ncount=3\r\n1=a.example:6667;Alpha\r\n2=s.example:+6697;Secure\r\n3=n.example\r\n";

// Converts the combo box's text back to cp874 bytes so it can be compared with the std::string
// entries and with the stored server_pref.
std::string ServerText(const qt::ConnectionDialog& d) { return qt::ToCp874(d.serverBox()->currentText()); }

TEST(TlsTickBox, TheConnectionDialogWritesThePlusPortForm) {
  torva::testing::TempDir tmp;
  tmp.Write("servers.ini", kServers);
  // The preferred server is exactly the list's second entry, so the dialog opens on index 1 with
  // the tick box set by its "+6697" port.
  const auto profile = tmp.path() / "me.ini";
  config::ProfileUser user;
  user.network_pref = "Net";
  user.server_pref = "s.example:+6697;Secure";
  user.nick1 = "me";
  user.email = "me@host";
  ASSERT_TRUE(config::WriteProfileUser(profile, user));

  qt::ConnectionDialog dialog(platform::DataDir(tmp.path()), profile);
  // No step is expected to raise a dialog message, so any message fails the test.
  dialog.inform = [](const config::DialogMessage& m) { ADD_FAILURE() << m.text; };
  EXPECT_EQ(dialog.serverBox()->currentIndex(), 1);
  EXPECT_TRUE(dialog.tlsBox()->isChecked());

  // One action, then the server text that both the combo box and the model must hold, and the tick
  // state that must follow from it.
  struct Step {
    std::function<void()> act;
    std::string server;
    bool tls;
    int index;  // the list entry shown, -1 for edited text
  };
  // Unticking "s.example:+6697;Secure" strips the '+', and the text no longer matches a list
  // entry. Ticking again restores it exactly, so index 1 comes back. A portless entry gains
  // ":+6697". Typed text sets the tick from its ports: "6667,+6697" shows unticked, and ticking
  // marks every port.
  const Step steps[] = {
      {[&] { dialog.tlsBox()->setChecked(false); }, "s.example:6697;Secure", false, -1},
      {[&] { dialog.tlsBox()->setChecked(true); }, "s.example:+6697;Secure", true, 1},
      {[&] { dialog.serverBox()->setCurrentIndex(0); }, "a.example:6667;Alpha", false, 0},
      {[&] { dialog.tlsBox()->setChecked(true); }, "a.example:+6667;Alpha", true, -1},
      {[&] { dialog.serverBox()->setCurrentIndex(2); }, "n.example", false, 2},
      {[&] { dialog.tlsBox()->setChecked(true); }, "n.example:+6697", true, -1},
      {[&] { dialog.serverBox()->setEditText("x.example:+7000,+7001;X"); }, "x.example:+7000,+7001;X", true, -1},
      {[&] { dialog.tlsBox()->setChecked(false); }, "x.example:7000,7001;X", false, -1},
      {[&] { dialog.serverBox()->setEditText("m.example:6667,+6697"); }, "m.example:6667,+6697", false, -1},
      {[&] { dialog.tlsBox()->setChecked(true); }, "m.example:+6667,+6697", true, -1},
  };
  // Each step checks the combo text and the model's server_pref together, so a tick change writes
  // the text and a text change sets the tick.
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(ServerText(dialog), s.server);
    EXPECT_EQ(dialog.model().user().server_pref, s.server);
    EXPECT_EQ(dialog.tlsBox()->isChecked(), s.tls) << s.server;
    if (s.index >= 0) {
      EXPECT_EQ(dialog.serverBox()->currentIndex(), s.index) << s.server;
    }
  }
  // Accepting writes the last step's text into the profile file, which is read back from disk
  // below.
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(config::ReadProfileUser(profile).server_pref, "m.example:+6667,+6697");
  EXPECT_EQ(tmp.Read("servers.ini"), kServers);  // the list itself is not touched
}

// Runs the server properties dialog for `entry`, doing `act` on its widgets once it shows,
// then pressing OK.
std::optional<config::ServerEntry> EditProperties(const config::ServerEntry& entry,
                                                  const std::function<void(QDialog&)>& act) {
  // Set only if the step found the dialog and acted on it; it stays false when the dialog never
  // showed within the tries.
  bool acted = false;
  // The dialog runs its own loop: the step runs from it once the dialog is up.
  std::function<void(int)> step = [&](int tries_left) {
    // Looks for a visible QDialog among the top-level widgets. If none is up yet, it re-queues
    // itself with a zero-delay timer, 101 tries in all. Capturing step by reference is valid
    // because every run happens inside AskServerProperties, while this frame is alive.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      act(*dialog);
      acted = true;
      dialog->accept();
      return;
    }
    if (tries_left > 0) QTimer::singleShot(0, [&step, tries_left] { step(tries_left - 1); });
  };
  // Queued before the dialog starts, so the first try runs from the dialog's own event loop.
  QTimer::singleShot(0, [&step] { step(100); });
  // The test expects a value back after OK.
  auto result = qt::AskServerProperties(entry, nullptr);
  EXPECT_TRUE(acted);
  return result;
}

// Finds the widgets by object name. Each returns null if no child has that name, which the test
// asserts against before use.
QCheckBox* TlsOf(QDialog& d) { return d.findChild<QCheckBox*>("tls"); }
QLineEdit* PortOf(QDialog& d) { return d.findChild<QLineEdit*>("port"); }

TEST(TlsTickBox, TheServerPropertiesKeepThePlusOnEachPort) {
  const config::ServerEntry secure = config::ParseServerEntry("s.example:+6697,+7000;Secure");
  struct Case {
    config::ServerEntry entry;
    bool shown_tls;
    std::string shown_port;
    // When tick is empty, the tick box is left alone, so the entry must come back unchanged.
    std::optional<bool> tick;  // nothing: OK without a change
    std::string stored;
  };
  const Case cases[] = {
      {secure, true, "6697,7000", std::nullopt, "s.example:+6697,+7000;Secure"},
      {secure, true, "6697,7000", false, "s.example:6697,7000;Secure"},
      {config::ParseServerEntry("a.example:6667;Alpha"), false, "6667", true, "a.example:+6667;Alpha"},
      {config::ParseServerEntry("a.example:6667;Alpha"), false, "6667", std::nullopt, "a.example:6667;Alpha"},
      // A list that mixes the two forms shows them as they are and keeps them.
      {config::ParseServerEntry("m.example:6667,+6697;Mixed"), false, "6667,+6697", std::nullopt,
       "m.example:6667,+6697;Mixed"},
  };
  for (const Case& c : cases) {
    // The formatted original labels every failure message for the case.
    const std::string original = config::FormatServerEntry(c.entry);
    const auto edited = EditProperties(c.entry, [&](QDialog& d) {
      ASSERT_NE(TlsOf(d), nullptr);
      EXPECT_EQ(TlsOf(d)->isChecked(), c.shown_tls) << original;
      ASSERT_NE(PortOf(d), nullptr);
      EXPECT_EQ(qt::ToCp874(PortOf(d)->text()), c.shown_port) << original;
      if (c.tick) TlsOf(d)->setChecked(*c.tick);
    });
    ASSERT_TRUE(edited) << original;
    EXPECT_EQ(config::FormatServerEntry(*edited), c.stored) << original;
  }
}

// The pure functions behind the tick box. A list mixing '+' and plain ports does not count as TLS,
// and ticking it marks every port. An empty port after ':' is replaced by "+6697" when ticked and
// kept as is when not. "++6697" counts as TLS and collapses to a single '+'. Spaces before the
// port survive both ways.
TEST(TlsTickBox, PortListsAndEntries) {
  struct Case {
    std::string entry;
    bool uses_tls;
    std::string with_tls, without_tls;
  };
  const Case cases[] = {
      {"a.example:6667;Alpha", false, "a.example:+6667;Alpha", "a.example:6667;Alpha"},
      {"s.example:+6697;Secure", true, "s.example:+6697;Secure", "s.example:6697;Secure"},
      {"s.example +6697 ;Blank before", true, "s.example +6697 ;Blank before", "s.example 6697 ;Blank before"},
      {"n.example", false, "n.example:+6697", "n.example"},
      {"n.example;Desc", false, "n.example:+6697;Desc", "n.example;Desc"},
      {"n.example:;Desc", false, "n.example:+6697;Desc", "n.example:;Desc"},
      {"l.example:6667,+6697,7000", false, "l.example:+6667,+6697,+7000", "l.example:6667,6697,7000"},
      {"d.example:++6697;Twice", true, "d.example:+6697;Twice", "d.example:6697;Twice"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(config::ServerEntryUsesTls(c.entry), c.uses_tls) << c.entry;
    EXPECT_EQ(config::ServerEntryWithTls(c.entry, true), c.with_tls) << c.entry;
    EXPECT_EQ(config::ServerEntryWithTls(c.entry, false), c.without_tls) << c.entry;
  }
}

}  // namespace
