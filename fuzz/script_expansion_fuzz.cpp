// libFuzzer target for the expansion of command lines: inlining of aliases and /EXECREAD
// lines, substitution of parameters, identifiers, variables and prompts, and the execution
// pass in its expand-only mode (nothing runs). The input is pieces separated by NUL bytes:
// the lines to expand (script text, "|" between lines), the call's arguments, the "0"
// parameter of a callback, the prompt answers (byte 1 between them, byte 2 alone for a
// Cancel), then aliases ("name body"). Checks: an expansion that goes through stays below
// the line limit, finished lines stay within the length limit, nothing is read past an
// end (the sanitizers), and text from the network (a message line as "0", a window name as
// "#", a variable holding such text) comes out word for word, never read as code.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "irc/command_processor.h"
#include "irc/fake_transport.h"
#include "script/alias_store.h"
#include "script/command_language.h"
#include "script/script_line.h"
#include "script/variables.h"
#include "script/words.h"
#include "support/manual_loop.h"
#include "support/temp_dir.h"

using namespace torva;
using namespace torva::script;
using fuzzing::Check;
using fuzzing::Piece;

namespace {

constexpr std::size_t kMaxAliases = 16;

struct ScriptedPrompts : irc::Prompts {
  std::vector<std::optional<std::string>> answers;
  std::size_t next = 0;
  std::optional<std::string> AskLine(std::string_view, std::string_view, std::string_view) override {
    return next < answers.size() ? answers[next++] : std::nullopt;
  }
};

struct ScriptedHost : ScriptHost {
  std::optional<std::string> PickFile(std::string_view, std::string_view dir, std::string_view name,
                                      std::string_view) override {
    if (name.empty()) return std::nullopt;
    return std::string(dir) + std::string(name);
  }
  std::uint32_t Random(std::uint32_t n) override { return n / 2; }
  std::optional<std::string> DdeRequest(std::string_view service, std::string_view topic,
                                        std::string_view item) override {
    if (service.empty()) return std::nullopt;
    return std::string(topic) + " " + std::string(item);
  }
};

// A connection that is never opened, its command processor and command language, with
// a directory of files for /EXECREAD, $READ and $READINI.
class Bench {
 public:
  Bench() {
    dir_.Write("lines.txt",
               "/msg $1 first|/echo *1\r\n$read -L0 lines.txt\r\n\r\n/execread -L0 lines.txt\n%1 \\2 $+ x\n");
    dir_.Write("one.txt", "only line");
    dir_.Write("set.ini", "[s]\r\nk=value $1 %1\r\nempty=\r\n");

    server_ = testing::MakeTestServerWindow(loop_, net_, {.view = &view_, .prompts = &prompts_});
    processor_ = std::make_unique<irc::CommandProcessor>(*server_);
    processor_->Install();
    language_ = std::make_unique<CommandLanguage>(*processor_);
    language_->SetHost(&host_);
    language_->SetPrompts(&prompts_);
    language_->SetFileDirectory(dir_.path());
    language_->identifiers().SetClock([] { return std::tm{}; });  // the same time in every run
  }
  void Run(const std::vector<std::string_view>& pieces) {
    language_->aliases().Clear();
    language_->user_variables().Clear();
    for (std::size_t i = 4; i < pieces.size() && i < 4 + kMaxAliases; ++i) {
      std::string_view cursor = pieces[i];
      const std::string_view name = NextWord(cursor);
      if (!name.empty()) language_->aliases().Set(name, SplitScriptTextOrEmpty(cursor));
    }
    prompts_.answers.clear();
    prompts_.next = 0;
    for (std::string_view answer : fuzzing::Split(Piece(pieces, 3), '\x01')) {
      if (answer == "\x02")
        prompts_.answers.emplace_back(std::nullopt);
      else
        prompts_.answers.emplace_back(std::string(answer));
    }

    VariableList params = AliasCallParameters(Piece(pieces, 1));
    if (pieces.size() > 2 && !pieces[2].empty()) params.Set("0", pieces[2]);
    ScriptLines lines = ToScriptLines(SplitScriptTextOrEmpty(Piece(pieces, 0)));
    if (!language_->ExpandLines(nullptr, lines, "#chan", params)) return;
    Check(lines.size() < kMaxExpansionLines, "an expansion that goes through stays below the line limit");
    const Lines expanded = TextsOf(lines);
    language_->ExecuteLines(nullptr, lines, "#chan", params, ExecuteMode::kExpandOnly);
    // The lines after one that fails are left as they were.
    for (std::size_t i = 0; i < lines.size(); ++i)
      Check(lines[i].size() <= kMaxExecutedLine || lines[i].text() == expanded[i],
            "a finished line stays within its limit");
  }

  // `remote` as a message line and `name` as the window name: both come out as they are.
  void CheckRemoteTextIsData(std::string_view remote, std::string_view name) {
    std::string line, hash;
    for (char c : remote)  // what the network hands on holds no line break and no NUL
      if (c != '\r' && c != '\n' && c != '\0') line += c;
    std::string_view cursor = name;
    for (char c : NextWord(cursor))
      if (c != '\r' && c != '\n' && c != '\0') hash += c;
    language_->aliases().Clear();
    language_->user_variables().Clear();
    language_->user_variables().Set("v", line);
    VariableList params;
    params.Append("0", line);
    ScriptLines lines{"/msg # $0", "/msg $v"};
    Check(language_->ExpandLines(nullptr, lines, hash, params), "a message line is expanded");
    language_->ExecuteLines(nullptr, lines, hash, params, ExecuteMode::kExpandOnly);

    // The words of a text joined by single blanks. A value keeps its own blanks, and an
    // executed line stops at its limit, possibly inside a word: what comes out, read word
    // by word, is the start of what went in.
    const auto words = [](std::initializer_list<std::string_view> texts) {
      std::string out;
      for (std::string_view text : texts)
        for (std::string_view w = NextWord(text); !w.empty(); w = NextWord(text)) {
          if (!out.empty()) out.push_back(' ');
          out.append(w);
        }
      return out;
    };
    const auto comes_out_as = [&](const ScriptLine& got, std::initializer_list<std::string_view> sent) {
      const std::string whole = words(sent), seen = words({got.text()});
      const bool fits = std::string_view(got.text()).size() < kMaxExecutedLine;
      return fits ? seen == whole : std::string_view(whole).starts_with(seen);
    };
    Check(lines.size() == 2 && comes_out_as(lines[0], {"/msg", hash, line}), "a message line comes out word for word");
    Check(comes_out_as(lines[1], {"/msg", line}), "a variable holding a message line comes out word for word");
  }

 private:
  testing::TempDir dir_;
  testing::ManualLoop loop_;
  testing::FakeNet net_;
  irc::ServerWindowView view_;
  ScriptedPrompts prompts_;
  ScriptedHost host_;
  std::unique_ptr<irc::ServerWindow> server_;
  std::unique_ptr<irc::CommandProcessor> processor_;
  std::unique_ptr<CommandLanguage> language_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bench bench;
  const auto pieces = fuzzing::Split(fuzzing::AsText(data, size), '\0');
  bench.Run(pieces);
  bench.CheckRemoteTextIsData(Piece(pieces, 2), Piece(pieces, 1));
  return 0;
}
