/*
 * Connects the popup trees to a connection's script engine and command processor. PopupParameters
 * turns a window and its selected members into the variables a body sees, and RunPopupBody hands
 * the body to the script with them. ChooseMainMenuItem and PopupCommand find an entry by name in
 * the connection list's PopupSet and run it through RunPopupBody. ChooseMainMenuItem also defers
 * the run to the event loop.
 */
#include "windows/popup_runner.h"

#include "irc/char_set.h"
#include "irc/tokenizer.h"
#include "text/byte_string.h"
#include "windows/connection.h"
#include "windows/main_menu.h"
#include "windows/member_list.h"
#include "windows/message_window.h"

namespace torva::windows {

using text::Cat;

script::VariableList PopupParameters(const MessageWindow& window, const std::vector<std::string>& selected) {
  script::VariableList params;
  if (window.IsChannel()) {
    int n = 0;
    // Two selected entries give "1" and "2", each the nick parsed from its entry, in selection
    // order.
    for (const std::string& entry : selected) params.Append(text::IntToStr(++n), MemberEntry::Parse(entry).nick);
  } else {
    const std::string nick = window.Name();
    params.Append("1", nick);
    params.Append("nick", nick);
    params.Append("address", window.peer_address());
    params.Append("addrmask", window.peer_mask());
  }
  params.Append("#", window.Name());
  return params;
}

bool RunPopupBody(Connection& c, irc::SessionWindow* window, const std::vector<std::string>& body,
                  const std::vector<std::string>& selected) {
  // dynamic_cast of a null pointer, or of a window that is not a MessageWindow, yields null;
  // either case runs in the server window.
  if (const auto* m = dynamic_cast<const MessageWindow*>(window))
    return c.script().RunAliasBody(window, body, m->Name(), PopupParameters(*m, selected));
  return c.script().RunAliasBody(nullptr, body, c.server().ServerName(), {});
}

FrameView::MenuResult ChooseMainMenuItem(Connection& c, std::string_view name, irc::SessionWindow* active) {
  ConnectionList& list = c.list();
  std::shared_ptr<MessageWindow> keep;
  // The shared pointer keeps the window object alive until the posted task runs, where `closed()`
  // decides whether it still runs.
  if (auto* m = dynamic_cast<MessageWindow*>(active)) keep = m->shared_from_this();
  auto later = [&list, &c, keep](std::function<void(irc::SessionWindow*)> run) {
    c.services().loop.Post([&list, &c, keep, run = std::move(run)] {
      // The connection is held by reference, so its address is checked against the list before
      // anything touches it.
      if (!list.Contains(&c) || (keep && keep->closed())) return;
      run(keep.get());
    });
  };
  if (const PopupItem* item = FindPopupItem(list.popups().menu(PopupPlace::kMainMenu), name)) {
    // The body is copied because a rebuild of the menus before the task runs would replace the
    // item.
    later([&c, body = item->body](irc::SessionWindow* w) { RunPopupBody(c, w, body, {}); });
    return FrameView::MenuResult::kChosen;
  }
  const MainMenuEntry* entry = FindBuiltinMainMenuItem(name);
  if (!entry) return FrameView::MenuResult::kNotFound;
  if (entry->command.empty()) return FrameView::MenuResult::kNoCommand;
  later([&c, command = std::string(entry->command)](irc::SessionWindow* w) { c.processor().ExecuteLine(w, command); });
  return FrameView::MenuResult::kChosen;
}

std::vector<std::string> PopupCommand(Connection& c, std::string_view rest) {
  std::vector<std::string> out;
  irc::DropLeading(rest, irc::kSpace);
  const std::string_view key = irc::NextToken(rest, irc::kSpace);
  if (key.empty()) {
    for (const PopupPlaceInfo& p : PopupPlaces())
      out.push_back(Cat({p.key, " ", c.list().popups().file_name(p.place)}));
    return out;
  }
  const auto place = PopupPlaceByKey(key);
  if (!place) return {Cat({"No such popup menu: ", key})};
  const PopupMenu& menu = c.list().popups().menu(*place);
  const std::string_view name = irc::NextToken(rest, irc::kSpace);
  if (name.empty()) {
    for (const PopupListing& l : ListPopupItems(menu)) {
      std::string body;
      // Command lines are joined with "|" as in the definition file.
      for (const std::string& line : l.item->body) body += (body.empty() ? "" : "|") + line;
      out.push_back(Cat({l.item->name, " ", l.path, ": ", body}));
    }
    return out;
  }
  const PopupItem* item = FindPopupItem(menu, name);
  if (!item) return {Cat({"No such popup entry: ", name})};
  irc::SessionWindow* window = nullptr;
  // An unknown window name returns an error line and runs nothing.
  if (const std::string_view window_name = irc::NextToken(rest, irc::kSpace); !window_name.empty()) {
    window = c.server().FindWindow(window_name, false);
    if (!window) return {Cat({"No such window: ", window_name})};
  }
  std::vector<std::string> selected;
  // Every token after the window name is a selected nick; a run returns no lines to show.
  for (std::string_view nick; !(nick = irc::NextToken(rest, irc::kSpace)).empty();) selected.emplace_back(nick);
  RunPopupBody(c, window, item->body, selected);
  return out;
}

}  // namespace torva::windows
