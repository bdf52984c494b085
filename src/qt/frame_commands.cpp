// The command words the frame carries out: arranging and closing windows, ending the
// program, logging in with a profile, playing media, and the frame's /SET switches.

#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <filesystem>
#include <system_error>

#include "config/options.h"
#include "irc/command_table.h"
#include "qt/main_window.h"
#include "qt/message_view.h"
#include "qt/qt_text.h"
#include "qt/server_view.h"
#include "text/byte_string.h"

namespace torva::qt {

using text::Cat;

namespace {

constexpr int kErrorCategory = 15;

std::string_view FirstWord(std::string_view rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest.substr(0, rest.find(' '));
}

void ShowError(irc::ServerWindow& server, std::string_view text) {
  server.Show(kErrorCategory, text);
  server.ShowSeparator();
}

}  // namespace

QMdiSubWindow* MainWindow::CommandTarget(ServerView& server, irc::SessionWindow* source, std::string_view name) const {
  QWidget* view = nullptr;
  if (!name.empty()) {
    bool is_server = false;
    irc::SessionWindow* w = server.window().FindWindow(name, false, &is_server);
    if (w)
      view = ViewOf(*w);
    else if (is_server)
      view = &server;
  } else if (source) {
    view = ViewOf(*source);
  } else {
    view = &server;
  }
  return view ? qobject_cast<QMdiSubWindow*>(view->parentWidget()) : nullptr;
}

void MainWindow::PlayMedia(ServerView& server, std::string_view file) {
  namespace fs = std::filesystem;
  const fs::path given = FromCp874(file).toStdString();
  std::vector<fs::path> candidates{given};
  if (!given.has_parent_path()) {
    candidates.clear();
    const std::string& sounds = server.window().settings().Options.SoundPath;
    if (!sounds.empty()) candidates.push_back(fs::path(FromCp874(sounds).toStdString()) / given);
    candidates.push_back(data_dir_.Resolve(given.string()));
  }
  std::error_code ec;
  for (const fs::path& candidate : candidates) {
    if (!fs::is_regular_file(candidate, ec)) continue;
    std::string error;
    if (!launcher_->OpenDocument(candidate, &error))
      ShowError(server.window(), Cat({"Unable to play ", file, ": ", ToCp874(QString::fromStdString(error))}));
    return;
  }
  ShowError(server.window(), Cat({"File not found: ", file}));
}

bool MainWindow::RunFrameCommand(ServerView& server, irc::SessionWindow* source, int id, std::string_view word,
                                 std::string_view rest) {
  (void)word;
  switch (id) {
    case irc::kCmdClose:  // only the server window itself comes here
    case irc::kCmdMin:
    case irc::kCmdMax:
    case irc::kCmdRestore: {
      QMdiSubWindow* sub = CommandTarget(server, source, FirstWord(rest));
      if (!sub) return true;  // no window of that name: nothing happens
      if (id == irc::kCmdClose)
        QTimer::singleShot(0, sub, [sub] { sub->close(); });  // not under the running command
      else if (id == irc::kCmdMin)
        sub->showMinimized();
      else if (id == irc::kCmdMax)
        sub->showMaximized();
      else
        sub->showNormal();
      return true;
    }
    case irc::kCmdTile: mdi_->tileSubWindows(); return true;
    case irc::kCmdCascade: mdi_->cascadeSubWindows(); return true;
    case irc::kCmdExit:
      QTimer::singleShot(0, this, [this] { close(); });
      return true;
    case irc::kCmdBeep: Beep(); return true;
    case irc::kCmdLogin: {
      const std::string_view name = FirstWord(rest);
      std::error_code ec;
      if (name.empty() || !std::filesystem::is_regular_file(config::ProfilePath(name, data_dir_), ec)) {
        ShowError(server.window(), Cat({"Connection profile not found: ", name}));
        return true;
      }
      const std::string profile(name);
      // The new window must not appear under the command that is still running.
      QTimer::singleShot(0, this, [this, profile] { OpenProfile(profile, true); });
      return true;
    }
    case irc::kCmdChanMode: {
      auto* m = source ? ViewOf(*source) : nullptr;
      if (m && source->IsChannel()) m->OpenModeDialog();
      return true;
    }
    case irc::kCmdAServ: {
      const std::string command(rest);
      for (ServerView* v : serverViews()) v->window().ExecuteLine(command);
      return true;
    }
    case irc::kCmdSound:
    case irc::kCmdMedia:
      // After the request went out: heard here only when sounds are on.
      if (server.window().settings().Options.EnableSounds) PlayMedia(server, rest);
      return true;
    case irc::kCmdPlayMedia: {
      const std::string_view file = FirstWord(rest);
      if (!file.empty()) PlayMedia(server, file);
      return true;
    }
    default: return false;
  }
}

bool MainWindow::Switch(config::SetOption option, bool on, std::string_view, std::string*) {
  switch (option) {
    case config::SetOption::kToolbar: settings_.ShowToolbar = on; break;
    case config::SetOption::kTabs: settings_.WindowTabs = on; break;
    case config::SetOption::kStatusBar: settings_.hintbar = on; break;
    default: return true;
  }
  ApplyFrameSettings();
  return true;
}

void MainWindow::SetText(config::SetOption option, std::string_view text) {
  if (option == config::SetOption::kTitle)
    SetFrameTitle(text);
  else if (option == config::SetOption::kClipText)
    QApplication::clipboard()->setText(FromCp874(text));
}

}  // namespace torva::qt
