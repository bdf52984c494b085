#pragma once
// The member commands of a channel window: op, deop, voice and devoice in batches, kick,
// ban and unban by address mask, the kick/ban flows with their questions, and the message
// to all operators. Every command line is run through the command processor in the
// window's context.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "irc/command_processor.h"
#include "irc/session_hooks.h"
#include "windows/message_window.h"

namespace torva::windows {

inline constexpr std::size_t kNicksPerModeLine = 6;
inline constexpr std::size_t kMasksPerModeLine = 3;
inline constexpr std::size_t kNicksPerOpsLine = 8;
inline constexpr std::size_t kMaxProtocolLine = 510;

// How many mode changes go into one line: `batch`, lowered to the server's announced
// limit when there is one.
constexpr std::size_t ModeBatch(std::size_t batch, int server_limit) {
  return server_limit > 0 && static_cast<std::size_t>(server_limit) < batch ? static_cast<std::size_t>(server_limit)
                                                                            : batch;
}

// The "/MODE channel <sign><letter x n> a b ... " lines for the items, `per_line` each.
std::vector<std::string> ModeLines(std::string_view channel, char sign, char letter,
                                   const std::vector<std::string>& items, std::size_t per_line);

// Space-separated names: a name holding "!" stays as given; a member gets "!" + its
// address when known; absent names are kept only with `include_absent`.
std::vector<std::string> ResolveNames(const MessageWindow& window, std::string_view text, bool include_absent);

// The entries at the given list positions: the mark kept, the voice "+" dropped, then
// "!" + address when known.
std::vector<std::string> SelectedMembers(const MessageWindow& window, const std::vector<int>& positions);

// The caption of the op and voice items for a selection ("" when nothing is selected).
enum class Toggle { kOps, kVoice };
std::string_view ToggleCaption(const MessageWindow& window, const std::vector<int>& positions, Toggle what);

// One ban list entry as the window collects it: mask, setter and time separated by tabs
// (the time holds spaces). Missing fields are empty.
struct BanListRow {
  std::string mask, setter, time;
};
BanListRow SplitBanEntry(std::string_view entry);

// The lists members can be added to from the member list.
enum class AddToList { kIgnore, kProtect, kAutoOp, kNotify };

class MemberActions {
 public:
  MemberActions(MessageWindow& window, irc::CommandProcessor& processor, irc::Prompts* prompts = nullptr)
      : window_(window), processor_(processor), prompts_(prompts) {}

  // Operator status: "-" takes it from operators, "+" gives it to the others; the user is
  // left out. A name's status is its mark, or the member list's when it has none.
  void MassMode(const std::vector<std::string>& names, char sign);
  // Toggle Ops / Toggle Voice over list positions: "-" lines for those who have it, "+"
  // lines for the others.
  void ToggleStatus(const std::vector<int>& positions, Toggle what);
  // "/KICK channel nick message" per name.
  void MassKick(const std::vector<std::string>& names, std::string_view message);
  // Bans (or unbans) by mask of `mask_type` (0-5, else BanMethod); a bare nick is looked
  // up first and banned when its address arrives.
  void MassBan(const std::vector<std::string>& names, int mask_type, bool ban);
  // The Kick, Ban and Kick/Ban buttons over the selected names: deop first when banning
  // with DeopOnBan, the kick reason prompt or confirmation.
  void KickBan(const std::vector<std::string>& names, bool kick, bool ban);
  // A message to every operator of the channel listed before the first non-operator.
  void SendToAllOps(std::string_view target, std::string_view command, std::string_view text);

  // Ban list: asks the server for it; at its end, the rows for the ban list window, or,
  // with none, the line saying so in the server window (and no rows).
  void RequestBanList();
  std::vector<BanListRow> BanListDone(const std::vector<std::string>& entries);
  // Lifts the selected bans, three masks per line.
  void Unban(const std::vector<std::string>& masks);

  // The channel mode dialog's OK: the full mode text of the boxes (without "k" when the
  // key is empty), and the topic when it was changed.
  void ApplyModeDialog(const ChannelModes& boxes, std::string_view topic);

  // Adds each selected member ("nick" or "nick!address") to a list after the entry
  // dialog; a member whose address is unknown is looked up and entered as "*@*".
  void AddSelectedToList(const std::vector<std::string>& selected, AddToList list);

 private:
  void Execute(std::string_view line) { processor_.ExecuteLine(&window_, line); }
  std::size_t Batch(std::size_t batch) const { return ModeBatch(batch, processor_.support().mode_limit); }
  const config::OptionsRecord& Options() const { return window_.server().settings().options; }

  MessageWindow& window_;
  irc::CommandProcessor& processor_;
  irc::Prompts* prompts_;
};

}  // namespace torva::windows
