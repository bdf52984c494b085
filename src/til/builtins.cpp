/*
 * Built-in routines of the til script language. Each reads its arguments through RoutineCall and
 * leaves its answer in c.result. Text positions go through the 1-based Copy, Pos, Delete and
 * Insert helpers, so out-of-range indices clamp rather than fail. StrToken, StrDel and StrIns
 * rewrite the variable given as an argument.
 */
#include "til/builtins.h"

#include <cstring>

#include "irc/conversions.h"
#include "irc/match.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "til/diagnostics.h"
#include "til/host.h"

namespace torva::til {

void RunRandom(RoutineCall& c) {
  const std::int32_t n = c.Int(0);
  // A bound of zero or below gives 0 without asking the host.
  c.result = Value::Int(n > 0 ? static_cast<std::int32_t>(c.host().Random(static_cast<std::uint32_t>(n))) : 0);
}

void RunUnixTime(RoutineCall& c) {
  // Passing through uint32 keeps the low 32 bits of the host time, which can then read as
  // negative.
  c.result = Value::Int(static_cast<std::int32_t>(static_cast<std::uint32_t>(c.host().LocalUnixTime())));
}

void RunChar(RoutineCall& c) {
  // Only the low 8 bits count: 321 gives byte 65.
  const char ch = static_cast<char>(static_cast<unsigned char>(c.Int(0)));
  c.result = Value::Text(std::string_view(&ch, 1));
}

void RunOrd(RoutineCall& c) {
  const std::string_view s = c.Text(0);
  if (s.empty()) {
    c.ScriptError(kOrdNeedsCharacter);
    c.result = Value::Int(0);
    return;
  }
  // The byte is read unsigned, so Thai letters give 161 and up.
  c.result = Value::Int(static_cast<unsigned char>(s[0]));
}

void RunIntToStr(RoutineCall& c) { c.result = Value::Int(c.Int(0)).AsTextValue(); }

void RunStrToInt(RoutineCall& c) { c.result = Value::Int(TextToInt(c.Text(0))); }

void RunStrLen(RoutineCall& c) { c.result = Value::Int(static_cast<std::int32_t>(c.Text(0).size())); }

namespace {

template <char (*Fold)(char)>
void ChangeCase(RoutineCall& c) {
  const std::string_view s = c.Text(0);
  // The folded bytes go straight into the buffer ResizeUnshared returns; only A-Z and a-z change.
  char* out = c.result.ResizeUnshared(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = Fold(s[i]);
}

constexpr char Upper(char ch) { return text::ToUpperAZ(ch); }
constexpr char Lower(char ch) { return text::ToLowerAZ(ch); }

}  // namespace

void RunStrUpper(RoutineCall& c) { ChangeCase<Upper>(c); }
void RunStrLower(RoutineCall& c) { ChangeCase<Lower>(c); }

// Counts start at 1: ("hello", 2, 3) gives "ell".
void RunStrCopy(RoutineCall& c) { c.result = Value::Text(text::Copy(c.Text(0), c.Int(1), c.Int(2))); }

// The first argument is searched for in the second; 0 means absent.
void RunStrPos(RoutineCall& c) { c.result = Value::Int(static_cast<std::int32_t>(text::Pos(c.Text(0), c.Text(1)))); }

void RunStrMatch(RoutineCall& c) { c.result = Value::Int(irc::WildcardMatch(c.Text(0), c.Text(1)) ? 1 : 0); }

void RunStrToken(RoutineCall& c) {
  Value& var = c.Variable(0);
  const std::string_view s = var.text_view();
  const std::size_t space = s.find(' ');
  if (space == std::string_view::npos) {
    c.result = std::move(var);
    var = Value::EmptyText();
    return;
  }
  // rest covers the word and the spaces after it: for "ab  cd" the result is "ab" and DropFront
  // gets 4.
  std::size_t rest = space;
  while (rest < s.size() && s[rest] == ' ') ++rest;
  c.result = Value::Text(s.substr(0, space));
  var.DropFront(rest);
}

void RunStrDel(RoutineCall& c) {
  Value& var = c.Variable(0);
  std::string s(var.text_view());
  text::Delete(s, c.Int(1), c.Int(2));
  var = Value::Text(s);
}

void RunStrIns(RoutineCall& c) {
  const std::string_view sub = c.Text(0);
  // The variable is the second argument and the index the third: inserting "x" at 2 into "abc"
  // gives "axbc".
  const std::int32_t index = c.Int(2);
  Value& var = c.Variable(1);
  std::string s(var.text_view());
  text::Insert(s, sub, index);
  var = Value::Text(s);
}

void RunRgb(RoutineCall& c) {
  const auto byte = [&](std::uint32_t i) { return static_cast<std::int32_t>(c.Int(i) & 0xFF); };
  // Red lands in the lowest byte: (255, 0, 1) gives 65791.
  c.result = Value::Int(byte(0) + byte(1) * 256 + byte(2) * 65536);
}

void RunAddressMask(RoutineCall& c) {
  const std::int32_t type = c.Int(1);
  // An unknown mask type yields the text "err" in place of a mask.
  c.result = Value::Text(irc::IsValidMaskType(type) ? irc::MakeAddressMask(type, c.Text(0)) : std::string("err"));
}

void RunIpToLongIp(RoutineCall& c) { c.result = Value::Text(irc::AddressToLongText(c.Text(0))); }

void RunLongIpToIp(RoutineCall& c) { c.result = Value::Text(irc::LongTextToAddress(c.Text(0))); }

}  // namespace torva::til
