/*
 * Turns the text typed into a conversation window's input box into protocol lines and acts on
 * them. Enter splits the box's text with SplitTypedText, which cuts each non-command line with
 * TakePiece and shrinks a piece until it fits together with the codes ClosingCodes adds. Each
 * piece then passes the input hook, and HandleInput closes its codes, records it in the history
 * and sends it as a command, a DCC chat line or a PRIVMSG. Nick completion, history browsing and
 * key alias names serve the box's other keys.
 */
#include "windows/input_line.h"

#include <memory>

#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::windows {

using text::Cat;

namespace {
// "PRIVMSG " + name + " :" around the text of a message line.
constexpr std::size_t kPrivmsgOverhead = 10;
constexpr std::size_t kMaxProtocol = 510;
constexpr std::size_t kMinPiece = 16;
}  // namespace

std::string_view TakePiece(std::string_view& text, std::size_t max) {
  // A zero max is taken as one, so every call removes at least one byte from text and the caller's
  // loops always make progress.
  if (max == 0) max = 1;
  if (text.size() <= max) {
    const std::string_view all = text;
    text = {};
    return all;
  }
  std::size_t cut;
  const auto space = text.substr(0, max).rfind(' ');
  if (space != std::string_view::npos) {
    cut = space + 1;  // the space ends the first piece
  } else {
    // With no space, the cut steps back while the byte at the cut is a Thai combining mark, so the
    // mark stays with its letter; it never goes below one byte, and text[cut] exists because text
    // is longer than max.
    cut = max;
    while (cut > 1 && text::IsThaiCombiningByte(static_cast<unsigned char>(text[cut]))) --cut;
  }
  const std::string_view piece = text.substr(0, cut);
  text.remove_prefix(cut);
  return piece;
}

std::string ClosingCodes(std::string_view text) {
  bool on[32] = {};
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // Each code byte flips its own flag, so a code that appears an even number of times ends up
    // off; 3 and 4 are skipped, so they are never closed here.
    if (b < 32 && b != 3 && b != 4) on[b] = !on[b];
  }
  std::string closing;
  for (int b = 0; b < 32; ++b)
    if (on[b]) closing += static_cast<char>(b);
  return closing;
}

std::vector<std::string> SplitTypedText(std::string_view text, std::string_view window_name) {
  // room is 500 bytes. A window name of 20 bytes gives a limit of 480; a name of 484 bytes or more
  // gives kMinPiece (16), so the limit never reaches zero.
  const std::size_t room = kMaxProtocol - kPrivmsgOverhead;
  const std::size_t limit = window_name.size() + kMinPiece < room ? room - window_name.size() : kMinPiece;
  std::vector<std::string> pieces;
  while (!text.empty()) {
    const auto brk = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, brk);
    // A "\r\n" pair leaves an empty line between its two bytes, which the next check drops.
    text = brk == std::string_view::npos ? std::string_view{} : text.substr(brk + 1);
    if (line.empty()) continue;
    if (line.front() == '/') {  // a command is never cut: its tail would go out as a message
      pieces.emplace_back(line);
      continue;
    }
    while (!line.empty()) {
      // Shrink the piece until it fits together with the codes that close it.
      std::size_t max = limit;
      for (;;) {
        std::string_view rest = line;
        const std::string_view piece = TakePiece(rest, max);
        const std::size_t closing = ClosingCodes(piece).size();
        // Once max reaches one, the piece is taken even if its codes overflow, so the loop always
        // ends.
        if (piece.size() + closing <= limit || max <= 1) {
          pieces.emplace_back(piece);
          line = rest;
          break;
        }
        // Leaves room for the closing codes and always shrinks. For example, a 480-byte piece with
        // 2 closing codes and limit 480 gives max = min(479, 478) = 478.
        max = std::min(piece.size() - 1, limit - std::min(limit - 1, closing));
      }
    }
  }
  return pieces;
}

std::string KeyAliasName(std::string_view key, bool shift, bool ctrl, bool alt) {
  std::string name;
  if (alt) name += 'A';
  if (ctrl) name += 'C';
  if (shift) name += 'S';
  name += text::UpperAZ(key);
  return name;
}

std::optional<std::string> CompleteNick(const MemberList& members, std::string_view input) {
  // find_first_of returns npos when there is no line break; min turns that into the whole input.
  const std::size_t line_end = std::min(input.find_first_of("\r\n"), input.size());
  const std::string_view first = input.substr(0, line_end);
  const auto space = first.rfind(' ');
  const std::size_t word_start = space == std::string_view::npos ? 0 : space + 1;
  const std::string_view word = first.substr(word_start);
  // An input ending in a space has an empty last word, so nothing is completed.
  if (word.empty()) return std::nullopt;
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The result keeps the text before the word and any lines after the first. For example, "hi
    // jo" with member "John" becomes "hi John ".
    const std::string& nick = members.at(i).nick;
    if (text::StartsWithNoCase(nick, word))
      return Cat({input.substr(0, word_start), nick, " ", input.substr(line_end)});
  }
  return std::nullopt;
}

std::string InputLine::Enter(std::string_view text) {
  // Holds the window alive while hooks and commands run, since any of them may close it; closed()
  // is therefore checked before and after each hook.
  auto keep = window_.shared_from_this();
  const std::string after = window_.kind() == WindowKind::kCollector ? "/msg " : "";
  for (const auto& piece : SplitTypedText(text, window_.Name())) {
    if (window_.closed()) break;
    // A false from the input hook skips the piece without sending it.
    if (!processor_.hooks().RaiseInput(window_.server(), &window_, piece) || window_.closed()) continue;
    HandleInput(piece, true);
  }
  return after;
}

void InputLine::HandleInput(std::string_view text, bool add_to_history) {
  std::string line = Cat({text, ClosingCodes(text)});
  // The history keeps at most irc::kMaxCommandLine bytes of the line, closing codes included.
  if (add_to_history) history_.Add(line.substr(0, irc::kMaxCommandLine));
  if (!line.empty() && line.front() == '/') {
    processor_.ExecuteLine(&window_, line);
  } else if (!window_.AcceptsTypedText()) {
    return;
  } else if (window_.IsDccChat()) {
    if (line.empty()) return;
    // dcc_send, when set, is used instead of the window's own SendChatLine.
    const bool sent = dcc_send ? dcc_send(line) : window_.SendChatLine(line);
    // A chat that is not connected: the text goes to the nick as a private message.
    if (!sent) processor_.ExecuteLine(&window_, Cat({"/PRIVMSG ", window_.Name(), " :", line}));
  } else {
    // The colon keeps a text that itself starts with one.
    processor_.ExecuteLine(&window_, Cat({"/PRIVMSG ", window_.Name(), " :", line}));
  }
}

std::optional<std::string> InputLine::HistoryUp() {
  const std::string* line = history_.Back();
  if (!line) return std::nullopt;
  return *line;
}

std::string InputLine::HistoryDown() {
  if (window_.kind() == WindowKind::kCollector && recent && !recent->names().empty()) {
    const int n = static_cast<int>(recent->names().size());
    // Steps back from the newest correspondent and wraps; a cursor out of range, after the list
    // shrank, restarts at the newest. With 3 names the cursor goes -1, 2, 1, 0, 2.
    recent_cursor_ = recent_cursor_ <= 0 || recent_cursor_ > n ? n - 1 : recent_cursor_ - 1;
    return Cat({"/msg ", recent->names()[static_cast<std::size_t>(recent_cursor_)], " "});
  }
  // Outside the collector, Down only ends history browsing and returns an empty text.
  history_.Reset();
  return {};
}

bool InputLine::RunKeyAlias(std::string_view key, bool shift, bool ctrl, bool alt,
                            const std::vector<std::string>& selected) {
  std::string args;
  for (const auto& s : selected) {
    if (!args.empty()) args += ' ';
    args += s;
  }
  // The selected names, joined by single spaces, are the alias's arguments.
  return processor_.hooks().RunAlias(window_.server(), &window_, KeyAliasName(key, shift, ctrl, alt), args);
}

}  // namespace torva::windows
