/*
 * Answers the command language's window and service queries. Channel queries first pass the window
 * through Channel, which admits only an open channel MessageWindow, and yield 0 or an empty string
 * otherwise. The ident, link and browser queries read the ident server and link catcher set by the
 * owner, and return empty results while those are unset.
 */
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
std::optional<std::string> WindowIdentifiers::SelectedLink() {
  return link_catcher ? link_catcher->SelectedEntry() : std::nullopt;
}

std::optional<script::IdentifierEnvironment::Page> WindowIdentifiers::BrowserPage() {
  if (!link_catcher) return std::nullopt;
  Page page;
  page.address = link_catcher->BrowserPage(0);
  // An empty address means there is no page, so the title is never asked for.
  if (page.address.empty()) return std::nullopt;
  page.title = link_catcher->BrowserPage(1);
  return page;
}

}  // namespace torva::windows
