// The three passes over a list of command lines: inlining (alias bodies and /EXECREAD
// lines put in place of their calls), substitution (parameters, "#", identifiers, user
// variables, prompts) and execution (%N, \N, $+, $READ, $READINI, $DDE, then the run).
//
// Every value a pass fills in is data (script/script_line.h): the passes after it copy it
// as it stands. A parameter holding "$read x", "%1", "\10" or "a|/quit" is sent as that
// text; it is never read, looked up, turned into a character or split into commands.
#include <algorithm>
#include <memory>
#include <vector>

#include "config/ini_file.h"
#include "irc/command_table.h"
#include "irc/tokenizer.h"
#include "script/command_language.h"
#include "script/words.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::script {

using namespace torva::text::literals;

namespace {

constexpr std::size_t kMaxDdeReply = 65520;
// How the operands "[-Ln] file" are read: /EXECREAD inside an expansion and $READ want
// an upper-case L; $READ's file is one word, /EXECREAD's the rest of the line.
constexpr LineChoice kInlineExecRead{false, false, "Invalid /execread line number:"};
constexpr LineChoice kReadWord{false, true, "Invalid $read line number:"};

// A double-quoted text at the start of `cursor` (after blanks): the text between the
// quotes, the cursor moved past the closing one (to the end when there is none). Without
// an opening quote, the next word.
std::string_view TakeQuoted(std::string_view& cursor) {
  while (!cursor.empty() && cursor.front() == ' ') cursor.remove_prefix(1);
  if (cursor.empty() || cursor.front() != '"') return NextWord(cursor);
  const std::size_t close = cursor.find('"', 1);
  const std::string_view text = cursor.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  cursor.remove_prefix(close == std::string_view::npos ? cursor.size() : close + 1);
  return text;
}

// The rest of a word that a quoted operand ended inside of is dropped.
void SkipRestOfWord(std::string_view& cursor) {
  while (!cursor.empty() && cursor.front() != ' ') cursor.remove_prefix(1);
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsDigit(c); });
}

}  // namespace

// One run of the substitution and execution passes: the parameters, the "#" value, the
// text of the last prompt and the words of "0" (cut once).
class Expansion {
 public:
  Expansion(CommandLanguage& language, irc::SessionWindow* current, std::string_view hash_value,
            const VariableList& params)
      : lang_(language), current_(current), hash_(hash_value), params_(params), param0_(params.Find("0")) {
    if (current_)
      for (const auto& w : lang_.server().windows())
        if (w.get() == current_) window_ = w;
    Recheck();
  }

  bool Inline(ScriptLines& lines);
  bool Substitute(ScriptLines& lines);
  // False when a line failed and the lines after it were not run.
  bool Execute(ScriptLines& lines, ExecuteMode mode);

 private:
  enum class Outcome { kDone, kHalt, kCancel };
  Outcome SubstituteLine(const ScriptLine& line, std::size_t line_no, ScriptLine& out);
  Outcome Prompt(std::string_view word, std::string_view line, std::string_view& cursor, std::size_t word_no,
                 std::size_t line_no, ScriptLine& out);
  Outcome PickFile(bool name_only, std::string_view& cursor, ScriptLine& out);
  bool ExecuteLine(const ScriptLine& line, ScriptLine& out);
  // Appends to an executed line, which stops at 512 characters.
  static std::size_t Room(const ScriptLine& out) { return kMaxExecutedLine - std::min(out.size(), kMaxExecutedLine); }
  static void AppendCode(ScriptLine& out, std::string_view text) { out.AppendCode(text.substr(0, Room(out))); }
  static void AppendValue(ScriptLine& out, std::string_view text) { out.AppendValue(text.substr(0, Room(out))); }
  static void AppendWord(ScriptLine& out, std::string_view text) {
    AppendCode(out, text);
    AppendCode(out, " ");
  }
  static void AppendValueWord(ScriptLine& out, std::string_view text) {
    AppendValue(out, text);
    AppendCode(out, " ");
  }
  void ReadFileLine(std::string_view& cursor, ScriptLine& out);
  void DdeRequest(std::string_view& cursor, ScriptLine& out);
  // The words of "0" (from 1): one of them, or the text from one to the end.
  std::string_view Word0(long long n);
  std::string_view From0(long long n);
  // A dialog or an executed line may have closed the current window: from then on the
  // lines belong to the server window. A window that is not the connection's counts as
  // closed.
  void Recheck() {
    if (!current_) return;
    const auto w = window_.lock();
    const auto& open = lang_.server().windows();
    if (!w || std::find(open.begin(), open.end(), w) == open.end()) current_ = nullptr;
  }
  const std::string* UserOrParameter(std::string_view name) const {
    if (const std::string* v = lang_.user_variables().Find(name)) return v;
    return params_.Find(name);
  }

  CommandLanguage& lang_;
  irc::SessionWindow* current_;
  std::weak_ptr<irc::SessionWindow> window_;
  std::string_view hash_;
  const VariableList& params_;
  const std::string* param0_;
  std::vector<std::string_view> words0_;
  bool words0_cut_ = false;
  std::string last_prompt_;
  std::string value_;  // an identifier's value (reused)
};

std::string_view Expansion::Word0(long long n) {
  if (!param0_) return {};
  if (!words0_cut_) {
    std::string_view cursor = *param0_;
    for (std::string_view w = NextWord(cursor); !w.empty(); w = NextWord(cursor)) words0_.push_back(w);
    words0_cut_ = true;
  }
  return n >= 1 && static_cast<std::size_t>(n) <= words0_.size() ? words0_[static_cast<std::size_t>(n - 1)]
                                                                 : std::string_view();
}

std::string_view Expansion::From0(long long n) {
  if (!param0_) return {};
  if (n <= 1) return *param0_;
  const std::string_view word = Word0(n);
  if (word.empty()) return {};
  return std::string_view(*param0_).substr(static_cast<std::size_t>(word.data() - param0_->data()));
}

// ---- inlining ---------------------------------------------------------------------------

bool Expansion::Inline(ScriptLines& lines) {
  std::ptrdiff_t i = 0;
  int steps = 0;
  while (i >= 0 && static_cast<std::size_t>(i) < lines.size() && static_cast<std::size_t>(i) < kMaxExpansionLines &&
         steps < kMaxInliningSteps) {
    const auto at = static_cast<std::size_t>(i);
    const ScriptLine& line = lines[at];
    LineCursor read;
    const LineWord word_at = NextLineWord(line, read);
    const std::string_view first = std::string_view(line.text()).substr(word_at.begin, word_at.size());
    std::string_view cursor = std::string_view(line.text()).substr(read.pos);
    // Only a call written as code is an alias call; a filled-in "/name" stays text.
    if (!word_at.has_data && first.size() > 1 && first.front() == '/') {
      const std::string_view word = first.substr(1);
      const int id = irc::kCommandTable.Find(word);
      if (id == irc::kCmdExecRead) {
        std::string chosen;
        if (!lang_.ChooseLine(cursor, kInlineExecRead, chosen)) {
          lang_.Error("/execread error:", true);
        } else if (!chosen.empty()) {
          ScriptLines pieces = ToScriptLines(SplitScriptTextOrEmpty(chosen));
          lines.erase(lines.begin() + i);
          lines.insert(lines.begin() + i, std::make_move_iterator(pieces.begin()),
                       std::make_move_iterator(pieces.end()));
          --i;
        }
      } else if (id == irc::kNotACommand && lang_.aliases().Contains(word)) {
        const std::string name(word);
        lines.erase(lines.begin() + i);
        Lines body;
        lang_.aliases().InsertBody(name, body, 0);
        lines.insert(lines.begin() + i, std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
        --i;
      }
    }
    ++i;
    ++steps;
  }
  if (lines.size() >= kMaxExpansionLines || steps >= kMaxInliningSteps) {
    const std::string count = text::IntToStr(static_cast<long long>(lines.size()));
    lang_.Error(text::Cat({"Aliases expansion halted at expansion line: ", count}), true);
    lang_.host_->Beep();
    return false;
  }
  return true;
}

// ---- substitution -----------------------------------------------------------------------

bool Expansion::Substitute(ScriptLines& lines) {
  ScriptLine out;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    switch (SubstituteLine(lines[n], n + 1, out)) {
      case Outcome::kDone: break;
      case Outcome::kHalt: lang_.Error("ไม่สามารถดำเนินการคำสั่ง"_cp874, false); return false;
      case Outcome::kCancel: return false;
    }
    lines[n].swap(out);
  }
  return true;
}

Expansion::Outcome Expansion::SubstituteLine(const ScriptLine& line, std::size_t line_no, ScriptLine& out) {
  out.Clear();
  out.Reserve(line.size() + 32);
  const std::string_view text = line.text();
  LineCursor read;
  std::size_t word_no = 0;
  for (LineWord at = NextLineWord(line, read); !at.empty(); at = NextLineWord(line, read)) {
    ++word_no;
    if (at.has_data) {  // filled in by an earlier pass: copied as it stands
      out.AppendPiece(line, at.begin, at.size());
      out.AppendCode(" ");
      continue;
    }
    const std::string_view w = text.substr(at.begin, at.size());
    if (w.front() == '*' && w.size() > 1 && IsDigit(w[1])) {
      if (!param0_) continue;
      const auto n = irc::TryIntValue(w.substr(1));
      out.AppendValue(n ? From0(*n) : std::string_view(*param0_));
      out.AppendCode(" ");
      continue;
    }
    if (w.front() != '$') {
      if (w == "#")
        out.AppendValue(hash_);
      else
        out.AppendCode(w);
      out.AppendCode(" ");
      continue;
    }
    const bool required = w.size() > 1 && w[1] == '$';
    const std::string_view name = w.substr(required ? 2 : 1);
    if (!name.empty() && IsDigit(name.front())) {
      if (const std::string* p = params_.Find(name)) {
        if (p->empty()) {
          if (required) return Outcome::kHalt;
          continue;  // not even a blank
        }
        out.AppendValue(*p);
      } else if (param0_) {
        const auto n = irc::TryIntValue(name);
        if (n)
          out.AppendValue(Word0(*n));
        else
          out.AppendCode(name);
      } else if (required) {
        return Outcome::kHalt;
      }
      out.AppendCode(" ");
      continue;
    }
    if (name == "#") {
      out.AppendValue(hash_);  // glued to what follows
      continue;
    }
    if (lang_.identifiers_) {
      switch (lang_.identifiers_->Lookup(lang_.server(), current_, name, value_)) {
        case IdentifierResult::kUnknown: break;
        case IdentifierResult::kValue:
          out.AppendValue(value_);
          out.AppendCode(" ");
          continue;
        case IdentifierResult::kLacking:
          if (required) return Outcome::kHalt;
          out.AppendCode(" ");
          continue;
      }
    }
    // The rules below read further words of the line as their operands.
    std::string_view cursor = text.substr(read.pos);
    const auto resume = [&] { read.pos = static_cast<std::size_t>(cursor.data() - text.data()); };
    if (text::EqualsNoCase(name, "FILE") || text::EqualsNoCase(name, "-FILE")) {
      const Outcome picked = PickFile(name.front() == '-', cursor, out);
      resume();
      Recheck();
      if (picked == Outcome::kCancel) return Outcome::kCancel;
      continue;
    }
    if (text::EqualsNoCase(name, "READ") || text::EqualsNoCase(name, "DDE") || text::EqualsNoCase(name, "READINI")) {
      out.AppendCode("$");
      out.AppendCode(text::UpperAZ(name));
      out.AppendCode(" ");
      continue;
    }
    if (!name.empty() && (name.front() == '+' || name.front() == '-')) {
      out.AppendCode("$+ ");
      continue;
    }
    if (!name.empty() && name.front() == '?') {
      const Outcome asked = Prompt(w, text, cursor, word_no, line_no, out);
      resume();
      Recheck();
      if (asked == Outcome::kCancel) return Outcome::kCancel;
      continue;
    }
    if (name == "!") {
      out.AppendValue(last_prompt_);
      out.AppendCode(" ");
      continue;
    }
    if (const std::string* value = UserOrParameter(name))
      out.AppendValue(*value);
    else
      out.AppendCode(w);
    out.AppendCode(" ");
  }
  if (!out.empty() && out.back() == ' ') out.Truncate(out.size() - 1);
  return Outcome::kDone;
}

// $? and $?="prompt" (optionally followed by ,"caption"): the entered text.
Expansion::Outcome Expansion::Prompt(std::string_view word, std::string_view line, std::string_view& cursor,
                                     std::size_t word_no, std::size_t line_no, ScriptLine& out) {
  std::string caption = "Parameter Input";
  std::string label = text::Cat({"Enter parameter #", text::IntToStr(static_cast<long long>(word_no)), " for line ",
                                 text::IntToStr(static_cast<long long>(line_no))});
  const std::size_t eq = word.find('=');
  if (eq != std::string_view::npos) {
    // The prompt may hold blanks: read it from the line itself, from after the "=".
    std::string_view rest = line.substr(static_cast<std::size_t>(word.data() - line.data()) + eq + 1);
    label = TakeQuoted(rest);
    std::string_view after = rest;
    while (!after.empty() && after.front() == ' ') after.remove_prefix(1);
    if (after.size() >= 2 && after[0] == ',' && after[1] == '"') {
      after.remove_prefix(1);
      caption = TakeQuoted(after);
      rest = after;
    }
    SkipRestOfWord(rest);
    cursor = rest;
  }
  std::optional<std::string> answer;
  if (lang_.prompts_) answer = lang_.prompts_->AskLine(caption, label, {});
  if (!answer) return Outcome::kCancel;
  last_prompt_ = *answer;
  out.AppendValue(last_prompt_);
  out.AppendCode(" ");
  return Outcome::kDone;
}

// $FILE "title" dir\mask (the full path) and $-FILE (the name only).
Expansion::Outcome Expansion::PickFile(bool name_only, std::string_view& cursor, ScriptLine& out) {
  const std::string_view title = TakeQuoted(cursor);
  SkipRestOfWord(cursor);
  const std::string_view path = NextWord(cursor);
  const std::size_t slash = path.find_last_of("\\/");
  const std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  const std::string_view mask = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto chosen = lang_.host_->PickFile(title, dir, mask, text::Cat({"Filter files|", mask}));
  if (!chosen) return Outcome::kCancel;
  // The name keeps its case: a lower-cased path would name another file here.
  std::string_view result = *chosen;
  if (name_only) {
    const std::size_t s = result.find_last_of("\\/");
    if (s != std::string_view::npos) result.remove_prefix(s + 1);
  }
  out.AppendValue(result);
  out.AppendCode(" ");
  return Outcome::kDone;
}

// ---- execution --------------------------------------------------------------------------

bool Expansion::Execute(ScriptLines& lines, ExecuteMode mode) {
  ScriptLine out;
  out.Reserve(kMaxExecutedLine);
  for (auto& line : lines) {
    if (!ExecuteLine(line, out)) {
      lang_.Error("ไม่สามารถดำเนินการคำสั่ง"_cp874, false);
      return false;
    }
    if (mode == ExecuteMode::kExpandOnly) {
      line.swap(out);
      continue;
    }
    // An inline script runs here, so what was filled in stays data inside it as well.
    if (std::string_view(out.text()).starts_with("//"))
      lang_.RunInlineScript(current_, out.Piece(2));
    else
      lang_.Execute(current_, out.text());
    Recheck();
  }
  return true;
}

bool Expansion::ExecuteLine(const ScriptLine& line, ScriptLine& out) {
  out.Clear();
  const std::string_view text = line.text();
  LineCursor read;
  for (LineWord at = NextLineWord(line, read); !at.empty(); at = NextLineWord(line, read)) {
    if (at.has_data) {  // a filled-in value: never a %N, \N, $+ or $name of this pass
      out.AppendPiece(line, at.begin, std::min(at.size(), Room(out)));
      AppendCode(out, " ");
      continue;
    }
    const std::string_view w = text.substr(at.begin, at.size());
    if (w.front() == '%' && w.size() > 1) {
      const std::string_view digits = w.substr(1);
      if (AllDigits(digits)) {
        const auto n = irc::TryIntValue(digits);
        const std::string word(n ? NthWord(out.text(), *n) : std::string_view());
        AppendValueWord(out, word);
      }
      continue;  // any other %word disappears
    }
    if (w.front() == '\\') {
      if (const auto c = irc::TryIntValue(w.substr(1))) {
        const long long code = *c < 0 ? -static_cast<long long>(*c) : *c;
        const char ch = static_cast<char>(code & 0xFF);
        // The character is text from here on: a \124 never splits an inline script.
        out.AppendData(std::string_view(&ch, 1).substr(0, Room(out)));
        if (*c > 0) AppendCode(out, " ");
        continue;
      }
      AppendWord(out, w);
      continue;
    }
    if (w == "$+" || w == "$-") {
      out.Truncate(TrimTrailingBlanks(out.text()).size());
      continue;
    }
    if (w.front() != '$') {
      AppendWord(out, w);
      continue;
    }
    std::string_view cursor = text.substr(read.pos);
    const std::string_view name = w.substr(w.size() > 1 && w[1] == '$' ? 2 : 1);
    if (text::EqualsNoCase(name, "READ")) {
      ReadFileLine(cursor, out);
    } else if (text::EqualsNoCase(name, "READINI")) {
      const std::string_view file = NextWord(cursor), section = NextWord(cursor), key = NextWord(cursor);
      if (file.empty() || section.empty() || key.empty()) return false;
      AppendValueWord(out, config::IniFile::Open(lang_.ResolveFile(file))->ReadString(section, key, "default"));
    } else if (text::EqualsNoCase(name, "DDE")) {
      DdeRequest(cursor, out);
    } else if (const std::string* value = UserOrParameter(name)) {
      AppendValueWord(out, *value);
    } else {
      AppendWord(out, w);
    }
    read.pos = static_cast<std::size_t>(cursor.data() - text.data());
  }
  if (!out.empty() && out.back() == ' ') out.Truncate(out.size() - 1);
  return true;
}

void Expansion::ReadFileLine(std::string_view& cursor, ScriptLine& out) {
  std::string chosen;
  if (!lang_.ChooseLine(cursor, kReadWord, chosen)) {
    lang_.Error("$read error:", true);
    return;
  }
  AppendValueWord(out, chosen);
}

void Expansion::DdeRequest(std::string_view& cursor, ScriptLine& out) {
  const std::string_view service = NextWord(cursor), topic = NextWord(cursor);
  std::string item(NextWord(cursor));
  for (;;) {  // "$+ word" goes on joining words onto the item
    std::string_view peek = cursor;
    const std::string_view join = NextWord(peek);
    if (join != "$+" && join != "$-") break;
    item += NextWord(peek);
    cursor = peek;
  }
  if (item.empty()) item = "\"\"";
  const auto reply = lang_.host_->DdeRequest(service, topic, item);
  if (reply && !reply->empty() && reply->size() <= kMaxDdeReply) AppendValueWord(out, *reply);
}

// ---- CommandLanguage entries ------------------------------------------------------------

bool CommandLanguage::ExpandLines(irc::SessionWindow* current, ScriptLines& lines, std::string_view hash_value,
                                  const VariableList& params) {
  Expansion e(*this, current, hash_value, params);
  return e.Inline(lines) && e.Substitute(lines);
}

void CommandLanguage::ExecuteLines(irc::SessionWindow* current, ScriptLines& lines, std::string_view hash_value,
                                   const VariableList& params, ExecuteMode mode) {
  Expansion(*this, current, hash_value, params).Execute(lines, mode);
}

bool CommandLanguage::RunAliasBody(irc::SessionWindow* current, ScriptLines lines, std::string_view hash_value,
                                   const VariableList& params) {
  if (lines.empty()) return true;
  if (!processor_.EnterNested(lines.front().text())) return false;
  struct Leave {
    irc::CommandProcessor& p;
    ~Leave() { p.LeaveNested(); }
  } leave{processor_};
  // The "#" value may live in a window that a line closes: keep a copy.
  const std::string hash(hash_value);
  if (!ExpandLines(current, lines, hash, params)) return false;
  ExecuteLines(current, lines, hash, params, ExecuteMode::kExecute);
  return true;
}

void CommandLanguage::RunInlineScript(irc::SessionWindow* source, const ScriptLine& rest) {
  ScriptLines lines = SplitScriptLine(rest);
  if (lines.empty()) return;
  RunAliasBody(source, std::move(lines), AliasHashValue(source), AliasCallParameters(rest.text()));
}

}  // namespace torva::script
