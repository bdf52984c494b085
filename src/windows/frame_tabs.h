#pragma once
// The main frame's window tabs: one per server or message window, in creation order,
// each with a colour state (the window's attention flag plus twice the "TabOption"
// setting; the view draws state 2 and attention in red). Selecting a tab activates its
// window and clears the window's attention. A once-per-second tick blinks marked tabs
// when "TabBlink" is on.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torva::windows {

// A window as the tab list knows it: an opaque identity.
using TabWindow = const void*;

struct WindowTab {
  TabWindow window = nullptr;
  std::string caption;
  bool attention = false;
  int color_state = 0;
};

class FrameTabs {
 public:
  // "TabOption" (0 or 1) and "TabBlink".
  void SetOptions(int tab_option, bool blink);

  // Appends a tab and selects it.
  void AddWindowTab(TabWindow window, std::string_view caption);
  void RenameWindowTab(TabWindow window, std::string_view caption);
  void RemoveWindowTab(TabWindow window);
  // Selects the tab and clears the window's attention.
  void ActivateWindowTab(TabWindow window);
  // Text arrived in the window: an inactive window's tab is marked.
  void MarkWindowTab(TabWindow window);
  // The once-per-second blink.
  void Tick();

  TabWindow ActiveTabWindow() const;
  std::optional<std::size_t> IndexOf(TabWindow window) const;
  const std::vector<WindowTab>& tabs() const { return tabs_; }
  // Whether the view draws this tab's text in red.
  static bool DrawsRed(const WindowTab& tab) { return tab.color_state == 2 || (tab.color_state & 1) != 0; }

 private:
  int StateOf(const WindowTab& tab) const { return (tab.attention && blink_on_ ? 1 : 0) + 2 * tab_option_; }

  std::vector<WindowTab> tabs_;
  std::optional<std::size_t> active_;
  int tab_option_ = 0;
  bool blink_ = true;
  bool blink_on_ = true;
};

}  // namespace torva::windows
