#pragma once
// The input line of a conversation window as a model: what Enter sends (lines split and
// cut so that every protocol line fits, open formatting codes closed), the history, nick
// completion and the names of the key aliases. The widget shows the text and calls these.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "irc/command_processor.h"
#include "windows/input_history.h"
#include "windows/message_window.h"

namespace torva::windows {

// The next piece of `text`, at most `max` bytes: cut after the last space within it, else
// at `max` but never between a Thai letter and its marks.
std::string_view TakePiece(std::string_view& text, std::size_t max);

// The bytes that close what the text leaves open: every code byte below 32 other than 3
// (colour) and 4 (end of run) toggles; those on at the end, once each, ascending.
std::string ClosingCodes(std::string_view text);

// The lines Enter sends for `text` typed in a window named `window_name`: split at line
// breaks (empty lines dropped), a line that is not a command cut into pieces each of
// which, with its closing codes, fits a "PRIVMSG <name> :" protocol line.
std::vector<std::string> SplitTypedText(std::string_view text, std::string_view window_name);

// The key alias of Esc or F1-F12 with modifiers: "A", "C", "S" in front as held (Alt,
// Ctrl, Shift), e.g. Ctrl+Shift+F2 is "CSF2".
std::string KeyAliasName(std::string_view key, bool shift, bool ctrl, bool alt);

// Tab: the last word of the first line completed to the first member in list order whose
// nick begins with it (A-Z case ignored), plus a space; nothing when none matches.
std::optional<std::string> CompleteNick(const MemberList& members, std::string_view input);

class InputLine {
 public:
  InputLine(MessageWindow& window, irc::CommandProcessor& processor) : window_(window), processor_(processor) {}

  // Enter with the whole text of the box; returns what the box holds afterwards ("" or,
  // in the collector, "/msg ").
  std::string Enter(std::string_view text);
  // One line to send: codes closed, kept in the history when asked, then a command runs,
  // a DCC chat sends it, anything else goes to the window's name as a message.
  void HandleInput(std::string_view text, bool add_to_history);

  // Up and Down: the text for the box (nothing: leave it).
  std::optional<std::string> HistoryUp();
  std::string HistoryDown();
  // Esc and F-keys: runs the key alias for the selected members; false when none exists.
  bool RunKeyAlias(std::string_view key, bool shift, bool ctrl, bool alt, const std::vector<std::string>& selected);

  InputHistory& history() { return history_; }
  // Sends a line of a DCC chat (false: not connected); unset, the window's own chat sends it.
  std::function<bool(std::string_view)> dcc_send;
  // The program's recent correspondents, browsed with Down in the collector.
  RecentCorrespondents* recent = nullptr;
  // /AUTOTYPE: the widget replaces its text, or appends to it.
  std::function<void(std::string_view text, bool append)> put_text;

 private:
  MessageWindow& window_;
  irc::CommandProcessor& processor_;
  InputHistory history_;
  int recent_cursor_ = -1;
};

}  // namespace torva::windows
