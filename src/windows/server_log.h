#pragma once
// The server window's log: a view that writes every line the server window shows to its
// log file and passes every call on to the real view.

#include <filesystem>

#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "windows/log_file.h"

namespace torva::windows {

class ServerLogView final : public irc::ServerWindowView {
 public:
  explicit ServerLogView(irc::ServerWindowView* inner = nullptr, LogFile::Clock clock = {});

  // The server window whose display gets the log's reports; call before Start.
  void Bind(irc::ServerWindow& server) { server_ = &server; }
  // Logs to the file named after the server (LogDir, or `data_dir` when it is empty).
  bool Start(const std::filesystem::path& data_dir);
  void Stop() { log_.Stop(); }
  bool logging() const { return log_.logging(); }
  const std::filesystem::path& path() const { return log_.path(); }

  void AddLine(std::string_view display_line) override;
  void AddKeepAliveLine(std::string_view display_line) override;
  void SetConnectCaption(std::string_view caption) override;
  void SetButtons(const Buttons& buttons) override;
  void ShowToolbar() override;
  void FocusInput() override;

 private:
  irc::ServerWindowView* inner_;
  irc::ServerWindow* server_ = nullptr;
  LogFile log_;
};

}  // namespace torva::windows
