#pragma once
// What the command language's identifiers read from conversation windows: the member
// count, topic and mode string of a channel window. The desktop derives from it to add
// what only the frame knows (the active window, the caption, the clipboard, the
// selected nick).

#include "fserve/file_server.h"
#include "script/identifiers.h"
#include "services/link_catcher.h"

namespace torva::services {
class IdentServer;
}

namespace torva::windows {

class WindowIdentifiers : public script::IdentifierEnvironment {
 public:
  int MemberCount(irc::SessionWindow& window) override;
  std::string Topic(irc::SessionWindow& window) override;
  std::string ModeString(irc::SessionWindow& window) override;
  // $IDENTD: the user id the program's ident server offers (empty without one).
  std::string IdentUserId() override;
  void SetIdentServer(const services::IdentServer* ident) { ident_ = ident; }
  int FileServerConnections() override {
    return file_server_ && file_server_->open() ? file_server_->connection_count() : 0;
  }
  // The program's file server, once made.
  void SetFileServer(const fserve::FileServer* server) { file_server_ = server; }
  // The link catcher's selection and the browser's page.
  std::optional<std::string> SelectedLink() override;
  std::optional<Page> BrowserPage() override;

  services::LinkCatcher* link_catcher = nullptr;

 private:
  const services::IdentServer* ident_ = nullptr;
  const fserve::FileServer* file_server_ = nullptr;
};

}  // namespace torva::windows
