/*
 * Runs a bound syntax tree of a small script language. BindExpr and BindStmt must run on every
 * node first: they store function pointers (as_int, as_value, exec) in each node, often picking a
 * template made for the exact operator and operand sources, and evaluation calls those pointers
 * directly. Exec holds the state every step shares: the dynamic binding table, the current frame,
 * the halted flag, the countdown to the next clock check, the call depth and the stack limit.
 * Integer arithmetic wraps modulo 2^32. A ScriptException abandons one statement, while RunAbort
 * and FatalScriptException end the whole run.
 */
#include "til/runtime.h"

#include <cstring>
#include <type_traits>

#include "irc/tokenizer.h"
#include "text/byte_string.h"
#include "til/diagnostics.h"
#include "til/keywords.h"
#include "til/routines.h"

namespace torva::til {

namespace {

// Stands in for a host that went away during a run: the rest of the run talks to nobody.
class DetachedHost final : public Host {
 public:
  void WriteLine(std::string_view) override {}
  std::int64_t MonotonicMs() override { return 0; }
  std::int64_t LocalUnixTime() override { return 0; }
};

// One static instance serves every run; CheckHost points Exec::host at it, so code that still
// calls the host after it is gone has an object to call.
DetachedHost& Detached() {
  static DetachedHost host;
  return host;
}

// U and S route arithmetic through unsigned so results wrap instead of overflowing; for example
// S(U(2147483647) + 1u) is -2147483648.
constexpr std::uint32_t U(std::int32_t v) { return static_cast<std::uint32_t>(v); }
constexpr std::int32_t S(std::uint32_t v) { return static_cast<std::int32_t>(v); }

[[noreturn]] void DivisionByZero() { throw ScriptException{"Division by zero"}; }

// The fallback result when an expression fails or reads nothing: empty text for string
// expressions, 0 otherwise, so the result keeps the expression's type.
Value ZeroOf(const Expr& e) { return e.is_string ? Value::EmptyText() : Value::Int(0); }

// Kept out of line so the inlined RunStatement stays small on its common path; ScriptError writes
// only the first error of a run.
[[gnu::noinline]] void ReportException(const Stmt& st, Exec& x, const ScriptException& e) {
  x.ScriptError(st.line, text::Cat({kExceptionInScript, e.message}));
}

// One statement of a block: an exception inside it abandons it, and the block goes on.
inline void RunStatement(const Stmt& st, Exec& x) {
  // Only ScriptException is caught here; RunAbort and FatalScriptException pass through and end
  // the run.
  try {
    st.exec(st, x);
  } catch (const ScriptException& e) {
    ReportException(st, x, e);
  }
}

// ---- Variables -------------------------------------------------------------------------

template <VarAccess Access>
inline Value* CellOf(const Expr& e, Exec& x) {
  if constexpr (Access == VarAccess::kGlobal) return e.cell;
  if constexpr (Access == VarAccess::kLocal) return &x.frame[e.frame_index].value;
  if constexpr (Access == VarAccess::kLocalRef) return x.frame[e.frame_index].bound;
  if constexpr (Access == VarAccess::kDynamic) return x.binding[e.slot];
}

// For callers that know the access kind only at run time; kDynamic and any value not listed go
// through the binding table.
Value* AnyCellOf(const Expr& e, Exec& x) {
  switch (e.access) {
    case VarAccess::kGlobal: return CellOf<VarAccess::kGlobal>(e, x);
    case VarAccess::kLocal: return CellOf<VarAccess::kLocal>(e, x);
    case VarAccess::kLocalRef: return CellOf<VarAccess::kLocalRef>(e, x);
    case VarAccess::kDynamic: break;
  }
  return CellOf<VarAccess::kDynamic>(e, x);
}

Value Inaccessible(const Expr& e, Exec& x) {
  x.RunTimeError(text::Cat({"Symbol ", x.program.names[e.slot].name, " inaccesible on stack"}));
  return ZeroOf(e);
}

template <VarAccess Access>
Value VarValue(const Expr& e, Exec& x) {
  const Value* c = CellOf<Access>(e, x);
  switch (c->tag()) {
    case Value::Tag::kInt:
    case Value::Tag::kText: return *c;
    case Value::Tag::kNull: break;
    case Value::Tag::kUnbound: return Inaccessible(e, x);
  }
  return ZeroOf(e);
}

// Reached only when the cell holds no integer: unbound reports and gives 0, anything else is
// converted by ToInt.
[[gnu::noinline]] std::int32_t VarIntSlow(const Expr& e, const Value* c, Exec& x) {
  if (c->IsUnbound()) {
    Inaccessible(e, x);
    return 0;
  }
  return c->ToInt();
}

template <VarAccess Access>
inline std::int32_t VarInt(const Expr& e, Exec& x) {
  const Value* c = CellOf<Access>(e, x);
  return c->IsInt() ? c->int_value() : VarIntSlow(e, c, x);
}

// The live cell of a variable for writing; nullptr (after the message) when it has none.
inline Value* WritableCell(Value* c, const Expr& target, Exec& x) {
  if (c->IsUnbound()) [[unlikely]] {
    Inaccessible(target, x);
    return nullptr;
  }
  return c;
}
inline Value* WritableCell(const Expr& target, Exec& x) { return WritableCell(AnyCellOf(target, x), target, x); }

// ---- Generic conversions between the two evaluation functions ----------------------------

Value IntAsValue(const Expr& e, Exec& x) { return Value::Int(e.as_int(e, x)); }
// IntAsValue and ValueAsInt are the fallbacks BindExpr installs for a node that has only one
// native evaluation function.
std::int32_t ValueAsInt(const Expr& e, Exec& x) { return e.as_value(e, x).ToInt(); }

// ---- Constants and state words ------------------------------------------------------------

std::int32_t NumberInt(const Expr& e, Exec&) { return e.number; }
Value TextValue(const Expr& e, Exec&) { return *e.text; }
std::int32_t TextInt(const Expr& e, Exec&) { return e.text->ToInt(); }
std::int32_t ScriptResultInt(const Expr&, Exec& x) { return x.program.result; }
std::int32_t AutoShowInt(const Expr&, Exec& x) { return x.program.show_windows ? 1 : 0; }
// The 64-bit host time is cut to its low 32 bits and read as signed, so times at or past 2^31
// seconds come out negative.
std::int32_t UnixTimeInt(const Expr&, Exec& x) { return S(static_cast<std::uint32_t>(x.host->LocalUnixTime())); }

// ---- Built-in identifiers -----------------------------------------------------------------

Value IdentifierValue(const Expr& e, Exec& x) {
  const std::string_view name = *e.name;
  if (name == "$members") {
    const auto n = x.host->OriginMemberCount();
    // An absent member count gives empty text; a present one gives the number as text.
    return n ? Value::Int(*n).AsTextValue() : Value::EmptyText();
  }
  if (auto v = x.host->Identifier(name.substr(1))) return Value::Text(*v);
  if (name[0] == '*') {
    const std::string* zero = x.params.Find("0");
    if (!zero) return Value::EmptyText();
    std::string_view rest = *zero;
    // Each TakeToken call advances rest past one space-separated token, so e.number of 3 with
    // parameter "0" holding "a b c d" skips two tokens and leaves "c d".
    for (std::int32_t k = 1; k < e.number && !rest.empty(); ++k) irc::TakeToken(rest, irc::kSpace);
    return Value::Text(rest);
  }
  // The '$' is stripped only for the user-variable and parameter lookups.
  const std::string_view bare = name[0] == '$' ? name.substr(1) : name;
  if (auto v = x.host->UserVariable(bare)) return Value::Text(*v);
  if (const std::string* p = x.params.Find(bare)) return Value::Text(*p);
  return Value::EmptyText();
}

// ---- Array elements -----------------------------------------------------------------------

inline const Value* Element(const Expr& e, std::int32_t index) {
  const ArrayRecord& a = *e.array;
  // The offset is taken in 64 bits and then made unsigned, so an index below low wraps to a huge
  // offset and fails the one bound check: with low 1 and three elements, index 0 is rejected and
  // index 3 gives offset 2, the last element.
  const auto offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(index) - a.low);
  return offset < a.elements.size() ? &a.elements[offset] : nullptr;
}

std::int32_t ElementInt(const Expr& e, Exec& x) {
  const Value* v = Element(e, e.left->as_int(*e.left, x));
  if (!v) [[unlikely]] {
    x.RunTimeError(kInvalidArrayIndex);
    return 0;
  }
  return v->ToInt();
}

Value ElementValue(const Expr& e, Exec& x) {
  const Value* v = Element(e, e.left->as_int(*e.left, x));
  if (!v) {
    x.RunTimeError(kInvalidArrayIndex);
    return ZeroOf(e);
  }
  // A null element reads as the zero of the expression's type.
  return v->IsNull() ? ZeroOf(e) : *v;
}

// ---- Integer operators --------------------------------------------------------------------

struct AddOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return S(U(a) + U(b)); }
};
struct SubOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return S(U(a) - U(b)); }
};
struct MulOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return S(U(a) * U(b)); }
};
struct DivOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) {
    if (b == 0) DivisionByZero();
    if (b == -1) return S(0u - U(a));  // the lowest integer divided by -1 wraps to itself
    return a / b;
  }
};
struct ModOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) {
    if (b == 0) DivisionByZero();
    // Answered directly because INT32_MIN % -1 is undefined in C++; every remainder by -1 is 0
    // anyway.
    if (b == -1) return 0;
    return a % b;
  }
};
struct ShlOp {
  // The shift count keeps only its low five bits, so a shift by 33 acts as a shift by 1.
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return S(U(a) << (U(b) & 31u)); }
};
struct ShrOp {
  // The shift is logical (done on unsigned), so -8 shifted right by 1 gives 2147483644, not -4.
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return S(U(a) >> (U(b) & 31u)); }
};
struct BitAndOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return a & b; }
};
struct BitOrOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return a | b; }
};
struct BitXorOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return a ^ b; }
};
// Each comparison gives 1 or 0.
struct LessOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return a < b; }
};
struct LessEqualOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return a <= b; }
};
struct EqualOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return a == b; }
};
struct NotEqualOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return a != b; }
};
struct GreaterEqualOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return a >= b; }
};
struct GreaterOp {
  static std::int32_t Do(std::int32_t a, std::int32_t b) { return a > b; }
};

// Where an operand comes from: any node, a variable, a constant.
struct AnyOperand {
  static std::int32_t Get(const Expr& e, Exec& x) { return e.as_int(e, x); }
};
template <VarAccess Access>
struct VarOperand {
  static std::int32_t Get(const Expr& e, Exec& x) { return VarInt<Access>(e, x); }
};
struct ConstOperand {
  static std::int32_t Get(const Expr& e, Exec&) { return e.number; }
};

// Division and remainder by a constant power of two, truncating toward zero like the
// general ones.
struct DivPow2Op {
  static std::int32_t Do(std::int32_t a, std::int32_t b) {
    const std::int32_t bias = (a >> 31) & (b - 1);  // b - 1 for a negative a, so it truncates
    // Example with a = -7 and b = 4: bias is 3, (-7 + 3) >> 2 is -1, which matches -7 / 4
    // truncated toward zero.
    return (a + bias) >> __builtin_ctz(U(b));
  }
};
struct ModPow2Op {
  static std::int32_t Do(std::int32_t a, std::int32_t b) {
    const std::int32_t bias = (a >> 31) & (b - 1);
    // Example with a = -7 and b = 4: a + bias is -4, -4 & -4 is -4, and -7 - (-4) gives -3, the
    // same as -7 % 4.
    return S(U(a) - (U(a + bias) & U(-b)));
  }
};

// A node made of an operator and its two operands, as an expression or fused into the
// statement that uses it.
template <class Op, class L, class R>
struct BinaryValue {
  static std::int32_t Get(const Expr& e, Exec& x) {
    // The left operand is read in its own statement so that it is always evaluated before the
    // right one, which matters when both contain calls.
    const std::int32_t a = L::Get(*e.left, x);
    return Op::Do(a, R::Get(*e.right, x));
  }
};

template <class Op, class L, class R>
struct BinaryExpr {
  static std::int32_t Run(const Expr& e, Exec& x) { return BinaryValue<Op, L, R>::Get(e, x); }
};

enum class OperandKind { kAny, kLocal, kGlobal, kConst };
// Only number constants and local or global value variables get their own operand source; string
// variables, references, dynamic names and all other nodes read through as_int.
OperandKind KindOf(const Expr& e) {
  if (e.kind == ExprKind::kNumber) return OperandKind::kConst;
  if (e.kind == ExprKind::kValueVar && e.access == VarAccess::kLocal) return OperandKind::kLocal;
  if (e.kind == ExprKind::kValueVar && e.access == VarAccess::kGlobal) return OperandKind::kGlobal;
  return OperandKind::kAny;
}

// Every instantiation's Run has the same signature, so each switch branch returns the same
// function-pointer type.
template <template <class, class, class> class Node, class Op, class L>
auto PickRight(OperandKind r) {
  switch (r) {
    case OperandKind::kLocal: return &Node<Op, L, VarOperand<VarAccess::kLocal>>::Run;
    case OperandKind::kGlobal: return &Node<Op, L, VarOperand<VarAccess::kGlobal>>::Run;
    case OperandKind::kConst: return &Node<Op, L, ConstOperand>::Run;
    case OperandKind::kAny: break;
  }
  return &Node<Op, L, AnyOperand>::Run;
}

template <template <class, class, class> class Node, class Op>
auto PickOperands(const Expr& e) {
  const OperandKind r = KindOf(*e.right);
  switch (KindOf(*e.left)) {
    case OperandKind::kLocal: return PickRight<Node, Op, VarOperand<VarAccess::kLocal>>(r);
    case OperandKind::kGlobal: return PickRight<Node, Op, VarOperand<VarAccess::kGlobal>>(r);
    case OperandKind::kConst: return PickRight<Node, Op, ConstOperand>(r);
    case OperandKind::kAny: break;
  }
  return PickRight<Node, Op, AnyOperand>(r);
}

constexpr bool IsPowerOfTwoConstant(const Expr& e) {
  // Requiring a value above 1 leaves out 0, 1 and all negatives (INT32_MIN too), so b - 1 is a
  // valid low-bit mask and the count of trailing zeros is at least 1.
  return e.kind == ExprKind::kNumber && e.number > 1 && (e.number & (e.number - 1)) == 0;
}

// The function of `Node` for a binary expression's operator and operands (nullptr for an
// operator it does not know).
template <template <class, class, class> class Node>
auto PickBinary(const Expr& e) -> decltype(&Node<AddOp, AnyOperand, AnyOperand>::Run) {
  switch (e.op) {
    case Token::kPlus: return PickOperands<Node, AddOp>(e);
    case Token::kMinus: return PickOperands<Node, SubOp>(e);
    case Token::kStar: return PickOperands<Node, MulOp>(e);
    case Token::kSlash:
      if (IsPowerOfTwoConstant(*e.right)) return PickOperands<Node, DivPow2Op>(e);
      return PickOperands<Node, DivOp>(e);
    case Token::kMod:
      if (IsPowerOfTwoConstant(*e.right)) return PickOperands<Node, ModPow2Op>(e);
      return PickOperands<Node, ModOp>(e);
    case Token::kShl: return PickOperands<Node, ShlOp>(e);
    case Token::kShr: return PickOperands<Node, ShrOp>(e);
    case Token::kBitAnd: return PickOperands<Node, BitAndOp>(e);
    case Token::kBitOr: return PickOperands<Node, BitOrOp>(e);
    case Token::kBitXor: return PickOperands<Node, BitXorOp>(e);
    case Token::kLess: return PickOperands<Node, LessOp>(e);
    case Token::kLessEqual: return PickOperands<Node, LessEqualOp>(e);
    case Token::kEqual: return PickOperands<Node, EqualOp>(e);
    case Token::kNotEqual: return PickOperands<Node, NotEqualOp>(e);
    case Token::kGreaterEqual: return PickOperands<Node, GreaterEqualOp>(e);
    case Token::kGreater: return PickOperands<Node, GreaterOp>(e);
    default: break;
  }
  return nullptr;
}

// Negation wraps, so negating INT32_MIN gives INT32_MIN.
std::int32_t NegateInt(const Expr& e, Exec& x) { return S(0u - U(e.left->as_int(*e.left, x))); }
std::int32_t NotInt(const Expr& e, Exec& x) { return e.left->as_int(*e.left, x) == 0 ? 1 : 0; }
std::int32_t BitNotInt(const Expr& e, Exec& x) { return ~e.left->as_int(*e.left, x); }

// AndInt and OrInt skip the right operand once the left one decides the answer; XorInt always
// evaluates both.
std::int32_t AndInt(const Expr& e, Exec& x) {
  if (e.left->as_int(*e.left, x) == 0) return 0;
  return e.right->as_int(*e.right, x) != 0 ? 1 : 0;
}
std::int32_t OrInt(const Expr& e, Exec& x) {
  if (e.left->as_int(*e.left, x) != 0) return 1;
  return e.right->as_int(*e.right, x) != 0 ? 1 : 0;
}
std::int32_t XorInt(const Expr& e, Exec& x) {
  const bool a = e.left->as_int(*e.left, x) != 0;
  return a != (e.right->as_int(*e.right, x) != 0) ? 1 : 0;
}

// A negative exponent is an integer reciprocal: only 1 and -1 give a nonzero result, and 0 raises
// division by zero. Otherwise square-and-multiply modulo 2^32, e.g. 3^5: bits 101 give result 3,
// then b = 81, then result 3 * 81 = 243.
std::int32_t IntPower(std::int32_t base, std::int32_t exponent) {
  if (exponent < 0) {
    if (base == 0) DivisionByZero();
    if (base == 1) return 1;
    if (base == -1) return (exponent & 1) ? -1 : 1;
    return 0;
  }
  std::uint32_t result = 1, b = U(base), n = U(exponent);
  while (n) {
    if (n & 1u) result *= b;
    b *= b;
    n >>= 1;
  }
  return S(result);
}

std::int32_t PowerInt(const Expr& e, Exec& x) {
  const std::int32_t base = e.left->as_int(*e.left, x);
  return IntPower(base, e.right->as_int(*e.right, x));
}

// ---- Strings --------------------------------------------------------------------------------

Value ConcatValue(const Expr& e, Exec& x) {
  // Up to eight pieces live on the stack; more go into the vector. parts[0] is read after the
  // loop, so there must be at least one piece.
  constexpr std::uint32_t kInline = 8;
  Value inline_parts[kInline];
  std::vector<Value> more;
  Value* parts = inline_parts;
  if (e.arg_count > kInline) {
    more.resize(e.arg_count);
    parts = more.data();
  }
  std::size_t total = 0;
  for (std::uint32_t i = 0; i < e.arg_count; ++i) {
    const Expr& a = *e.args[i];
    parts[i] = a.as_value(a, x).AsTextValue();
    total += parts[i].text_view().size();
  }
  // When the first piece already holds all the text (every other piece is empty) it is returned
  // without copying.
  if (parts[0].text_view().size() == total) return std::move(parts[0]);
  Value r;
  char* out = r.ResizeUnshared(total);
  for (std::uint32_t i = 0; i < e.arg_count; ++i) {
    const std::string_view t = parts[i].text_view();
    // Empty pieces skip memcpy, since an empty view's data pointer may be null.
    if (!t.empty()) std::memcpy(out, t.data(), t.size());
    out += t.size();
  }
  return r;
}

template <class Op>
std::int32_t StringCompareInt(const Expr& e, Exec& x) {
  const Value a = e.left->as_value(*e.left, x).AsTextValue();
  const Value b = e.right->as_value(*e.right, x).AsTextValue();
  // The texts are compared bytewise; the sign is folded to -1, 0 or 1 and tested against 0 with
  // the integer operator, e.g. "ab" < "b" gives -1 and LessOp(-1, 0) gives 1.
  const int c = a.text_view().compare(b.text_view());
  return Op::Do(c < 0 ? -1 : (c > 0 ? 1 : 0), 0);
}

IntEval StringCompareFunction(Token op) {
  switch (op) {
    case Token::kLess: return &StringCompareInt<LessOp>;
    case Token::kLessEqual: return &StringCompareInt<LessEqualOp>;
    case Token::kEqual: return &StringCompareInt<EqualOp>;
    case Token::kNotEqual: return &StringCompareInt<NotEqualOp>;
    case Token::kGreaterEqual: return &StringCompareInt<GreaterEqualOp>;
    case Token::kGreater: return &StringCompareInt<GreaterOp>;
    default: break;
  }
  return nullptr;
}

// ---- Calls ------------------------------------------------------------------------------------

void MissingArguments(std::string_view name, Exec& x) {
  x.RunTimeError(text::Cat({"Missing arguments in call of ", name}));
}

void NoRunTimeRule(const Expr& e, Exec& x) {
  x.RunTimeError(text::Cat({kSomethingWrong, text::IntToStr(static_cast<int>(e.op))}));
}

// A routine's result; null when it gives none.
Value CallRoutine(const Expr& e, Exec& x) {
  const Routine& r = *e.routine;
  if (!r.run) {
    NoRunTimeRule(e, x);
    return Value();
  }
  const std::string_view letters = SignatureParameters(r.signature);
  if (!e.args_given && !letters.empty()) {
    MissingArguments(r.name, x);
    return ZeroOf(e);
  }
  Value temps[kMaxRoutineParameters];
  Value* args[kMaxRoutineParameters];
  for (std::uint32_t i = 0; i < e.arg_count; ++i) {
    const Expr& a = *e.args[i];
    args[i] = &temps[i];
    if (letters[i] == 'S') continue;
    temps[i] = a.as_value(a, x);
    if (letters[i] == 's') temps[i] = std::move(temps[i]).AsTextValue();
  }
  // The variables last, so nothing evaluated after them can change what they hold.
  for (std::uint32_t i = 0; i < e.arg_count; ++i) {
    if (letters[i] != 'S') continue;
    Value* cell = WritableCell(*e.args[i], x);
    if (!cell) {
      // When the variable cannot be reached, the routine gets an empty text temporary, so its
      // writes go nowhere.
      temps[i] = Value::EmptyText();
      continue;
    }
    // The variable is turned into text in place, so the routine always sees text.
    if (!cell->IsText()) *cell = cell->AsTextValue();
    args[i] = cell;
  }
  // The routine leaves its result in call.result; it stays null when the routine sets none.
  RoutineCall call(x, e, args, e.arg_count);
  r.run(call);
  return std::move(call.result);
}

// Undoes what a call did to the bindings, the current frame, the frame stack and the
// depth, also when the call ends by an exception.
class CallFrame {
 public:
  CallFrame(Exec& x, const Procedure& p) : x_(x), p_(p), mark_(x.program.frames.mark()), outer_(x.frame) {
    cells_ = x.program.frames.Allocate(p.frame_slots.size());
  }
  ~CallFrame() {
    if (bound_) {
      const std::uint32_t* slots = p_.frame_slots.data();
      const std::vector<std::uint32_t>& b = p_.bound_cells;
      // Restored in the reverse of Enter's order, like a stack, so the pointer saved first is the
      // one left in each slot.
      for (std::size_t k = b.size(); k-- > 0;) x_.binding[slots[b[k]]] = cells_[b[k]].saved;
    }
    x_.frame = outer_;
    x_.program.frames.Reset(mark_);
    --x_.depth;
  }
  FrameArena::Cell* cells() const { return cells_; }
  // Makes the frame current: its names that others read dynamically now mean its cells.
  void Enter() {
    const std::uint32_t* slots = p_.frame_slots.data();
    Value** binding = x_.binding;
    for (std::uint32_t i : p_.bound_cells) {
      // The slot's current cell is saved before it is overwritten.
      cells_[i].saved = binding[slots[i]];
      binding[slots[i]] = cells_[i].bound;
    }
    bound_ = true;
    x_.frame = cells_;
  }

 private:
  Exec& x_;
  const Procedure& p_;
  FrameArena::Mark mark_;
  FrameArena::Cell* outer_;
  FrameArena::Cell* cells_ = nullptr;
  bool bound_ = false;
};

// A fatal exception is not caught by RunStatement, so a too-deep call ends the whole run.
[[noreturn]] void TooDeep() { throw FatalScriptException{"Stack overflow: calls nested too deeply"}; }

void NullReturn(const Expr& e, Exec& x) {
  // No message after a halt, because a halted body ends before it sets a result.
  if (x.halted) return;
  x.RunTimeError(text::Cat({kNullReturn, e.kind == ExprKind::kRoutineCall ? KeywordName(e.op) : ""}));
}

// What a call gives back: nothing (a statement), its value, or its value as an integer.
struct Discard {
  using Result = void;
  static void Empty(const Expr&) {}
  static void Take(const Value&, const Expr&, Exec&) {}
};
struct AsValue {
  using Result = Value;
  static Value Empty(const Expr& e) { return ZeroOf(e); }
  // A null result is reported and then still returned as null.
  static Value Take(Value& v, const Expr& e, Exec& x) {
    if (v.IsNull()) [[unlikely]]
      NullReturn(e, x);
    return std::move(v);
  }
};
struct AsInt {
  using Result = std::int32_t;
  static std::int32_t Empty(const Expr&) { return 0; }
  static std::int32_t Take(const Value& v, const Expr& e, Exec& x) {
    if (v.IsInt()) [[likely]]
      return v.int_value();
    if (v.IsNull()) NullReturn(e, x);
    return v.ToInt();
  }
};

template <class Result>
typename Result::Result CallProcedure(const Expr& e, Exec& x) {
  const Procedure& p = *e.procedure;
  if (x.halted) return Result::Empty(e);
  if (!e.args_given && !p.params.empty()) [[unlikely]] {
    MissingArguments(x.program.names[p.slot].name, x);
    return Result::Empty(e);
  }
  if (--x.countdown == 0) [[unlikely]]
    x.Tick();
  // The stack check compares this function's frame address with stack_limit, which assumes the
  // stack grows downward.
  if (x.depth >= x.program.limits().max_call_depth ||
      reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < x.stack_limit) [[unlikely]]
    TooDeep();
  ++x.depth;
  CallFrame frame(x, p);
  FrameArena::Cell* cells = frame.cells();
  const std::size_t n = p.frame_slots.size();
  const std::size_t np = p.params.size();
  // Arguments go into the new cells before any of them is bound, so an argument that calls
  // the same procedure cannot disturb another.
  for (std::size_t i = 0; i < np; ++i) {
    const Expr& a = *e.args[i];
    FrameArena::Cell& cell = cells[i];
    cell.bound = &cell.value;
    // Bit i of e.number is set by BindExpr when argument i always gives an integer; only bits 0 to
    // 30 are used, so the shift stays inside a signed int.
    if (i < 31 && (e.number & (1 << i))) {  // an argument that gives an integer
      cell.value.SetInt(a.as_int(a, x));
      continue;
    }
    const Parameter& param = p.params[i];
    // By reference only for a bare, unparenthesised variable of the parameter's type; the cell
    // then points at the caller's variable, so writes go through. Any other argument passes a
    // copy.
    if (param.by_reference && !a.parenthesised &&
        (param.is_string ? a.kind == ExprKind::kStringVar : a.kind == ExprKind::kValueVar)) {
      Value* target = AnyCellOf(a, x);
      // An unbound variable falls through to the copy, whose read reports it.
      if (!target->IsUnbound()) {
        cell.bound = target;
        continue;
      }
    }
    cell.value = a.as_value(a, x);
  }
  // Cells past the parameters (locals and the result) start from the procedure's initial values.
  for (std::size_t i = np; i < n; ++i) {
    cells[i].value = p.frame_initial[i];
    cells[i].bound = &cells[i].value;
  }
  frame.Enter();
  const Stmt& body = *p.body;
  // A one-statement body goes straight to RunStatement; a longer one goes to ExecuteBlock, which
  // also stops at a halt.
  if (body.count == 1)
    RunStatement(*body.list[0], x);
  else
    ExecuteBlock(body, x);
  if constexpr (std::is_void_v<typename Result::Result>) {
    return;
  } else {
    // A procedure without a result gives null, which Take reports when a value is expected.
    if (!p.result) {
      Value none;
      return Result::Take(none, e, x);
    }
    return Result::Take(cells[n - 1].value, e, x);
  }
}

template <class Result>
typename Result::Result CallRoutineAs(const Expr& e, Exec& x) {
  Value v = CallRoutine(e, x);
  if constexpr (std::is_void_v<typename Result::Result>)
    return;
  else
    return Result::Take(v, e, x);
}

// ---- Statements -------------------------------------------------------------------------------

// Stores an integer into a variable.
inline void StoreInt(Value* c, const Expr& target, std::int32_t v, Exec& x) {
  if (c->IsInt()) [[likely]] {
    c->set_int_value(v);
    return;
  }
  if ((c = WritableCell(c, target, x))) c->SetInt(v);
}

template <VarAccess Access>
void AssignIntToVar(const Stmt& s, Exec& x) {
  // The value is computed before the cell is looked up, so the cell reflects the frame and
  // bindings after any calls in the expression have returned.
  const std::int32_t v = s.expr->as_int(*s.expr, x);
  StoreInt(CellOf<Access>(*s.target, x), *s.target, v, x);
}

void AssignToVar(const Stmt& s, Exec& x) {
  Value v = s.expr->as_value(*s.expr, x);
  if (Value* c = WritableCell(*s.target, x)) *c = std::move(v);
}

// `a := b` between variables: integers are copied without touching strings.
template <VarAccess To, VarAccess From>
void CopyVar(const Stmt& s, Exec& x) {
  const Value* from = CellOf<From>(*s.expr, x);
  Value* to = CellOf<To>(*s.target, x);
  if (from->IsInt() && (to->IsInt() || to->IsNull())) [[likely]] {
    to->SetInt(from->int_value());
    return;
  }
  AssignToVar(s, x);
}

template <VarAccess To>
StmtExec PickCopyVar(const Expr& from) {
  switch (from.access) {
    case VarAccess::kGlobal: return &CopyVar<To, VarAccess::kGlobal>;
    case VarAccess::kLocal: return &CopyVar<To, VarAccess::kLocal>;
    default: break;
  }
  return &AssignToVar;
}

// `s := s + a + b ...` where nothing after the first piece can touch s: appended in place.
void AppendToVar(const Stmt& s, Exec& x) {
  const Expr& concat = *s.expr;
  constexpr std::uint32_t kInline = 8;
  Value parts[kInline];
  for (std::uint32_t i = 1; i < concat.arg_count; ++i) {
    const Expr& a = *concat.args[i];
    parts[i] = a.as_value(a, x).AsTextValue();
  }
  Value* c = WritableCell(*s.target, x);
  if (!c) return;
  if (!c->IsText()) *c = c->AsTextValue();
  for (std::uint32_t i = 1; i < concat.arg_count; ++i) c->Append(parts[i].text_view());
}

void AssignToScriptResult(const Stmt& s, Exec& x) { x.program.result = s.expr->as_int(*s.expr, x); }
void AssignToAutoShow(const Stmt& s, Exec& x) { x.program.show_windows = s.expr->as_int(*s.expr, x) != 0; }

// The value is evaluated before the index expression; a string array stores text.
void AssignToElement(const Stmt& s, Exec& x) {
  Value v = s.expr->as_value(*s.expr, x);
  const Expr& target = *s.target;
  auto* cell = const_cast<Value*>(Element(target, target.left->as_int(*target.left, x)));
  if (!cell) return;  // outside the bounds: ignored
  if (target.array->strings)
    *cell = std::move(v).AsTextValue();
  else
    *cell = std::move(v);
}

void AssignIntToElement(const Stmt& s, Exec& x) {
  const std::int32_t v = s.expr->as_int(*s.expr, x);
  const Expr& target = *s.target;
  auto* cell = const_cast<Value*>(Element(target, target.left->as_int(*target.left, x)));
  if (!cell) return;
  // An element that already holds an integer is overwritten in place; any other element is
  // replaced by a new integer value.
  if (cell->IsInt())
    cell->set_int_value(v);
  else
    *cell = Value::Int(v);
}

void ExecIf(const Stmt& s, Exec& x) {
  if (s.expr->as_int(*s.expr, x) != 0)
    s.body->exec(*s.body, x);
  else if (s.else_body)
    s.else_body->exec(*s.else_body, x);
}

// After each pass the halted flag and the countdown are checked; when the countdown reaches zero,
// Tick checks the time limit and may throw RunAbort.
void ExecWhile(const Stmt& s, Exec& x) {
  const Expr& cond = *s.expr;
  const Stmt& body = *s.body;
  while (cond.as_int(cond, x) != 0) {
    body.exec(body, x);
    if (x.halted) return;
    if (--x.countdown == 0) [[unlikely]]
      x.Tick();
  }
}

// The body always runs at least once, and the loop ends once the condition becomes nonzero.
void ExecRepeat(const Stmt& s, Exec& x) {
  const Expr& cond = *s.expr;
  const Stmt& body = *s.body;
  for (;;) {
    body.exec(body, x);
    if (x.halted) return;
    if (--x.countdown == 0) [[unlikely]]
      x.Tick();
    if (cond.as_int(cond, x) != 0) return;
  }
}

void ExecFor(const Stmt& s, Exec& x) {
  // Both bounds are read once, before the loop. The 64-bit counter ends a loop with last =
  // INT32_MAX instead of wrapping, and storing i on each pass means a body that changes the
  // control variable cannot change the count.
  const std::int64_t first = s.expr->as_int(*s.expr, x);
  const std::int64_t last = s.expr2->as_int(*s.expr2, x);
  const Stmt& body = *s.body;
  const Expr& control = *s.target;
  for (std::int64_t i = first; i <= last; ++i) {
    StoreInt(AnyCellOf(control, x), control, static_cast<std::int32_t>(i), x);
    body.exec(body, x);
    if (x.halted) return;
    if (--x.countdown == 0) [[unlikely]]
      x.Tick();
  }
}

// Statements fused with the integer operator of their condition or value.
template <class Op, class L, class R>
struct IfBinary {
  // Fused with the condition's operator, avoiding a call through as_int.
  static void Run(const Stmt& s, Exec& x) {
    if (BinaryValue<Op, L, R>::Get(*s.expr, x) != 0)
      s.body->exec(*s.body, x);
    else if (s.else_body)
      s.else_body->exec(*s.else_body, x);
  }
};

template <class Op, class L, class R>
struct WhileBinary {
  static void Run(const Stmt& s, Exec& x) {
    const Expr& cond = *s.expr;
    const Stmt& body = *s.body;
    while (BinaryValue<Op, L, R>::Get(cond, x) != 0) {
      body.exec(body, x);
      if (x.halted) return;
      if (--x.countdown == 0) [[unlikely]]
        x.Tick();
    }
  }
};

// The nested To template has the three-parameter shape that PickBinary expects, with the target's
// access kind fixed outside it.
template <VarAccess Access>
struct AssignBinary {
  template <class Op, class L, class R>
  struct To {
    static void Run(const Stmt& s, Exec& x) {
      const std::int32_t v = BinaryValue<Op, L, R>::Get(*s.expr, x);
      StoreInt(CellOf<Access>(*s.target, x), *s.target, v, x);
    }
  };
};

// Arms and labels are tried in order and the first match wins: text labels for a string selector,
// numbers otherwise. With no match, the else body runs if there is one.
void ExecCase(const Stmt& s, Exec& x) {
  const Expr& selector = *s.expr;
  if (selector.is_string) {
    const Value v = selector.as_value(selector, x).AsTextValue();
    const std::string_view t = v.text_view();
    for (std::uint32_t a = 0; a < s.arm_count; ++a) {
      const CaseArm& arm = s.arms[a];
      for (std::uint32_t l = 0; l < arm.label_count; ++l)
        if (arm.labels[l]->text->text_view() == t) {
          arm.body->exec(*arm.body, x);
          return;
        }
    }
  } else {
    const std::int32_t v = selector.as_int(selector, x);
    for (std::uint32_t a = 0; a < s.arm_count; ++a) {
      const CaseArm& arm = s.arms[a];
      for (std::uint32_t l = 0; l < arm.label_count; ++l)
        if (arm.labels[l]->number == v) {
          arm.body->exec(*arm.body, x);
          return;
        }
    }
  }
  if (s.else_body) s.else_body->exec(*s.else_body, x);
}

// Every argument's text goes onto one line, written with a single host call.
void ExecWriteln(const Stmt& s, Exec& x) {
  std::string line;
  for (std::uint32_t i = 0; i < s.arg_count; ++i) {
    const Expr& a = *s.args[i];
    a.as_value(a, x).AppendTextTo(line);
  }
  x.host->WriteLine(line);
}

void ExecCommand(const Stmt& s, Exec& x) {
  std::string line;
  for (std::uint32_t i = 0; i < s.arg_count; ++i) {
    const Expr& a = *s.args[i];
    const Value v = a.as_value(a, x);
    // Only integer and text values join the command; any other value is reported once per run and
    // skipped.
    if (v.IsInt() || v.IsText())
      v.AppendTextTo(line);
    else
      x.ScriptError(s.line, kUnusableCommandType);
  }
  x.host->RunCommand(line);
  // The command may remove the host, so the host is checked right after it and the run is aborted
  // if it is gone.
  x.CheckHost();
}

// The halted flag is tested by blocks and loops after each statement, which unwinds the run to its
// top.
void ExecHalt(const Stmt&, Exec& x) { x.halted = true; }
void ExecBreathe(const Stmt&, Exec& x) { x.Breathe(); }

void ExecRoutine(const Stmt& s, Exec& x) { CallRoutine(*s.expr, x); }
void ExecProcedure(const Stmt& s, Exec& x) { CallProcedure<Discard>(*s.expr, x); }

// Whether evaluating `e` can change variable `slot` or any binding.
bool LeavesAlone(const Expr& e, std::uint32_t slot) {
  switch (e.kind) {
    case ExprKind::kValueVar:
    case ExprKind::kStringVar: return e.slot != slot;
    case ExprKind::kUserCall: return false;
    case ExprKind::kRoutineCall: {
      const Routine& r = *e.routine;
      if (!r.run || !r.pure) return false;
      break;
    }
    default: break;
  }
  if (e.left && !LeavesAlone(*e.left, slot)) return false;
  if (e.right && !LeavesAlone(*e.right, slot)) return false;
  for (std::uint32_t i = 0; i < e.arg_count; ++i)
    if (!LeavesAlone(*e.args[i], slot)) return false;
  return true;
}

std::uintptr_t StackLimit(const char* base, std::size_t bytes) {
  const auto b = reinterpret_cast<std::uintptr_t>(base);
  // Clamped to 0 when the budget exceeds the base address, so the subtraction cannot wrap; with
  // base 0x1000 and 0x2000 bytes, the limit is 0.
  return b > bytes ? b - bytes : 0;
}

}  // namespace

// ---- Exec ------------------------------------------------------------------------------------

Exec::Exec(Program& p, const std::shared_ptr<Host>& h, const Parameters& ps, const char* stack_base)
    : program(p),
      binding(p.binding.data()),
      host(h.get()),
      params(ps),
      countdown(kClockCheckInterval),
      stack_limit(StackLimit(stack_base, p.limits().max_stack_bytes)),
      host_alive_(h) {
  // The run's time limit is measured from here, or from the last RestartClock.
  started_ms_ = host->MonotonicMs();
}

void Exec::RunTimeError(std::string_view text) { host->WriteLine(RunTimeErrorLine(text)); }

// Only the first script error of a run is written; later ones are dropped.
void Exec::ScriptError(int line, std::string_view text) {
  if (script_error_written_) return;
  script_error_written_ = true;
  host->WriteLine(ScriptErrorLine(line, text));
}

void Exec::RestartClock() { started_ms_ = host->MonotonicMs(); }

// A run_ms of zero or less turns the time limit off.
bool Exec::OverTime() {
  const std::int64_t limit = program.limits().run_ms;
  return limit > 0 && host->MonotonicMs() - started_ms_ > limit;
}

void Exec::Tick() {
  // The countdown is reset first, so the clock is read only once every kClockCheckInterval steps.
  countdown = kClockCheckInterval;
  if (!OverTime()) return;
  const std::int64_t limit = program.limits().run_ms;
  RunTimeError(text::Cat({"Script halted: it ran for more than ", text::IntToStr(limit), " ms"}));
  halted = true;
  throw RunAbort{};
}

void Exec::CheckHost() {
  // The host counts as gone when the weak owner has expired or the host reports Gone.
  if (!host_alive_.expired() && !host->Gone()) return;
  host = &Detached();
  halted = true;
  throw RunAbort{};
}

// The clock restarts after pending events are handled, so time spent in them does not count
// against the script.
void Exec::Breathe() {
  host->ProcessPendingEvents();
  CheckHost();
  RestartClock();
}

// ---- Routine calls -------------------------------------------------------------------------

Value& RoutineCall::Variable(std::uint32_t i) const { return *args_[i]; }
Host& RoutineCall::host() const { return *exec_.host; }
void RoutineCall::ScriptError(std::string_view text) const { exec_.ScriptError(node_.line, text); }
void RoutineCall::RunTimeError(std::string_view text) const { exec_.RunTimeError(text); }
bool RoutineCall::OverTime() const { return exec_.OverTime(); }
// This goes through Tick, so it resets the countdown and may throw RunAbort.
void RoutineCall::CheckTime() const { exec_.Tick(); }
void RoutineCall::AfterOtherCode() const {
  exec_.CheckHost();
  exec_.RestartClock();  // time in a dialog is the user's, not the script's
}

// ---- Binding ---------------------------------------------------------------------------------

bool YieldsInt(const Expr& e) {
  switch (e.kind) {
    case ExprKind::kNumber:
    case ExprKind::kScriptResult:
    case ExprKind::kAutoShowWindows:
    case ExprKind::kUnixTime:
    case ExprKind::kUnary:
    case ExprKind::kBinary:
    case ExprKind::kLogical:
    case ExprKind::kPower:
    case ExprKind::kStringCompare: return true;
    default: return false;
  }
}

// Both pointers are cleared first. Kinds that end with return set their own pointers; kinds that
// break set one, and the generic converter fills the other, e.g. kBinary gets as_int from
// PickBinary and as_value = IntAsValue.
void BindExpr(Expr& e) {
  e.as_int = nullptr;
  e.as_value = nullptr;
  switch (e.kind) {
    case ExprKind::kValueVar:
    case ExprKind::kStringVar:
      switch (e.access) {
        case VarAccess::kGlobal:
          e.as_int = &VarInt<VarAccess::kGlobal>;
          e.as_value = &VarValue<VarAccess::kGlobal>;
          return;
        case VarAccess::kLocal:
          e.as_int = &VarInt<VarAccess::kLocal>;
          e.as_value = &VarValue<VarAccess::kLocal>;
          return;
        case VarAccess::kLocalRef:
          e.as_int = &VarInt<VarAccess::kLocalRef>;
          e.as_value = &VarValue<VarAccess::kLocalRef>;
          return;
        case VarAccess::kDynamic: break;
      }
      e.as_int = &VarInt<VarAccess::kDynamic>;
      e.as_value = &VarValue<VarAccess::kDynamic>;
      return;
    case ExprKind::kNumber: e.as_int = &NumberInt; break;
    case ExprKind::kStringConst:
      e.as_int = &TextInt;
      e.as_value = &TextValue;
      return;
    case ExprKind::kBuiltinIdent: e.as_value = &IdentifierValue; break;
    case ExprKind::kArrayElement:
      e.as_int = &ElementInt;
      e.as_value = &ElementValue;
      return;
    case ExprKind::kScriptResult: e.as_int = &ScriptResultInt; break;
    case ExprKind::kAutoShowWindows: e.as_int = &AutoShowInt; break;
    case ExprKind::kUnixTime: e.as_int = &UnixTimeInt; break;
    case ExprKind::kUnary:
      e.as_int = e.op == Token::kMinus ? &NegateInt : e.op == Token::kNot ? &NotInt : &BitNotInt;
      break;
    case ExprKind::kBinary: e.as_int = PickBinary<BinaryExpr>(e); break;
    case ExprKind::kLogical: e.as_int = e.op == Token::kAnd ? &AndInt : e.op == Token::kOr ? &OrInt : &XorInt; break;
    case ExprKind::kPower: e.as_int = &PowerInt; break;
    case ExprKind::kConcat: e.as_value = &ConcatValue; break;
    case ExprKind::kStringCompare: e.as_int = StringCompareFunction(e.op); break;
    case ExprKind::kRoutineCall:
      e.as_int = &CallRoutineAs<AsInt>;
      e.as_value = &CallRoutineAs<AsValue>;
      return;
    case ExprKind::kUserCall:
      // Which of the first 31 arguments always give integers.
      e.number = 0;
      for (std::uint32_t i = 0; i < e.arg_count && i < 31; ++i)
        if (YieldsInt(*e.args[i])) e.number |= 1 << i;
      e.as_int = &CallProcedure<AsInt>;
      e.as_value = &CallProcedure<AsValue>;
      return;
  }
  if (!e.as_value) e.as_value = &IntAsValue;
  if (!e.as_int) e.as_int = &ValueAsInt;
}

// Assignments are tried from most to least specific: special targets, array elements, fused binary
// operators, integer expressions, variable copies, in-place append, and finally the general store.
void BindStmt(Stmt& s) {
  switch (s.kind) {
    case StmtKind::kBlock: s.exec = &ExecuteBlock; return;
    case StmtKind::kAssign: {
      const Expr& t = *s.target;
      switch (t.kind) {
        case ExprKind::kScriptResult: s.exec = &AssignToScriptResult; return;
        case ExprKind::kAutoShowWindows: s.exec = &AssignToAutoShow; return;
        case ExprKind::kArrayElement:
          s.exec = !t.array->strings && YieldsInt(*s.expr) ? &AssignIntToElement : &AssignToElement;
          return;
        default: break;
      }
      // Only global and local targets get the fused operator; other access kinds fall through to
      // the later choices.
      if (s.expr->kind == ExprKind::kBinary) {
        switch (t.access) {
          case VarAccess::kGlobal: s.exec = PickBinary<AssignBinary<VarAccess::kGlobal>::To>(*s.expr); return;
          case VarAccess::kLocal: s.exec = PickBinary<AssignBinary<VarAccess::kLocal>::To>(*s.expr); return;
          default: break;
        }
      }
      if (YieldsInt(*s.expr)) {
        switch (t.access) {
          case VarAccess::kGlobal: s.exec = &AssignIntToVar<VarAccess::kGlobal>; return;
          case VarAccess::kLocal: s.exec = &AssignIntToVar<VarAccess::kLocal>; return;
          case VarAccess::kLocalRef: s.exec = &AssignIntToVar<VarAccess::kLocalRef>; return;
          case VarAccess::kDynamic: s.exec = &AssignIntToVar<VarAccess::kDynamic>; return;
        }
      }
      const Expr& v = *s.expr;
      if (v.kind == ExprKind::kValueVar || v.kind == ExprKind::kStringVar) {
        switch (t.access) {
          case VarAccess::kGlobal: s.exec = PickCopyVar<VarAccess::kGlobal>(v); return;
          case VarAccess::kLocal: s.exec = PickCopyVar<VarAccess::kLocal>(v); return;
          default: break;
        }
      }
      // The limit of eight pieces matches the stack array in AppendToVar, and the first piece must
      // be the target itself, unparenthesised.
      if (t.kind == ExprKind::kStringVar && v.kind == ExprKind::kConcat && !v.parenthesised && v.arg_count <= 8 &&
          v.args[0]->kind == ExprKind::kStringVar && !v.args[0]->parenthesised && v.args[0]->slot == t.slot) {
        bool alone = true;
        for (std::uint32_t i = 1; i < v.arg_count && alone; ++i) alone = LeavesAlone(*v.args[i], t.slot);
        if (alone) {
          s.exec = &AppendToVar;
          return;
        }
      }
      s.exec = &AssignToVar;
      return;
    }
    // A binary condition gets a fused executor; others use the generic one.
    case StmtKind::kIf: s.exec = s.expr->kind == ExprKind::kBinary ? PickBinary<IfBinary>(*s.expr) : &ExecIf; return;
    case StmtKind::kWhile:
      s.exec = s.expr->kind == ExprKind::kBinary ? PickBinary<WhileBinary>(*s.expr) : &ExecWhile;
      return;
    case StmtKind::kRepeat: s.exec = &ExecRepeat; return;
    case StmtKind::kFor: s.exec = &ExecFor; return;
    case StmtKind::kCase: s.exec = &ExecCase; return;
    case StmtKind::kWriteln: s.exec = &ExecWriteln; return;
    case StmtKind::kCommand: s.exec = &ExecCommand; return;
    case StmtKind::kHalt: s.exec = &ExecHalt; return;
    case StmtKind::kBreathe: s.exec = &ExecBreathe; return;
    case StmtKind::kCall: s.exec = s.expr->kind == ExprKind::kUserCall ? &ExecProcedure : &ExecRoutine; return;
  }
}

void ExecuteBlock(const Stmt& s, Exec& x) {
  // Each statement runs under its own exception guard, and the halted flag is checked after it so
  // a halt unwinds every enclosing block.
  for (std::uint32_t i = 0; i < s.count; ++i) {
    RunStatement(*s.list[i], x);
    if (x.halted) return;
  }
}

}  // namespace torva::til
