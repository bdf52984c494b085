#pragma once
// The built-in routines of the script language: one table of every routine's name, token
// kind, signature and implementation, used by the compiler to check calls and by the
// runtime to carry them out.
//
// A signature is a string of parameter letters, optionally followed by ":" and a result
// letter: `v` value, `s` string, `S` a string variable the routine may change, `V` a value
// passed by reference (checked like `v`); `A`/`a` a variant variable. The result letter is
// `s` or `v`; routines without one are procedures.

#include <cstdint>
#include <span>
#include <string_view>

#include "til/tokens.h"
#include "til/value.h"

namespace torva::til {

class Exec;
class Host;
struct Expr;

// One call of a routine as its implementation sees it.
class RoutineCall {
 public:
  RoutineCall(Exec& exec, const Expr& node, Value* const* args, std::uint32_t count)
      : exec_(exec), node_(node), args_(args), count_(count) {}

  std::uint32_t count() const { return count_; }
  // The argument of a `v` letter as an integer (ScriptException when it is no number).
  std::int32_t Int(std::uint32_t i) const { return args_[i]->ToInt(); }
  // The argument of an `s` letter (already text).
  std::string_view Text(std::uint32_t i) const { return args_[i]->text_view(); }
  // The variable of an `S` letter, holding text.
  Value& Variable(std::uint32_t i) const;

  Value result;  // stays null when the routine gives nothing

  Host& host() const;
  // A script error at the call's line (written once per run).
  void ScriptError(std::string_view text) const;
  void RunTimeError(std::string_view text) const;
  // The run's time budget: whether it is spent, and ending the run when it is.
  bool OverTime() const;
  void CheckTime() const;
  // After a dialog (other code may have run): ends the run when its host has gone.
  void AfterOtherCode() const;

 private:
  Exec& exec_;
  const Expr& node_;
  Value* const* args_;
  std::uint32_t count_;
};

using RoutineFn = void (*)(RoutineCall&);

struct Routine {
  std::string_view name;
  Token kind;
  std::string_view signature;
  bool procedure;  // may stand as a statement
  RoutineFn run;   // nullptr: no run-time rule
  bool pure;       // changes no variable and runs no other code
};

// The parameter letters of a signature.
constexpr std::string_view SignatureParameters(std::string_view signature) {
  const auto colon = signature.find(':');
  return colon == std::string_view::npos ? signature : signature.substr(0, colon);
}
// The result letter ('s' or 'v'), or 0 for none.
constexpr char SignatureResult(std::string_view signature) {
  const auto colon = signature.find(':');
  return colon == std::string_view::npos || colon + 1 >= signature.size() ? 0 : signature[colon + 1];
}

// Most parameters any routine takes.
inline constexpr std::uint32_t kMaxRoutineParameters = 8;

// The row of a routine token.
const Routine& RoutineOf(Token kind);
std::span<const Routine> AllRoutines();

}  // namespace torva::til
