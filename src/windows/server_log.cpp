/*
 * Wraps a server window's view so that each line it shows, keep-alive lines included, is also
 * written to a log file, while caption, button, toolbar and focus calls only pass to the inner
 * view. The log's own reports go to the bound server window's display, so Bind must come before
 * Start, and the inner view may be absent.
 */
#include "windows/server_log.h"

namespace torva::windows {

ServerLogView::ServerLogView(irc::ServerWindowView* inner, LogFile::Clock clock)
    : inner_(inner),
      log_(
          [this](display::Category category, std::string_view text) {
            // server_ is read when a report arrives, so reports made before Bind are dropped.
            if (server_) server_->Show(category, text);
          },
          std::move(clock)) {}

bool ServerLogView::Start(const std::filesystem::path& data_dir) {
  if (log_.logging()) return true;
  // Without a bound server there is no name or log directory to build the path from.
  if (!server_) return false;
  return log_.Start(LogFolder(server_->settings().options.log_directory, data_dir) /
                    LogFileName(server_->ServerName()));
}

void ServerLogView::AddLine(std::string_view display_line) {
  if (inner_) inner_->AddLine(display_line);
  log_.WriteLine(display_line);
}

void ServerLogView::AddKeepAliveLine(std::string_view display_line) {
  if (inner_) inner_->AddKeepAliveLine(display_line);
  log_.WriteLine(display_line);
}

void ServerLogView::SetConnectCaption(std::string_view caption) {
  if (inner_) inner_->SetConnectCaption(caption);
}

void ServerLogView::SetButtons(const Buttons& buttons) {
  if (inner_) inner_->SetButtons(buttons);
}

void ServerLogView::ShowToolbar() {
  if (inner_) inner_->ShowToolbar();
}

void ServerLogView::FocusInput() {
  if (inner_) inner_->FocusInput();
}

}  // namespace torva::windows
