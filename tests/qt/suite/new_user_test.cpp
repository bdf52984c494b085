// The desktop as a new user first meets it: with nothing to connect at start the filled-in
// connection dialog opens at once over the shipped server list.
// With TORVA_SCREENSHOT=<file.png> the first start is also saved as a picture (frame and
// dialog as the user sees them), which is how the picture in docs/ is made.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "config/default_servers.h"
#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "qt/connect_dialog.h"
#include "qt/desktop.h"
#include "qt/main_window.h"
#include "qt/qt_loop.h"
#include "support/temp_dir.h"

using namespace torva;

namespace {

qt::ConnectionDialog* OpenConnectionDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<qt::ConnectionDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// The frame with the dialog drawn over its middle, where a window manager puts it.
QImage FirstStartPicture(QWidget& frame, QWidget& dialog) {
  QImage picture = frame.grab().toImage();
  QPainter painter(&picture);
  painter.drawPixmap((picture.width() - dialog.width()) / 2, (picture.height() - dialog.height()) / 2, dialog.grab());
  return picture;
}

TEST(NewUser, FirstStartOpensTheFilledInConnectionDialogOverTheShippedServerList) {
  torva::testing::TempDir home;
  const platform::DataDir data(home.path());
  const std::filesystem::path shipped[] = {std::filesystem::path(TORVA_SOURCE_DIR) / "data" / "servers.ini"};
  ASSERT_EQ(config::InstallDefaultServerList(data, shipped), config::DefaultListResult::kInstalled);

  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  qt::Desktop desktop(loop, irc::NetTransportFactory(layer), data);
  desktop.frame().resize(1000, 700);
  desktop.frame().show();

  // The Servers menu lists the shipped networks.
  QMenu* servers = nullptr;
  for (QAction* a : desktop.frame().menuBar()->actions())
    if (a->text() == "&Servers") servers = a->menu();
  ASSERT_NE(servers, nullptr);
  EXPECT_GE(servers->actions().size(), 2);

  struct Seen {
    QString nick, alt_nick, user_name, placeholder, tooltip, network;
    int networks = 0, servers = 0;
  };
  std::optional<Seen> seen;
  QTimer::singleShot(0, &desktop.frame(), [&] {
    qt::ConnectionDialog* dialog = OpenConnectionDialog();
    if (!dialog) return;
    seen = Seen{dialog->nickEdit()->text(),        dialog->findChildren<QLineEdit*>().at(1)->text(),
                dialog->userNameEdit()->text(),    dialog->userNameEdit()->placeholderText(),
                dialog->userNameEdit()->toolTip(), dialog->networkBox()->currentText(),
                dialog->networkBox()->count(),     dialog->serverBox()->count()};
    if (const char* file = std::getenv("TORVA_SCREENSHOT"))
      FirstStartPicture(desktop.frame(), *dialog).save(QString::fromLocal8Bit(file));
    dialog->reject();
  });
  desktop.DeferredStartup(std::nullopt);  // no start-up list
  ASSERT_TRUE(seen) << "no connection dialog at the first start";
  EXPECT_FALSE(seen->nick.isEmpty());
  EXPECT_EQ(seen->alt_nick, seen->nick + "_");
  // The check's form, already met, and said in the field.
  EXPECT_GT(seen->user_name.indexOf('@'), 0);
  EXPECT_EQ(seen->placeholder, "user@host");
  EXPECT_TRUE(seen->tooltip.contains("user@host"));
  EXPECT_GE(seen->networks, 2);
  EXPECT_EQ(seen->network, "UNDERNET");
  EXPECT_GT(seen->servers, 0);
}

}  // namespace
