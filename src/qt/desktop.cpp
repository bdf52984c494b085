/*
 * Owns and wires the desktop program's objects. The connection list gets its services at
 * construction: event loop, transports, launcher, settings and a non-blocking file message. The
 * frame, identifiers, offer confirmer and file-server opener are added to those services once they
 * exist. Every way of opening a connection (dialog, profile, link file, start-up list) ends in
 * OpenConnection, which makes the server view first and then opens the connection on it. Each
 * opener sets startup_done_, so DeferredStartup does nothing once the user has opened something.
 * Destruction ends the sessions before the windows go.
 */
#include "qt/desktop.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "config/options.h"
#include "config/profile.h"
#include "qt/connect_dialog.h"
#include "qt/file_server_window.h"
#include "qt/finger_window.h"
#include "qt/ident_window.h"
#include "qt/main_window.h"
#include "qt/message_view.h"
#include "qt/offer_dialog.h"
#include "qt/qt_text.h"
#include "qt/server_view.h"
#include "qt/transfers_window.h"
#include "qt/web_windows.h"
#include "text/ascii_case.h"
#include "windows/frame_connection.h"
#include "windows/frame_link_file.h"
#include "windows/frame_settings.h"

namespace torva::qt {

Desktop::Desktop(net::EventLoop& loop, irc::TransportFactory transports, platform::DataDir data_dir)
    : data_dir_(std::move(data_dir)) {
  // Connections hold current_launcher_, which forwards to launcher_ on each call, so a later
  // SetLauncher also reaches connections already open.
  connections_ = std::make_unique<windows::ConnectionList>(windows::ProgramServices{
      .loop = loop,
      .transports = std::move(transports),
      .data_dir = data_dir_,
      .launcher = &current_launcher_,
      .program_settings = &program_settings_,
      // Shown without waiting for OK and without taking the focus: a connection opening or
      // an editor saving goes on, and the loop is never run from inside a handler.
      .file_messages =
          [this](std::string_view m) {
            // Modeless and deleted on close, so each message is its own box and none waits for the
            // others.
            auto* box = new QMessageBox(QMessageBox::Warning, "TORVAXP", FromCp874(m), QMessageBox::Ok, frame_.get());
            box->setObjectName("fileMessage");
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
          },
  });
  // The frame is made after the connection list and then handed into its services together with
  // the frame's identifiers.
  frame_ = std::make_unique<MainWindow>(*this, data_dir_);
  connections_->services().frame = frame_.get();
  connections_->services().identifiers = &frame_->identifiers();
  offer_confirmer_ = std::make_unique<DialogOfferConfirmer>(frame_.get());
  transfers_ = new TransfersWindow(connections_->transfer_jobs(), frame_.get());
  connections_->services().file_server_opening = [this](fserve::FileServer& server) {
    // The window is made at the first opening and reused for later ones.
    if (!file_server_window_) file_server_window_ = new FileServerWindow(server, frame_.get());
    file_server_window_->show();
  };
  web_view_ = std::make_unique<DesktopWebView>(connections_->web(), data_dir_.File("vizerazo.ini"), frame_.get());
}

void Desktop::ShowLinkCatcher() {
  LinkCatcherWindow& w = web_view_->catcher();
  w.show();
  w.raise();
}

Desktop::~Desktop() {
  // Sessions end while every window is whole; then the windows go.
  connections_->CloseAll();
  web_view_.reset();
  connections_->web().SaveLinks();
  if (ident_) {
    // Kept as it stands at the end, switched on or off.
    const services::IdentSettings final_settings = ident_->settings();
    ident_->SetActive(false);
    (void)final_settings.Save(data_dir_.File(services::kIdentSettingsFile));
    if (ident_window_) ident_window_->SavePlace();
    delete ident_window_;
    ident_window_ = nullptr;
  }
  delete finger_window_;
  finger_window_ = nullptr;
  frame_.reset();
}

void Desktop::StartNetworkServices(net::SocketLayer& sockets, std::string ident_address) {
  // The sockets are kept for the finger window, which cannot be made before this call.
  sockets_ = &sockets;
  connections_->services().sockets = &sockets;
  const services::IdentSettings settings = services::IdentSettings::Load(data_dir_.File(services::kIdentSettingsFile));
  ident_ = std::make_unique<services::IdentServer>(sockets, settings, std::move(ident_address));
  ident_window_ = new IdentWindow(*ident_, windows::MainSettingsPath(data_dir_), frame_.get());
  connections_->services().ident_server = ident_.get();
  frame_->identifiers().SetIdentServer(ident_.get());
  // The ident server is started only when the loaded settings enable it. A failure to start is
  // reported in its window, and the window stays.
  if (settings.enabled) {
    std::string error;
    if (!ident_->SetActive(true, &error)) ident_window_->ReportStartFailure(error);
  }
}

IdentWindow* Desktop::ShowIdentWindow() {
  if (ident_window_) ident_window_->ShowAtPlace();
  return ident_window_;
}

FingerWindow* Desktop::ShowFingerWindow() {
  // Returns null before StartNetworkServices has given a socket layer.
  if (!sockets_) return nullptr;
  if (!finger_window_) {
    finger_window_ = new FingerWindow(*sockets_, windows::MainSettingsPath(data_dir_), frame_.get());
    finger_window_->setAttribute(Qt::WA_DeleteOnClose);
    // The window deletes itself on close; clearing the pointer on destruction makes the next call
    // build a fresh one.
    QObject::connect(finger_window_, &QObject::destroyed, [this] { finger_window_ = nullptr; });
  }
  finger_window_->show();
  finger_window_->raise();
  finger_window_->activateWindow();
  return finger_window_;
}

ServerView* Desktop::OpenConnection(irc::SessionSettings settings, bool connect_now) {
  startup_done_ = true;
  // The view is made first because the connection is opened on it.
  ServerView* view = frame_->AddServerView();
  windows::Connection* connection = nullptr;
  try {
    connection = &connections_->Open(std::move(settings), *view);
  } catch (const std::exception&) {
    // The view's parent widget, its MDI subwindow, is deleted with the view inside it, so no empty
    // window remains after a failed open.
    delete view->parentWidget();
    QMessageBox::warning(frame_.get(), "TORVAXP", "Error creating server window");
    return nullptr;
  }
  view->Attach(*connection);
  // The offer confirmer is set only on connections that have a DCC side.
  if (connection->dcc()) connection->dcc()->SetConfirmer(offer_confirmer_.get());
  if (connect_now) connection->server().ConnectOrCancel();
  view->FocusInput();
  return view;
}

MessageView* Desktop::OpenMessageWindow(ServerView& server, std::string name, windows::WindowKind kind) {
  if (!server.connection()) return nullptr;
  // The result is null when the window's view is not a MessageView.
  const auto window = server.connection()->OpenWindow(kind, std::move(name));
  return dynamic_cast<MessageView*>(window->view());
}

bool Desktop::OpenConnectionDialog() {
  startup_done_ = true;
  ConnectionDialog dialog(data_dir_, config::DefaultProfilePath(data_dir_), frame_.get());
  // Connect has checked the fields and written them to the profile it connects with.
  if (dialog.exec() != QDialog::Accepted) return false;
  const auto& model = dialog.model();
  // The session is built from the profile the dialog connected with, and it connects at once.
  OpenConnection(windows::SessionSettingsFromProfile(model.user(), data_dir_, model.profile()), true);
  return true;
}

bool Desktop::OpenLinkFile(const std::filesystem::path& file) {
  startup_done_ = true;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    QMessageBox::warning(frame_.get(), "TORVAXP", QString::fromStdString(file.string()) + " not found");
    return false;
  }
  std::ostringstream contents;
  contents << in.rdbuf();
  const windows::LinkFileResult parsed = windows::ParseLinkFile(contents.str());
  if (!parsed.link) {
    QMessageBox::warning(frame_.get(), "TORVAXP", FromCp874(parsed.error));
    return false;
  }
  const windows::LinkFile& link = *parsed.link;
  // When a connection to the link's server already exists, that window is brought forward and no
  // new connection is made.
  if (windows::Connection* c = connections_->FindServer(link.server)) {
    irc::ServerWindow& w = c->server();
    if (ServerView* view = frame_->ViewOf(*c))
      frame_->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
    auto& pending = w.rejoin_list();
    // Compared without case: with "#Thai" pending, a link to "#thai" counts as already queued and
    // is not added again.
    const bool already = !link.channel.empty() &&
                         std::any_of(pending.begin(), pending.end(),
                                     [&](const std::string& ch) { return text::EqualsNoCase(ch, link.channel); });
    w.Show(display::kNotice, windows::LinkJoinLine(link, already));
    if (link.channel.empty()) return true;
    // Logged in means the channel is joined now. Otherwise the channel waits in the rejoin list
    // and a connection is started only when none is connecting or connected.
    if (w.logged_in()) {
      w.ExecuteLine("/JOIN " + link.channel);
    } else {
      if (!already) pending.push_back(link.channel);
      if (!w.connecting() && !w.connected()) w.ConnectOrCancel();
    }
    return true;
  }
  irc::SessionSettings settings =
      windows::SessionSettingsFromProfile(config::ReadProfileUser(config::DefaultProfilePath(data_dir_)), data_dir_);
  settings.connection_entry = windows::LinkConnectionEntry(link);
  // The connection is opened without connecting, so the channel can be queued in the rejoin list
  // before ConnectOrCancel starts it.
  ServerView* view = OpenConnection(std::move(settings), false);
  if (!view) return false;
  if (!link.channel.empty()) view->window().rejoin_list().push_back(link.channel);
  view->window().ConnectOrCancel();
  return true;
}

void Desktop::DeferredStartup(const std::optional<std::filesystem::path>& link_file) {
  if (startup_done_) return;
  startup_done_ = true;
  if (link_file) {
    // A relative link-file path is taken from the data directory.
    OpenLinkFile(link_file->is_absolute() ? *link_file : data_dir_.path() / *link_file);
    return;
  }
  // Nothing to connect at start (no start-up list, or an empty one): the user is asked
  // at once instead of facing an empty frame.
  const auto list = config::ReadAutoConnList(data_dir_);
  if (!list || list->empty()) {
    OpenConnectionDialog();
    return;
  }
  // Each profile connects only when its own auto_connect is set.
  for (const std::string& name : *list) OpenProfile(name, false);
}

ServerView* Desktop::OpenProfile(const std::filesystem::path& name, bool connect_now) {
  // A plain name is looked up through ProfilePath, while an absolute path is used as given.
  const auto profile = name.is_absolute() ? name : config::ProfilePath(name.string(), data_dir_);
  const config::ProfileUser user = config::ReadProfileUser(profile);
  return OpenConnection(windows::SessionSettingsFromProfile(user, data_dir_, profile),
                        connect_now || user.auto_connect);
}

}  // namespace torva::qt
