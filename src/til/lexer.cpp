/*
 * Turns the joined source text into tokens one at a time for the compiler. Load builds source_
 * with CR LF between lines. Next skips whitespace and brace comments, picks the token kind from
 * the first character, and leaves the kind, text, number and name slot in fields that stay
 * readable until the next call. Identifiers are lower-cased, interned, and classified by what the
 * program knows of the name. An include directive splices a module into source_ just after the
 * comment, so the module is read next.
 */
#include "til/lexer.h"

#include <charconv>

#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "til/host.h"
#include "til/keywords.h"
#include "til/program.h"

namespace torva::til {

using namespace std::string_view_literals;

namespace {

constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsIdentifierChar(int c) { return c == '$' || c == '_' || IsDigit(c) || IsLetter(c); }

void AppendLimited(std::string& s, int c) {
  if (s.size() < kMaxTokenText) s += static_cast<char>(c);
}

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

constexpr irc::CharSet kDirectiveDelimiters{"\0 }"sv};

}  // namespace

// size counts two separators after every line, which is one pair more than the join adds, hence
// the + 2 in the check: two lines of 10 characters give 24 against a 22-character source.
void Lexer::Load(std::span<const std::string> lines) {
  std::size_t size = 0;
  for (const std::string& l : lines) size += l.size() + 2;
  if (size > kMaxSourceLength + 2) {
    CompilerError(CompileError::kOutOfMemory);
    return;
  }
  source_.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) source_ += "\r\n";
    source_ += lines[i];
  }
  if (const auto nul = source_.find('\0'); nul != std::string::npos) source_.resize(nul);
}

// Characters come back as 0 to 255, so none of them equals kEnd (-1). Past the end pos_ still
// advances, so the Unread that follows a kEnd restores the end position and the next Read gives
// kEnd again.
int Lexer::Read(bool fold) {
  if (pos_ >= source_.size()) {
    ++pos_;
    return kEnd;
  }
  const auto c = static_cast<unsigned char>(source_[pos_++]);
  return fold ? static_cast<unsigned char>(text::ToLowerAZ(static_cast<char>(c))) : c;
}

void Lexer::CompilerError(CompileError code) {
  if (errors_++ != 0) return;
  host_.WriteLine(CompilerErrorLine(line_, CompileErrorText(static_cast<int>(code), text_)));
  error_position_ = pos_;
}

void Lexer::ScriptError(std::string_view text) {
  if (errors_++ != 0) return;
  host_.WriteLine(ScriptErrorLine(line_, text));
  error_position_ = pos_;
}

Token Lexer::Set(Token kind, std::string_view text) {
  token_ = kind;
  text_.assign(text);
  return kind;
}

Token Lexer::Next() {
  int c;
  for (;;) {
    c = Read(false);
    // Whitespace is space and codes 9 to 13; only CR counts a line, so a CR LF pair counts once.
    while (c == ' ' || (c >= 9 && c <= 13)) {
      if (c == '\r') ++line_;
      c = Read(false);
    }
    // A run of several comments is skipped in full; a comment left open ends the script without an
    // error.
    if (c != '{') break;
    if (!SkipComment()) return Set(Token::kEndOfScript, {});
  }
  // The minus one is because c has already been read; after the first error token_start_ stays at
  // the token that failed.
  if (errors_ == 0) token_start_ = pos_ - 1;

  if (c == '$' || c == '_' || IsLetter(c)) {
    Identifier(c);
    return token_;
  }
  if (IsDigit(c)) {
    text_.clear();
    while (IsDigit(c)) {
      AppendLimited(text_, c);
      c = Read(false);
    }
    Unread();
    token_ = Token::kNumber;
    // A value beyond int32, e.g. 3000000000, fails here: number_ becomes 0 and a script error is
    // reported, while the token stays a number.
    const auto [end, ec] = std::from_chars(text_.data(), text_.data() + text_.size(), number_);
    if (ec != std::errc() || end != text_.data() + text_.size()) {
      number_ = 0;
      ScriptError(kErrorInNumericConstant);
    }
    return token_;
  }
  switch (c) {
    case kEnd: return Set(Token::kEndOfScript, {});
    // A backslash and a decimal code make a one-character string, e.g. \9 is a tab; no digits, or
    // a code above 255, give an empty string and a script error.
    case '\\': {
      std::string digits;
      c = Read(false);
      while (IsDigit(c)) {
        AppendLimited(digits, c);
        c = Read(false);
      }
      Unread();
      int code = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || code > 255) {
        Set(Token::kStringConst, {});
        ScriptError(kErrorInCharacterConstant);
        return token_;
      }
      const char ch = static_cast<char>(code);
      return Set(Token::kStringConst, std::string_view(&ch, 1));
    }
    case '\'': {
      text_.clear();
      for (;;) {
        c = Read(false);
        if (c == kEnd) {
          ScriptError(kUnexpectedEndOfScript);
          return Set(Token::kEndOfScript, {});
        }
        if (c == '\'') break;
        AppendLimited(text_, c);
      }
      token_ = Token::kStringConst;
      return token_;
    }
    case ':':
      if (Read(false) == '=') return Set(Token::kAssign, ":=");
      Unread();
      return Set(Token::kColon, ":");
    case '<': {
      const int n = Read(false);
      if (n == '=') return Set(Token::kLessEqual, "<=");
      if (n == '>') return Set(Token::kNotEqual, "<>");
      Unread();
      return Set(Token::kLess, "<");
    }
    case '>':
      if (Read(false) == '=') return Set(Token::kGreaterEqual, ">=");
      Unread();
      return Set(Token::kGreater, ">");
    case '=': return Set(Token::kEqual, "=");
    case '%': return Set(Token::kMod, "%");
    case '+': return Set(Token::kPlus, "+");
    case '-': return Set(Token::kMinus, "-");
    case '/': return Set(Token::kSlash, "/");
    case '^': return Set(Token::kCaret, "^");
    case '(': return Set(Token::kLParen, "(");
    case ')': return Set(Token::kRParen, ")");
    case ',': return Set(Token::kComma, ",");
    case ';': return Set(Token::kSemicolon, ";");
    case '[': return Set(Token::kLBracket, "[");
    case ']': return Set(Token::kRBracket, "]");
    case '.': return Set(Token::kDot, ".");
    // A star followed by digits, e.g. *2, is a built-in identifier interned with its star; a lone
    // star is the operator.
    case '*': {
      c = Read(false);
      if (!IsDigit(c)) {
        Unread();
        return Set(Token::kStar, "*");
      }
      text_ = "*";
      while (IsDigit(c)) {
        AppendLimited(text_, c);
        c = Read(false);
      }
      Unread();
      slot_ = program_.names.Intern(text_);
      token_ = Token::kBuiltinIdent;
      return token_;
    }
    default: break;
  }
  // Any other character is a syntax error; it is made the token text so that the error line quotes
  // it.
  const char ch = static_cast<char>(c);
  Set(Token::kEndOfScript, std::string_view(&ch, 1));
  CompilerError(CompileError::kSyntaxError);
  return token_;
}

// The first character came from an unfolded Read, so it is lower-cased here; the rest are read
// folded, so spellings that differ only in letter case share a slot.
void Lexer::Identifier(int first) {
  text_.clear();
  int c = static_cast<unsigned char>(text::ToLowerAZ(static_cast<char>(first)));
  while (IsIdentifierChar(c)) {
    AppendLimited(text_, c);
    c = Read(true);
  }
  Unread();
  slot_ = program_.names.Intern(text_);
  token_ = Classify();
}

// The order of checks decides the kind: keyword, then a global's symbol type, then array, then
// procedure (a function when it has a result). Remaining "$" names are built-in when the tail is
// all digits or a host user variable, e.g. $1, and string variables otherwise; all other names are
// value variables. A lone "$" has an empty tail, which counts as all digits.
Token Lexer::Classify() {
  const NameInfo& info = program_.names[slot_];
  if (info.keyword) return *info.keyword;
  if (const Symbol* s = info.global) {
    switch (s->type) {
      case SymbolType::kValue: return Token::kValueVar;
      case SymbolType::kString: return Token::kStringVar;
      case SymbolType::kBuiltinIdent: return Token::kBuiltinIdent;
      case SymbolType::kScriptResult: return Token::kScriptResult;
      case SymbolType::kAutoShowWindows: return Token::kAutoShowWindows;
    }
  }
  if (info.array) return Token::kArrayVar;
  if (info.procedure >= 0)
    return program_.procedures[static_cast<std::size_t>(info.procedure)].result ? Token::kUserFunc : Token::kUserProc;
  if (!text_.empty() && text_[0] == '$') {
    const std::string_view rest = std::string_view(text_).substr(1);
    if (AllDigits(rest) || host_.UserVariable(rest)) return Token::kBuiltinIdent;
    return Token::kStringVar;
  }
  return Token::kValueVar;
}

// A "$" right after the brace marks a directive, whose buffer keeps the "$" and the closing brace.
// A directive longer than 255 characters reports one error and is not run.
bool Lexer::SkipComment() {
  int c = Read(false);
  const bool directive = c == '$';
  std::string buffer;
  bool too_long = false;
  for (;;) {
    if (c == kEnd) return false;
    if (c == '\r') ++line_;
    if (directive) {
      if (buffer.size() < kMaxTokenText) {
        buffer += static_cast<char>(c);
      } else if (!too_long) {
        too_long = true;
        CompilerError(CompileError::kDirectiveTooLong);
      }
    }
    if (c == '}') break;
    c = Read(false);
  }
  if (directive && !too_long) RunDirective(buffer);
  return true;
}

void Lexer::RunDirective(std::string_view directive) {
  std::string word(irc::TakeToken(directive, kDirectiveDelimiters));
  text::UpperAZInPlace(word);
  switch (static_cast<Directive>(kDirectiveTable.Find(word))) {
    case Directive::kInclude: Include(irc::TakeToken(directive, kDirectiveDelimiters)); break;
    case Directive::kStatisticsOn: statistics_ = true; break;
    case Directive::kStatisticsOff: statistics_ = false; break;
    default: CompilerError(CompileError::kUnknownDirective); break;
  }
}

// Lines starting with ";" are left out. The rest go in at the read position, just after the
// directive, so they are tokenized before the remaining source and their CRs count in line_.
void Lexer::Include(std::string_view module) {
  // A failed compilation includes nothing more (a module that includes itself stops at
  // the size limit).
  if (errors_ != 0) return;
  const auto lines = host_.ModuleLines(module);
  if (!lines) {
    CompilerError(CompileError::kIncludeNotFound);
    return;
  }
  std::string inserted;
  for (const std::string& l : *lines) {
    if (!l.empty() && l[0] == ';') continue;
    inserted += l;
    inserted += "\r\n";
  }
  // pos_ can sit one past the end after a kEnd read.
  const std::size_t at = pos_ < source_.size() ? pos_ : source_.size();
  if (source_.size() + inserted.size() > kMaxSourceLength) {
    CompilerError(CompileError::kOutOfMemory);
    return;
  }
  source_.insert(at, inserted);
  if (const auto nul = source_.find('\0', at); nul != std::string::npos) source_.resize(nul);
}

}  // namespace torva::til
