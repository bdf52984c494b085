/*
 * Maps each window kind to the settings section that holds its default size; a value outside the
 * enum falls back to the display section.
 */
#include "windows/window_kind.h"

namespace torva::windows {

std::string_view KindName(WindowKind kind) {
  switch (kind) {
    case WindowKind::kChannel: return "ChannelWindow";
    case WindowKind::kQuery: return "MessageWindow";
    case WindowKind::kCollector: return "NonDedicated";
    case WindowKind::kDccChat: return "DccChatWindow";
    case WindowKind::kDisplay: return "DisplayWindow";
  }
  return "DisplayWindow";
}

}  // namespace torva::windows
