#pragma once
// The kinds of conversation window and the names they are stored under.

#include <string_view>

namespace torva::windows {

enum class WindowKind : unsigned char { kChannel = 0, kQuery = 1, kCollector = 2, kDccChat = 3, kDisplay = 4 };
// "ChannelWindow", "MessageWindow", "NonDedicated", "DccChatWindow", "DisplayWindow": the
// settings sections of each kind's default size.
std::string_view KindName(WindowKind kind);

}  // namespace torva::windows
