// The command words the frame carries out: arranging and closing windows, ending the
// program, logging in with a profile, playing media, and the frame's /SET switches.

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "config/ini_file.h"
#include "config/options.h"
#include "irc/command_table.h"
#include "qt/channel_list_pane.h"
#include "qt/main_window.h"
#include "qt/message_view.h"
#include "qt/qt_text.h"
#include "qt/server_view.h"
#include "qt/text_view.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"
#include "windows/frame_settings.h"
#include "windows/log_file.h"

namespace torva::qt {

using text::Cat;

namespace {

std::string_view FirstWord(std::string_view rest) {
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest.substr(0, rest.find(' '));
}

void ShowError(irc::ServerWindow& server, std::string_view text) {
  server.Show(display::kErrorMessage, text);
  server.ShowSeparator();
}

// Depth first from the last top-level entry backwards, as the toolbar searches too.
QAction* FindIn(const QList<QAction*>& actions, std::string_view name) {
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    QAction* a = *it;
    if (text::EqualsNoCase(a->objectName().toStdString(), name)) return a;
    if (QMenu* sub = a->menu())
      if (QAction* found = FindIn(sub->actions(), name)) return found;
  }
  return nullptr;
}

}  // namespace

QAction* MainWindow::FindMenuItem(std::string_view name) const {
  if (name.empty()) return nullptr;
  // A submenu is found by its own name as well as by its entry's.
  for (QMenu* menu : menuBar()->findChildren<QMenu*>())
    if (!menu->objectName().isEmpty() && text::EqualsNoCase(menu->objectName().toStdString(), name))
      return menu->menuAction();
  return FindIn(menuBar()->actions(), name);
}

void MainWindow::SaveBuffer(ServerView& server, irc::SessionWindow* source, std::string_view file) {
  namespace fs = std::filesystem;
  TextView* view = &server.text();
  std::string window_name = server.window().ServerName();
  if (source) {
    MessageView* m = ViewOf(*source);
    if (!m) return;
    view = &m->text();
    window_name = source->Name();
  }
  // The rows as they are now: the questions below run the event loop, and the window may
  // close meanwhile.
  std::string contents;
  const auto& rows = view->scroller();
  for (int i = 0; i < rows.TextCount(); ++i) {
    contents += rows.Text(i);
    contents += "\r\n";
  }
  const QPointer<ServerView> connection(&server);
  fs::path target;
  if (file.empty()) {
    // The window's name made safe as a file name, in the data directory.
    const QString preset = QString::fromStdString(
        (data_dir_.path() / fs::path(windows::LogFileName(window_name)).replace_extension(".txt")).string());
    const QString chosen = save_buffer_ask
                               ? save_buffer_ask(preset)
                               : QFileDialog::getSaveFileName(this, "Save buffer to disk", preset, "All Files (*)");
    if (chosen.isEmpty()) return;
    target = chosen.toStdString();
  } else {
    target = platform::NameToPath(file);
    if (!target.has_parent_path()) target = data_dir_.path() / target;
  }
  std::error_code ec;
  if (fs::exists(target, ec)) {
    const QString question = QString::fromStdString(target.string()) + " already exists. Overwrite?";
    const bool yes = save_buffer_overwrite ? save_buffer_overwrite(question)
                                           : QMessageBox::question(this, "TORVAXP", question) == QMessageBox::Yes;
    if (!yes) return;
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  if (!out && connection)
    ShowError(connection->window(), Cat({"Unable to save the buffer to ", windows::PathText(target)}));
}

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

// Starts the first of `programs` that can be started, with `args`.
bool StartAny(platform::Launcher& launcher, std::initializer_list<std::string_view> programs,
              const std::vector<std::string>& args) {
  std::string error;
  for (std::string_view program : programs)
    if (!program.empty() && launcher.StartProgram(std::string(program), args, &error)) return true;
  return false;
}

void MainWindow::PlayMedia(ServerView& server, std::string_view file) {
  namespace fs = std::filesystem;
  const fs::path given = platform::NameToPath(file);
  std::vector<fs::path> candidates{given};
  if (!given.has_parent_path()) {
    candidates.clear();
    const std::string& sounds = server.window().settings().options.sound_path;
    if (!sounds.empty()) candidates.push_back(platform::NameToPath(sounds) / given);
    candidates.push_back(data_dir_.Resolve(given.string()));
  }
  std::error_code ec;
  for (const fs::path& found : candidates) {
    if (!fs::is_regular_file(found, ec)) continue;
    // Absolute, so that no player takes a name beginning with "-" for an option.
    const fs::path candidate = fs::absolute(found, ec);
    // The program the desktop opens the file with plays it.
    std::string error;
    if (launcher_->OpenDocument(candidate, &error)) return;
    ShowError(server.window(), Cat({"Unable to play ", file, ": ", text::Utf8ToCp874(error)}));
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
    case irc::kCmdExit: QTimer::singleShot(0, this, [this] { close(); }); return true;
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
      // After the request went out: heard here too (only when sounds are on).
      server.ctcp().sounds().Play(server.window(), {.file = rest}, loop_.NowMs());
      return true;
    case irc::kCmdRunMenu: {
      std::string name(FirstWord(rest));
      text::UpperAZInPlace(name);
      QAction* item = FindMenuItem(name);
      if (!item)
        ShowError(server.window(), Cat({"Menu item not found: ", name}));
      else if (item->menu() || item->isSeparator())
        ShowError(server.window(), Cat({"Menu item has no command: ", name}));
      else
        QTimer::singleShot(0, item, &QAction::trigger);  // as if chosen, once this command is over
      return true;
    }
    case irc::kCmdSpeak: {
      // A speech program of the desktop speaks the text given as its argument: the one
      // the settings name, else the first one installed.
      const auto ini = config::IniFile::Open(windows::MainSettingsPath(data_dir_));
      const std::string program = ini->ReadString("TextToSpeech", "SpeechAppName");
      // "--": text beginning with "-" is spoken, never taken for an option.
      const std::vector<std::string> args{"--", text::Cp874ToUtf8(rest)};
      const bool spoken = !rest.empty() && (program.empty() ? StartAny(*launcher_, {"spd-say", "espeak-ng"}, args)
                                                            : StartAny(*launcher_, {program}, args));
      if (!spoken) ShowError(server.window(), "Unable to speak text.");
      return true;
    }
    case irc::kCmdSaveBuffer: SaveBuffer(server, source, FirstWord(rest)); return true;
    case irc::kCmdSet:
      // The processor runs /SET right after this; its window switches act on these.
      set_server_ = &server;
      set_window_ = source ? ViewOf(*source) : nullptr;
      return false;
    case irc::kCmdPlayMedia: {
      const std::string_view file = FirstWord(rest);
      if (!file.empty()) PlayMedia(server, file);
      return true;
    }
    default: return false;
  }
}

std::string MainWindow::FrameIdentifiers::ActiveWindowName() {
  QWidget* active = frame_.ActiveTabWindow();
  if (auto* sv = dynamic_cast<ServerView*>(active)) return sv->window().ServerName();
  if (auto* m = dynamic_cast<MessageView*>(active); m && m->window()) return m->window()->Name();
  return {};
}

std::string MainWindow::FrameIdentifiers::MainWindowCaption() { return ToCp874(frame_.windowTitle()); }

std::string MainWindow::FrameIdentifiers::ClipboardText() { return ToCp874(QApplication::clipboard()->text()); }

std::optional<std::string> MainWindow::FrameIdentifiers::SelectedNick(irc::SessionWindow& window) {
  MessageView* m = frame_.ViewOf(window);
  if (!m) return std::nullopt;
  std::string nick = m->FirstSelectedNick();
  if (nick.empty()) return std::nullopt;
  return nick;
}

bool MainWindow::Switch(config::SetOption option, bool on, std::string_view, std::string*) {
  using O = config::SetOption;
  // The window the /SET line came from: a conversation window, or the server window.
  MessageView* window =
      set_window_ && set_window_->window() && !set_window_->window()->closed() ? set_window_.data() : nullptr;
  const bool conversation = window && (window->window()->IsChannel() || window->window()->IsQuery());
  switch (option) {
    case O::kToolbar: settings_.show_toolbar = on; break;
    case O::kTabs: settings_.window_tabs = on; break;
    case O::kStatusBar: settings_.hintbar = on; break;
    case O::kChanList:
      if (set_server_) set_server_->channelList()->setVisible(on);
      return true;
    case O::kCmdBar:
      if (set_server_) set_server_->commandBar()->setVisible(on);
      return true;
    case O::kTimestamps:
      if (window)
        window->text().scroller().SetUseTimeStamps(on);
      else if (set_server_ && !set_window_)
        set_server_->text().scroller().SetUseTimeStamps(on);
      return true;
    case O::kLogs:
      if (conversation) on ? window->window()->StartLog() : window->window()->StopLog();
      return true;
    case O::kTag:
      if (conversation) window->ShowHeader(on);
      return true;
    case O::kOpPanel:
      if (conversation) window->SetOpControls(on);
      return true;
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
