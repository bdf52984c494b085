#pragma once
// What the command language's identifiers read from conversation windows: the member
// count, topic and mode string of a channel window. The desktop derives from it to add
// what only the frame knows (the active window, the caption, the clipboard, the
// selected nick).

#include "script/identifiers.h"
#include "services/link_catcher.h"

namespace torva::windows {

class WindowIdentifiers : public script::IdentifierEnvironment {
 public:
  int MemberCount(irc::SessionWindow& window) override;
  std::string Topic(irc::SessionWindow& window) override;
  std::string ModeString(irc::SessionWindow& window) override;
  // The link catcher's selection and the browser's page.
  std::optional<std::string> SelectedLink() override;
  std::optional<Page> BrowserPage() override;

  services::LinkCatcher* link_catcher = nullptr;
};

}  // namespace torva::windows
