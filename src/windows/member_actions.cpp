/*
 * Builds the IRC command lines behind a channel window's member actions and runs each one through
 * the command processor in that window's context. Free helpers turn names and list positions into
 * resolved names, mode lines batched by a per-line count, toggle captions and ban list rows. The
 * MemberActions methods combine these helpers. Each method that runs commands first holds a shared
 * reference to the window so it stays alive, and checks closed() before each further line. Bare
 * nicks for bans go through a WHOIS lookup hook that runs the ban once the address arrives.
 */
#include "windows/member_actions.h"
#include "display/format_codes.h"

#include <algorithm>
#include <memory>

#include "display/categories.h"
#include "irc/match.h"
#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"
#include "windows/input_line.h"

namespace torva::windows {

using namespace torva::text::literals;
using text::Cat;

namespace {

// A name without its address part, mark and voice "+".
MemberEntry Bare(std::string_view name) { return MemberEntry::Parse(name.substr(0, name.find('!'))); }

}  // namespace

// Fills mask, setter and time from tab-separated fields, in that order. Each field stops at the
// next tab, so anything after a third tab is dropped. For example, "m\ts\tt 1" gives mask "m",
// setter "s" and time "t 1". An entry "m" alone leaves setter and time empty.
BanListRow SplitBanEntry(std::string_view entry) {
  BanListRow row;
  std::string* fields[] = {&row.mask, &row.setter, &row.time};
  for (std::string* f : fields) {
    const auto tab = entry.find('\t');
    *f = entry.substr(0, tab);
    if (tab == std::string_view::npos) break;
    entry.remove_prefix(tab + 1);
  }
  return row;
}

// Splits the items into groups of per_line, and the last group holds the remainder. A per_line of
// zero is treated as one so the index always advances. For example, seven nicks with per_line 3,
// sign '+' and letter 'o' give "/MODE #c +ooo a b c ", "/MODE #c +ooo d e f " and "/MODE #c +o g
// ". Each line ends with a space. No items give no lines.
std::vector<std::string> ModeLines(std::string_view channel, char sign, char letter,
                                   const std::vector<std::string>& items, std::size_t per_line) {
  std::vector<std::string> lines;
  if (per_line == 0) per_line = 1;
  for (std::size_t i = 0; i < items.size(); i += per_line) {
    const std::size_t n = std::min(per_line, items.size() - i);
    std::string line = Cat({"/MODE ", channel, " "});
    line += sign;
    line.append(n, letter);
    line += ' ';
    for (std::size_t j = i; j < i + n; ++j) line.append(items[j]).append(" ");
    lines.push_back(std::move(line));
  }
  return lines;
}

// Takes space-separated tokens one at a time and skips empty ones. Member lookup uses the list's
// Get, which is keyed by bare nick. A token written with a mark or a voice '+' is therefore not
// found as a member.
std::vector<std::string> ResolveNames(const MessageWindow& window, std::string_view text, bool include_absent) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::string_view name = irc::TakeToken(text, irc::kSpace);
    if (name.empty()) continue;
    if (name.find('!') != std::string_view::npos) {
      out.emplace_back(name);
    } else if (const MemberEntry* m = window.members().Get(name)) {
      out.push_back(m->address ? Cat({name, "!", m->address->address}) : std::string(name));
    } else if (include_absent) {
      out.emplace_back(name);
    }
  }
  return out;
}

// Positions outside the list are skipped, so a stale selection yields fewer names. The voice flag
// is never written, unlike in MemberEntry::Display.
std::vector<std::string> SelectedMembers(const MessageWindow& window, const std::vector<int>& positions) {
  std::vector<std::string> out;
  const MemberList& list = window.members();
  for (int p : positions) {
    if (p < 0 || static_cast<std::size_t>(p) >= list.size()) continue;
    const MemberEntry& m = list.at(static_cast<std::size_t>(p));
    std::string s;
    if (m.mark) s += m.mark;
    s += m.nick;
    if (m.address) s.append("!").append(m.address->address);
    out.push_back(std::move(s));
  }
  return out;
}

// Counts the valid selected positions and how many already have the status: the '@' mark for ops,
// or the voice flag. If all have it, the caption is the take caption; if none do, the give
// caption; a mix gives the toggle caption. With no valid position the caption is the plain item
// name. For example, three voiced members out of three give "Take Voice".
std::string_view ToggleCaption(const MessageWindow& window, const std::vector<int>& positions, Toggle what) {
  std::size_t with = 0, total = 0;
  for (int p : positions) {
    if (p < 0 || static_cast<std::size_t>(p) >= window.members().size()) continue;
    const MemberEntry& m = window.members().at(static_cast<std::size_t>(p));
    ++total;
    if (what == Toggle::kOps ? m.mark == '@' : m.voice) ++with;
  }
  if (what == Toggle::kOps) {
    if (total == 0) return "Operator";
    if (with == total) return "ปลดออก  "_cp874;
    return with == 0 ? "แต่งตั้ง"_cp874 : "Toggle Ops";
  }
  if (total == 0) return "Voice";
  if (with == total) return "Take Voice";
  return with == 0 ? "Give Voice" : "Toggle Voice";
}

// Reduces each name to its bare nick and mark, and leaves out the user's own nick. If the name
// carries no mark, the member list's mark decides. A '.' mark counts as non-operator. Sign '-'
// picks operators and '+' picks the others. For example, "@ann" plus "bob", who is an op in the
// list, with '-' picks both.
void MemberActions::MassMode(const std::vector<std::string>& names, char sign) {
  auto keep = window_.shared_from_this();
  std::vector<std::string> picked;
  for (const auto& name : names) {
    const MemberEntry bare = Bare(name);
    if (bare.nick.empty() || text::EqualsNoCase(bare.nick, window_.server().CurrentNick())) continue;
    bool op = bare.mark == '@';
    if (!bare.mark)
      if (const MemberEntry* m = window_.members().Get(bare.nick)) op = m->mark == '@';
    if (sign == '-' ? op : !op) picked.push_back(bare.nick);
  }
  for (const auto& line : ModeLines(window_.Name(), sign, 'o', picked, Batch(kNicksPerModeLine))) {
    // Running a line can close the window, so the check comes before every line.
    if (window_.closed()) return;
    Execute(line);
  }
}

// Splits the valid positions into members who have the status and members who do not. All '-'
// lines are sent before all '+' lines. For example, a voice toggle over voiced ann and unvoiced
// bob sends "/MODE #c -v ann " and then "/MODE #c +v bob ". The user's own nick is not excluded
// here.
void MemberActions::ToggleStatus(const std::vector<int>& positions, Toggle what) {
  auto keep = window_.shared_from_this();
  std::vector<std::string> take, give;
  for (int p : positions) {
    if (p < 0 || static_cast<std::size_t>(p) >= window_.members().size()) continue;
    const MemberEntry& m = window_.members().at(static_cast<std::size_t>(p));
    (what == Toggle::kOps ? m.mark == '@' : m.voice) ? take.push_back(m.nick) : give.push_back(m.nick);
  }
  const char letter = what == Toggle::kOps ? 'o' : 'v';
  const std::size_t batch = Batch(kNicksPerModeLine);
  for (auto* group : {&take, &give}) {
    for (const auto& line : ModeLines(window_.Name(), group == &take ? '-' : '+', letter, *group, batch)) {
      if (window_.closed()) return;
      Execute(line);
    }
  }
}

// Sends one /KICK per name, all with the same message. Each name loses its address part, mark and
// voice '+', and a name that ends up empty is skipped.
void MemberActions::MassKick(const std::vector<std::string>& names, std::string_view message) {
  auto keep = window_.shared_from_this();
  for (const auto& name : names) {
    if (window_.closed()) return;
    const MemberEntry bare = Bare(name);
    if (!bare.nick.empty()) Execute(Cat({"/KICK ", window_.Name(), " ", bare.nick, " ", message}));
  }
}

// Resolves the mask type once, from mask_type or else the BanMethod option. Each name loses one
// leading '@', '.' or '+'. A full address becomes a mask at once, and is kept as given if it
// already holds '*'. Bare nicks are collected and handled only after all mask lines have been
// sent.
void MemberActions::MassBan(const std::vector<std::string>& names, int mask_type, bool ban) {
  auto keep = window_.shared_from_this();
  const int type = irc::MaskTypeOrBanMethod(mask_type, Options().ban_method);
  std::vector<std::string> masks;
  std::vector<std::string> bare_nicks;
  for (std::string_view name : names) {
    if (!name.empty() && (name.front() == '@' || name.front() == '.' || name.front() == '+')) name.remove_prefix(1);
    if (name.empty()) continue;
    if (irc::IsFullAddress(name)) {
      masks.push_back(name.find('*') != std::string_view::npos ? std::string(name) : irc::MakeAddressMask(type, name));
    } else {
      bare_nicks.emplace_back(Bare(name).nick);
    }
  }
  for (const auto& line : ModeLines(window_.Name(), ban ? '+' : '-', 'b', masks, Batch(kMasksPerModeLine))) {
    if (window_.closed()) return;
    Execute(line);
  }
  // A nick without an address: ask for it, and ban when the answer comes.
  for (const auto& nick : bare_nicks) {
    if (window_.closed()) return;
    // Registers the lookup before the WHOIS is sent. The key is the A-Z-lowered nick and the
    // channel. The registered action is a /ban or /unban line carrying irc::kLookupFullAddress and
    // the resolved mask type.
    processor_.hooks().AddLookup(
        window_.server(), irc::LookupKind::kWhois, text::LowerAZ(nick), window_.Name(),
        Cat({ban ? "/ban " : "/unban ", window_.Name(), " ", irc::kLookupFullAddress, " ", text::IntToStr(type)}));
    Execute(Cat({"/WHOIS ", nick}));
  }
}

// Settles the kick message first. With the prompt option, the user is asked for a line prefilled
// with the default message. Otherwise, with confirm_kicks, the user gets a yes/no question. If
// there is no Prompts object, the user cancels, or the window closed during the question, nothing
// is sent. The order is then deop, ban, kick, and each step is skipped once the window has closed.
void MemberActions::KickBan(const std::vector<std::string>& names, bool kick, bool ban) {
  auto keep = window_.shared_from_this();
  std::string message = Options().default_kick_msg;
  if (kick && Options().prompt_for_kick_msg) {
    if (!prompts_) return;
    auto answer = prompts_->AskLine(
        "เตะ?"_cp874, Cat({"ใส่เหตุผลที่คุณต้องการที่จะเตะผู้เล่นที่เลือกจากห้อง : "_cp874, window_.Name(), "..."}), message);
    if (!answer || window_.closed()) return;
    message = std::move(*answer);
  } else if (kick && Options().confirm_kicks) {
    if (!prompts_ ||
        !prompts_->AskYesNo(Cat({"คุณแน่ใจใหมที่คุณต้องการจะเตะผู้เล่นที่เลือกออกจากห้อง  "_cp874, window_.Name(), "?"})) ||
        window_.closed())
      return;
  }
  if (ban && Options().deop_on_ban) MassMode(names, '-');
  // Passing -1 lets the BanMethod option choose the mask type.
  if (ban && !window_.closed()) MassBan(names, -1, true);
  if (kick && !window_.closed()) MassKick(names, message);
}

// Echoes the text in this window with the ops-only tag, prefixed by "*target*" when the target is
// another window. Because the member list sorts marked members first, the scan stops at the first
// unmarked entry, and any mark counts. The user and the nicks "X" and "W" are left out.
void MemberActions::SendToAllOps(std::string_view target, std::string_view command, std::string_view text) {
  auto keep = window_.shared_from_this();
  constexpr std::string_view kOpsOnly = "-เฉพาะ @- "_cp874;
  const bool same = text::EqualsNoCase(target, window_.Name());
  window_.AddToWindow(same ? Cat({"\x0A", kOpsOnly, text}) : Cat({"\x0A*", target, "* ", kOpsOnly, text}));
  std::vector<std::string> ops;
  const MemberList& list = window_.members();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const MemberEntry& m = list.at(i);
    if (!m.mark) break;
    if (text::EqualsNoCase(m.nick, window_.server().CurrentNick()) || m.nick == "X" || m.nick == "W") continue;
    ops.push_back(m.nick);
  }
  irc::ServerWindow& server = window_.server();
  // Nicks are joined by commas in groups of kNicksPerOpsLine. Each group gets its own lines, which
  // are queued directly on the server rather than run as commands.
  for (std::size_t i = 0; i < ops.size(); i += kNicksPerOpsLine) {
    std::string head = Cat({command, " "});
    for (std::size_t j = i; j < std::min(ops.size(), i + kNicksPerOpsLine); ++j) {
      if (j > i) head += ',';
      head += ops[j];
    }
    head.append(" :").append(kOpsOnly).append(target).append(":");
    // The text goes in as many lines as the protocol line limit needs.
    const std::size_t room = head.size() < kMaxProtocolLine - 16 ? kMaxProtocolLine - head.size() : 16;
    std::string_view rest = text;
    do {
      server.QueueLine(Cat({head, TakePiece(rest, room)}));
    } while (!rest.empty());
  }
}

void MemberActions::RequestBanList() { Execute(Cat({"/MODE ", window_.Name(), " +b"})); }

// Turns each collected entry into a row. When there are no entries, an information line naming the
// channel goes to the server window and the result is empty.
std::vector<BanListRow> MemberActions::BanListDone(const std::vector<std::string>& entries) {
  std::vector<BanListRow> rows;
  for (const auto& e : entries) rows.push_back(SplitBanEntry(e));
  if (rows.empty())
    window_.server().Show(display::kInformation,
                          Cat({"รายชื่อแบน  "_cp874, window_.Name(), " ไม่มี"_cp874, display::MessageMarks(3)}));
  return rows;
}

// Lifts the bans in batches. For example, five masks give a line of three and a line of two,
// unless the server's mode limit is lower.
void MemberActions::Unban(const std::vector<std::string>& masks) {
  auto keep = window_.shared_from_this();
  for (const auto& line : ModeLines(window_.Name(), '-', 'b', masks, Batch(kMasksPerModeLine))) {
    if (window_.closed()) return;
    Execute(line);
  }
}

// With an empty key, the first 'k' is removed from the mode text. The old topic is copied before
// the MODE line runs. /TOPIC is sent only when the dialog's topic differs from it, and an emptied
// topic counts as different.
void MemberActions::ApplyModeDialog(const ChannelModes& boxes, std::string_view topic) {
  auto keep = window_.shared_from_this();
  std::string modes = boxes.ModeText(true);
  if (boxes.key.empty()) {
    const auto k = modes.find('k');
    if (k != std::string::npos) modes.erase(k, 1);
  }
  const std::string old_topic = window_.topic();
  Execute(Cat({"/MODE ", window_.Name(), " ", modes}));
  if (topic != old_topic && !window_.closed()) Execute(Cat({"/TOPIC ", window_.Name(), " ", topic}));
}

// kKinds is indexed by the enum's value, so its order must follow AddToList. The user's own nick
// is refused with an error line. A name without an address triggers a WHOIS and gets the pattern
// "*@*". An entry already matched by the list is skipped with an error. Full-address items are
// matched by address and the others by wildcard on the nick. Otherwise the user edits the proposed
// value: the nick for Notify, nick!address for the rest. A cancel stops the whole loop.
void MemberActions::AddSelectedToList(const std::vector<std::string>& selected, AddToList which) {
  struct Kind {
    std::string_view title, name;
  };
  static constexpr Kind kKinds[] = {
      {"Ignore", "ignore"}, {"Protect", "protection"}, {"Auto Op", "auto op"}, {"Notify", "notification"}};
  const Kind& kind = kKinds[static_cast<int>(which)];
  auto keep = window_.shared_from_this();
  irc::ServerWindow& server = window_.server();
  auto& o = server.settings().options;
  std::vector<std::string>& list = which == AddToList::kIgnore    ? o.ignore_list
                                   : which == AddToList::kProtect ? o.protect_list
                                   : which == AddToList::kAutoOp  ? o.auto_op_list
                                                                  : o.notify_list;
  for (const auto& entry : selected) {
    const MemberEntry bare = Bare(entry);
    if (bare.nick.empty()) continue;
    if (text::EqualsNoCase(bare.nick, server.CurrentNick())) {
      server.Show(display::kErrorMessage, Cat({"You can not add yourself to the ", kind.name, " list."}));
      continue;
    }
    std::string address;
    if (const auto bang = entry.find('!'); bang != std::string::npos) {
      address = entry.substr(bang + 1);
    } else {
      Execute(Cat({"/WHOIS ", bare.nick}));
      if (window_.closed()) return;
      address = "*@*";
    }
    // This is set for every list kind, before the duplicate check, so it is set even when nothing
    // is added.
    o.enable_protect = true;
    const std::string full = irc::FullAddress(bare.nick, address);
    const bool listed = std::any_of(list.begin(), list.end(), [&](const std::string& e) {
      return !e.empty() &&
             (irc::IsFullAddress(e) ? irc::AddressMatches(full, e, false) : irc::WildcardMatch(e, bare.nick));
    });
    if (listed) {
      server.Show(display::kErrorMessage,
                  Cat({"A matching mask for ", bare.nick, " is already in the ", kind.name, " list"}));
      continue;
    }
    if (!prompts_) return;
    const auto value = prompts_->AskLine(kind.title, Cat({"Add the following entry to the ", kind.name, " list."}),
                                         which == AddToList::kNotify ? bare.nick : full);
    if (!value || window_.closed()) return;
    list.push_back(*value);
  }
}

}  // namespace torva::windows
