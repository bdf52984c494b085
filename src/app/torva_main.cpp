// The desktop program.
//
//   torva [--home DIR] [LINKFILE.chat]
//   torva [--home DIR] --server NETWORK:HOST:PORTS --nick NICK [--join CHANNEL]
//   torva ... --screenshot FILE.png   (grab the window once the session has settled, then quit)
//   torva --register-file-type        (make torva the desktop's handler of ".chat" files)
//   torva ... --control-dir DIR | --no-control   (where the control service listens, or none)
//
// A link file given while another torva runs is handed to that one, which opens it.

#include <QApplication>
#include <QMdiArea>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/default_servers.h"
#include "irc/net_transport.h"
#include "irc/wire_charset.h"
#include "net/resolver.h"
#include "net/sockets.h"
#include "platform/data_dir.h"
#include "qt/desktop.h"
#include "qt/main_window.h"
#include "qt/qt_loop.h"
#include "qt/qt_text.h"
#include "qt/server_view.h"
#include "text/cp874.h"
#include "windows/control_service.h"
#include "windows/frame_file_type.h"
#include "windows/frame_instance.h"

using namespace torva;

namespace {

struct Args {
  std::string home;
  std::string server, nick, join;
  irc::WireCharset charset = irc::WireCharset::kCp874;
  std::string screenshot;
  std::string control_dir;
  bool control = true;
  bool register_file_type = false;
  std::optional<std::filesystem::path> link_file;
};

bool Parse(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--home") {
      ok = value(a.home);
    } else if (arg == "--server") {
      ok = value(a.server);
    } else if (arg == "--nick") {
      ok = value(a.nick);
    } else if (arg == "--join") {
      ok = value(a.join);
    } else if (arg == "--charset") {
      std::string name;
      const auto charset = value(name) ? irc::ParseWireCharset(name) : std::nullopt;
      ok = charset.has_value();
      if (ok) a.charset = *charset;
    } else if (arg == "--screenshot") {
      ok = value(a.screenshot);
    } else if (arg == "--control-dir") {
      ok = value(a.control_dir);
    } else if (arg == "--no-control") {
      a.control = false;
    } else if (arg == "--register-file-type") {
      a.register_file_type = true;
    } else if (arg.starts_with("--")) {
      ok = false;
    } else if (!a.link_file) {
      // Relative to where the user started the program.
      a.link_file = std::filesystem::absolute(std::filesystem::path(std::string(arg)));
    }
    if (!ok) {
      std::fprintf(stderr,
                   "usage: torva [--home DIR] [--server NETWORK:HOST:[+]PORTS --nick NICK [--join CHANNEL] "
                   "[--charset cp874|utf-8|auto]] "
                   "[--screenshot FILE] [--control-dir DIR | --no-control] [LINKFILE] | --register-file-type\n");
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!Parse(argc, argv, args)) return 2;
  if (args.register_file_type) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv[0]);
    const int error = windows::RegisterFileType(self, windows::UserDataHome());
    if (error != 0) std::fprintf(stderr, "Registration error: %d\n", error);
    return error != 0 ? 1 : 0;
  }
  const auto instance_path = windows::InstanceSocketPath();
  if (args.link_file && windows::HandOver(instance_path, *args.link_file) == windows::HandOverResult::kDelivered)
    return 0;

  QApplication app(argc, argv);
  qt::QtLoop loop;
  const auto resolver = net::MakeSystemResolver(loop);
  net::SocketLayer layer(loop, *resolver);
  const platform::DataDir data_dir(platform::ChooseDataDir(args.home));
  // A first start gets the shipped server list: the connection dialog's networks and the
  // Servers menu come from it.
  if (std::string error; config::InstallShippedServerList(data_dir, &error) == config::DefaultListResult::kFailed)
    std::fprintf(stderr, "torva: %s\n", error.c_str());
  qt::Desktop desktop(loop, irc::NetTransportFactory(layer), data_dir);
  desktop.StartNetworkServices(layer);  // file transfers, ident server, finger
  qt::MainWindow& frame = desktop.frame();

  windows::InstanceServer instance(loop, [&frame, &desktop](std::filesystem::path file) {
    frame.raise();
    frame.activateWindow();
    std::error_code ec;
    if (std::filesystem::exists(file, ec))
      desktop.OpenLinkFile(file);
    else
      frame.SetStatusText(text::Utf8ToCp874(file.string() + " not found"));
  });
  instance.Listen(instance_path);  // another program may hold the place: then this one is on its own

  // Other programs' questions and commands (torva-dde); the program goes on without them.
  std::optional<windows::ControlService> control;
  if (args.control) {
    control.emplace(loop, desktop.connections());
    if (std::string why; !control->Start(windows::ControlSocketPath(args.control_dir), &why)) {
      frame.SetStatusText(std::string(windows::kControlRegistrationFailed));
      std::fprintf(stderr, "torva: %s\n", why.c_str());
    }
  }

  if (args.link_file) frame.SetStatusText(text::Utf8ToCp874(args.link_file->string()));
  frame.show();
  QTimer::singleShot(0, &frame, [&] {
    if (args.server.empty()) return desktop.DeferredStartup(args.link_file);
    irc::SessionSettings s;
    s.connection_entry = text::Utf8ToCp874(args.server);
    s.wire_charset = args.charset;
    s.nick = text::Utf8ToCp874(args.nick.empty() ? "guest" : args.nick);
    s.alternate_nick = s.nick + "_";
    s.ident = "torva";
    s.real_name = "Torva user";
    s.options.auto_tile = true;  // the first channel beside its server window
    qt::ServerView* view = desktop.OpenConnection(std::move(s), false);
    if (!view) return;
    if (!args.join.empty()) view->window().rejoin_list().push_back(text::Utf8ToCp874(args.join));
    view->window().ConnectOrCancel();
  });
  if (!args.screenshot.empty()) {
    QTimer::singleShot(5000, &frame, [&] {
      frame.mdiArea()->tileSubWindows();  // every window in view
      frame.grab().save(QString::fromStdString(args.screenshot));
      frame.close();
    });
  }
  return app.exec();
}
