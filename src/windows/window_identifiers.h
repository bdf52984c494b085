#pragma once
// What the command language's identifiers read from conversation windows: the member
// count, topic and mode string of a channel window. The desktop derives from it to add
// what only the frame knows (the active window, the caption, the clipboard, the
// selected nick).

#include "script/identifiers.h"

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

 private:
  const services::IdentServer* ident_ = nullptr;
};

}  // namespace torva::windows
