#include "windows/window_identifiers.h"

#include "services/ident_server.h"
#include "windows/message_window.h"

namespace torva::windows {

namespace {
const MessageWindow* Channel(irc::SessionWindow& window) {
  const auto* w = dynamic_cast<const MessageWindow*>(&window);
  return w && w->IsChannel() && !w->closed() ? w : nullptr;
}
}  // namespace

int WindowIdentifiers::MemberCount(irc::SessionWindow& window) {
  const MessageWindow* w = Channel(window);
  return w ? static_cast<int>(w->members().size()) : 0;
}

std::string WindowIdentifiers::Topic(irc::SessionWindow& window) {
  const MessageWindow* w = Channel(window);
  return w ? w->topic() : std::string();
}

std::string WindowIdentifiers::ModeString(irc::SessionWindow& window) {
  const MessageWindow* w = Channel(window);
  return w ? w->modes().ModeText() : std::string();
}

std::string WindowIdentifiers::IdentUserId() { return ident_ ? ident_->user_id() : std::string(); }

}  // namespace torva::windows
