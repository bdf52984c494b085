#pragma once
// The front end of the compiler: the character reader over the joined source, the
// tokenizer with comments and directives (module inclusion, the statistics switch), the
// classification of identifiers against the program's names, and the diagnostic reporter
// of a compilation (only its first error makes a line).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "til/diagnostics.h"
#include "til/tokens.h"

namespace torva::til {

class Host;
class Program;

// Longest source, after inclusions, a compilation takes.
inline constexpr std::size_t kMaxSourceLength = 65535;
// Longest token text, string constant and directive kept.
inline constexpr std::size_t kMaxTokenText = 255;

class Lexer {
 public:
  Lexer(Host& host, Program& program) : host_(host), program_(program) {}

  // Joins the lines with CR LF as the source; a source that is too long reports error 11.
  void Load(std::span<const std::string> lines);
  // Reads the next token and returns its kind.
  Token Next();

  Token token() const { return token_; }
  // The token's text: the spelling of an identifier (lower-cased) or operator, a number's
  // digits, a string constant's content.
  const std::string& text() const { return text_; }
  std::int32_t number() const { return number_; }
  // The name slot of an identifier token.
  std::uint32_t slot() const { return slot_; }
  int line() const { return line_; }

  // Diagnostics: every error is counted, the first one writes its line and records the
  // read position.
  void CompilerError(CompileError code);
  void ScriptError(std::string_view text);
  int error_count() const { return errors_; }
  std::size_t error_position() const { return error_position_; }
  std::size_t token_start() const { return token_start_; }

  bool statistics() const { return statistics_; }

 private:
  static constexpr int kEnd = -1;
  int Read(bool fold);
  void Unread() {
    if (pos_ > 0) --pos_;
  }
  Token Set(Token kind, std::string_view text);
  // Skips a comment after "{"; false when the source ends inside it.
  bool SkipComment();
  void RunDirective(std::string_view directive);
  void Include(std::string_view module);
  void Identifier(int first);
  Token Classify();

  Host& host_;
  Program& program_;
  std::string source_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token token_ = Token::kEndOfScript;
  std::string text_;
  std::int32_t number_ = 0;
  std::uint32_t slot_ = 0;
  int errors_ = 0;
  std::size_t error_position_ = 0, token_start_ = 0;
  bool statistics_ = true;
};

}  // namespace torva::til
