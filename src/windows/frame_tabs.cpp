/*
 * Keeps the tab list model. Each mutator changes the selection or an attention flag and then
 * recomputes the affected color_state through StateOf, which combines attention, the blink phase
 * and tab_option_.
 */
#include "windows/frame_tabs.h"

namespace torva::windows {

void FrameTabs::SetOptions(int tab_option, bool blink) {
  // Any value other than 1 counts as 0.
  tab_option_ = tab_option == 1 ? 1 : 0;
  blink_ = blink;
  // With blinking off the phase stays on, so marked tabs stay lit instead of stopping dark.
  if (!blink_) blink_on_ = true;
  for (auto& t : tabs_) t.color_state = StateOf(t);
}

std::optional<std::size_t> FrameTabs::IndexOf(TabWindow window) const {
  for (std::size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].window == window) return i;
  return std::nullopt;
}

void FrameTabs::AddWindowTab(TabWindow window, std::string_view caption) {
  // A window that already has a tab is only renamed; it is not selected again.
  if (IndexOf(window)) return RenameWindowTab(window, caption);
  tabs_.push_back(WindowTab{window, std::string(caption), false, 2 * tab_option_});
  active_ = tabs_.size() - 1;
}

void FrameTabs::RenameWindowTab(TabWindow window, std::string_view caption) {
  if (const auto i = IndexOf(window)) tabs_[*i].caption = caption;
}

void FrameTabs::RemoveWindowTab(TabWindow window) {
  const auto i = IndexOf(window);
  if (!i) return;
  tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(*i));
  // Removing the selected tab leaves none selected, and removing an earlier tab shifts the index:
  // with C selected among A, B, C, removing A selects index 1, which is still C.
  if (active_ && *active_ == *i)
    active_.reset();
  else if (active_ && *active_ > *i)
    --*active_;
}

void FrameTabs::ActivateWindowTab(TabWindow window) {
  const auto i = IndexOf(window);
  if (!i) return;
  active_ = *i;
  tabs_[*i].attention = false;
  tabs_[*i].color_state = StateOf(tabs_[*i]);
}

void FrameTabs::MarkWindowTab(TabWindow window) {
  const auto i = IndexOf(window);
  // The selected tab is never marked.
  if (!i || (active_ && *active_ == *i)) return;
  tabs_[*i].attention = true;
  tabs_[*i].color_state = StateOf(tabs_[*i]);
}

void FrameTabs::Tick() {
  blink_on_ = blink_ ? !blink_on_ : true;
  for (auto& t : tabs_) t.color_state = StateOf(t);
}

TabWindow FrameTabs::ActiveTabWindow() const { return active_ ? tabs_[*active_].window : nullptr; }

}  // namespace torva::windows
