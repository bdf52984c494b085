#pragma once
// The compiled form of a script: typed expression and statement nodes. Each node carries
// the functions that evaluate or execute it, chosen when it is made from its kind, its
// operator and the kinds of its operands, so that integer work never goes through the
// general value path. Nodes hold no resources of their own: they live in the program's
// arena and point at the program's symbols, arrays, procedures and text constants.

#include <cstdint>
#include <string>

#include "til/tokens.h"
#include "til/value.h"

namespace torva::til {

class Exec;
struct Expr;
struct Stmt;
struct ArrayRecord;
struct Procedure;
struct Routine;

using IntEval = std::int32_t (*)(const Expr&, Exec&);
using ValueEval = Value (*)(const Expr&, Exec&);
using StmtExec = void (*)(const Stmt&, Exec&);

enum class ExprKind : std::uint8_t {
  kValueVar,
  kStringVar,
  kNumber,
  kStringConst,
  kBuiltinIdent,
  kArrayElement,
  kScriptResult,
  kAutoShowWindows,
  kUnixTime,
  kUnary,    // op: kMinus, kNot, kBitNot
  kBinary,   // arithmetic, bitwise and relational operators on values
  kLogical,  // and, or, xor
  kPower,
  kConcat,         // pieces in args
  kStringCompare,  // op: a relational operator
  kRoutineCall,
  kUserCall,
};

// Where a variable reference finds its cell. A procedure's references to its own
// parameters and locals always mean its own frame, and the main program's references always
// mean the globals; only references to names a procedure does not declare are scoped
// dynamically, through the binding of their name.
enum class VarAccess : std::uint8_t {
  kDynamic,   // the name's current binding
  kGlobal,    // `cell`
  kLocal,     // the current frame's cell `frame_index`
  kLocalRef,  // what the current frame's `var` parameter `frame_index` is bound to
};

struct Expr {
  IntEval as_int = nullptr;
  ValueEval as_value = nullptr;
  ExprKind kind = ExprKind::kNumber;
  bool is_string = false;      // the static type: string, otherwise value
  bool parenthesised = false;  // written in "( )": not a variable reference any more
  bool args_given = false;     // a call written with its argument list
  Token op = Token::kEndOfScript;
  int line = 0;
  std::uint32_t height = 1;  // levels of nodes below and including this one
  std::int32_t number = 0;   // number constant; "*n" word number; a user call's integer arguments
  std::uint32_t slot = 0;    // variable name
  VarAccess access = VarAccess::kDynamic;
  std::uint32_t frame_index = 0;
  Value* cell = nullptr;       // a global variable's cell
  const Expr* left = nullptr;  // operands; the index of an array element
  const Expr* right = nullptr;
  const Expr* const* args = nullptr;  // call arguments, concatenation pieces
  std::uint32_t arg_count = 0;
  const Value* text = nullptr;  // string constant
  ArrayRecord* array = nullptr;
  const Routine* routine = nullptr;
  Procedure* procedure = nullptr;
  const std::string* name = nullptr;  // built-in identifier as written
};

enum class StmtKind : std::uint8_t {
  kBlock,
  kAssign,
  kIf,
  kWhile,
  kRepeat,
  kFor,
  kCase,
  kWriteln,
  kCommand,
  kHalt,
  kBreathe,
  kCall,  // a routine or user procedure; `expr` is the call
};

struct CaseArm {
  const Expr* const* labels = nullptr;
  std::uint32_t label_count = 0;
  const Stmt* body = nullptr;
};

struct Stmt {
  StmtExec exec = nullptr;
  StmtKind kind = StmtKind::kBlock;
  int line = 0;
  const Expr* target = nullptr;  // assignment target; for control variable
  const Expr* expr = nullptr;    // assigned value; condition; selector; for start; call
  const Expr* expr2 = nullptr;   // for end
  const Stmt* body = nullptr;    // then-branch, loop body
  const Stmt* else_body = nullptr;
  const Stmt* const* list = nullptr;  // block
  std::uint32_t count = 0;
  const CaseArm* arms = nullptr;
  std::uint32_t arm_count = 0;
  const Expr* const* args = nullptr;  // writeln and command arguments
  std::uint32_t arg_count = 0;
};

}  // namespace torva::til
