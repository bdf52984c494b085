/*
 * Compiles script lines into a tree of Stmt and Expr nodes held in the Program's arena, by
 * recursive descent over the lexer's tokens. Compile first reads leading var, const, procedure and
 * function sections, then main statements until the end of the script. Errors go through the
 * lexer, and parsing mostly reads on as if the missing token were there. Declarations push Symbols
 * onto a global table; each procedure declaration moves everything pushed since its name into its
 * own frame, and ResolveLocals marks its references as local or dynamic. After an error-free
 * parse, Link binds the main program's references to global cells and chooses each node's
 * evaluation functions.
 */
#include "til/compiler.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <new>
#include <unordered_map>
#include <vector>

#include "display/categories.h"
#include "text/byte_string.h"
#include "text/cp874.h"
#include "til/diagnostics.h"
#include "til/lexer.h"
#include "til/program.h"
#include "til/routines.h"
#include "til/runtime.h"

namespace torva::til {

using namespace text::literals;

// Parse state for one Program, used once per compile by Program::Compile: the lexer, the depth
// counters for the nesting guard and for begin/end blocks, one shared empty statement, and the
// names read dynamically inside procedures.
class Compiler {
 public:
  Compiler(Host& host, Program& program) : host_(host), p_(program), lex_(host, program) {}

  void Compile(std::span<const std::string> lines);

 private:
  Token tok() const { return lex_.token(); }
  void Next() { lex_.Next(); }
  // True only while the lexer has recorded no error, so most loops stop at the first error
  // anywhere in the script.
  bool Ok() const { return lex_.error_count() == 0; }
  void Error(CompileError code) { lex_.CompilerError(code); }
  // Takes the expected token, or reports it missing (and reads on as if it was there).
  void Accept(Token kind) {
    if (tok() == kind) {
      Next();
      return;
    }
    // Only a missing semicolon gets its own error code; any other missing token is a syntax error.
    // The current token is not consumed, so the next rule sees it.
    Error(kind == Token::kSemicolon ? CompileError::kSemicolonExpected : CompileError::kSyntaxError);
  }

  // Nesting guard of statements and expressions.
  class Nesting {
   public:
    // The count is raised before Allowed checks it, so kMaxNesting levels pass and one more fails.
    // The destructor lowers it on every return path, which keeps the count balanced.
    explicit Nesting(Compiler& c) : c_(c) { ++c_.nesting_; }
    ~Nesting() { --c_.nesting_; }
    // False (after the error) when the nesting is too deep to go on.
    bool Allowed() {
      if (c_.nesting_ <= kMaxNesting) return true;
      c_.Error(CompileError::kCompilerException);
      return false;
    }

   private:
    Compiler& c_;
  };

  // Nodes.
  template <class T>
  T* New() {
    // Nodes are built with no constructor arguments in the program's arena, so they last as long
    // as the Program and are never freed one by one.
    return std::pmr::polymorphic_allocator<T>(&p_.arena).template new_object<T>();
  }
  template <class T>
  const T* const* CopyList(const std::vector<const T*>& items) {
    // An empty list is stored as null, never as an allocation; readers pair the pointer with a
    // separate count.
    if (items.empty()) return nullptr;
    auto* out = std::pmr::polymorphic_allocator<const T*>(&p_.arena).allocate(items.size());
    std::copy(items.begin(), items.end(), out);
    return out;
  }
  Expr* NewExpr(ExprKind kind, bool is_string) {
    Expr* e = New<Expr>();
    e->kind = kind;
    e->is_string = is_string;
    e->line = lex_.line();
    return e;
  }
  Expr* Finish(Expr* e);
  // Stands in where a subexpression could not be built, so callers still get a non-null node to
  // read is_string and line from after an error.
  Expr* Placeholder() { return Finish(NewExpr(ExprKind::kNumber, false)); }
  Stmt* NewStmt(StmtKind kind) {
    Stmt* s = New<Stmt>();
    s->kind = kind;
    s->line = lex_.line();
    return s;
  }
  const Stmt* Finish(Stmt* s) { return s; }
  const Stmt* Empty() {
    // One empty block is created on first use and shared by every missing branch or body.
    if (!empty_) empty_ = Finish(NewStmt(StmtKind::kBlock));
    return empty_;
  }
  const Stmt* OrEmpty(const Stmt* s) { return s ? s : Empty(); }
  Expr* Binary(ExprKind kind, Token op, Expr* left, Expr* right, bool is_string);

  // Symbols.
  Symbol* DeclareVariable(std::uint32_t slot, bool is_string, bool always_new);
  Symbol* DeclareConstant(std::uint32_t slot, Value value);
  Symbol* Placeholder(std::uint32_t slot, SymbolType type);
  void DeclareArray(std::uint32_t slot, bool strings, std::int32_t low, std::int32_t high);

  // Declarations.
  void VarSection();
  void ConstSection();
  bool NameList(std::vector<std::uint32_t>& slots);
  void TypeAndDeclare(const std::vector<std::uint32_t>& slots);
  void ProcedureDeclaration();

  // Statements.
  const Stmt* Statement();
  const Stmt* Assignment();
  const Stmt* Compound();
  const Stmt* If();
  const Stmt* While();
  const Stmt* Repeat();
  const Stmt* For();
  const Stmt* Case();
  const Stmt* Output(StmtKind kind);
  const Stmt* CallStatement(Expr* call);

  // Expressions.
  Expr* Expression();
  Expr* Relation();
  Expr* Simple();
  Expr* Term();
  Expr* Power();
  Expr* Unary();
  Expr* Factor();
  Expr* RoutineCallExpr();
  Expr* UserCallExpr();
  void CallArguments(Expr* call, std::string_view signature);

  std::string StatisticsLine(std::int64_t elapsed_ms, std::size_t lines) const;
  // Which references of a procedure mean its own cells.
  void ResolveLocals(Procedure& proc);
  // Resolves the main program's references, the names calls must bind, and chooses the
  // evaluation functions of every node.
  void Link();

  Host& host_;
  Program& p_;
  Lexer lex_;
  int nesting_ = 0;
  int block_depth_ = 0;
  const Stmt* empty_ = nullptr;
  // Indexed by name slot; ResolveLocals sets entries and Link resizes it to the number of names
  // before reading it.
  std::vector<bool> dynamic_;  // names some procedure reads without declaring them
};

// ---- Nodes --------------------------------------------------------------------------------

Expr* Compiler::Finish(Expr* e) {
  // Height is one more than the tallest child: a leaf is 1, a+b is 2 and (a+b)*c is 3.
  std::uint32_t below = 0;
  if (e->left) below = std::max(below, e->left->height);
  if (e->right) below = std::max(below, e->right->height);
  for (std::uint32_t i = 0; i < e->arg_count; ++i) below = std::max(below, e->args[i]->height);
  e->height = below + 1;
  if (e->height > kMaxExpressionHeight) {
    Error(CompileError::kCompilerException);
    // Resetting to 1 after the error stops every ancestor from going over the limit again and
    // repeating it.
    e->height = 1;
  }
  return e;
}

namespace {

// Every expression of a tree, children before their parent.
template <class F>
void VisitExpr(const Expr* e, F& f) {
  // Post-order: children are visited before their parent, so binding a node can rely on its
  // operands being bound already.
  if (!e) return;
  VisitExpr(e->left, f);
  VisitExpr(e->right, f);
  for (std::uint32_t i = 0; i < e->arg_count; ++i) VisitExpr(e->args[i], f);
  f(const_cast<Expr&>(*e));
}

// Every expression of a statement tree, then every statement, inner ones first.
template <class FE, class FS>
void VisitTree(const Stmt* s, FE& on_expr, FS& on_stmt) {
  // Expressions of a statement come first, then its nested bodies, list items and case arms, and
  // the statement itself last.
  if (!s) return;
  VisitExpr(s->target, on_expr);
  VisitExpr(s->expr, on_expr);
  VisitExpr(s->expr2, on_expr);
  for (std::uint32_t i = 0; i < s->arg_count; ++i) VisitExpr(s->args[i], on_expr);
  VisitTree(s->body, on_expr, on_stmt);
  VisitTree(s->else_body, on_expr, on_stmt);
  for (std::uint32_t i = 0; i < s->count; ++i) VisitTree(s->list[i], on_expr, on_stmt);
  for (std::uint32_t a = 0; a < s->arm_count; ++a) {
    for (std::uint32_t l = 0; l < s->arms[a].label_count; ++l) VisitExpr(s->arms[a].labels[l], on_expr);
    VisitTree(s->arms[a].body, on_expr, on_stmt);
  }
  on_stmt(const_cast<Stmt&>(*s));
}

constexpr bool IsVariable(const Expr& e) { return e.kind == ExprKind::kValueVar || e.kind == ExprKind::kStringVar; }

}  // namespace

Expr* Compiler::Binary(ExprKind kind, Token op, Expr* left, Expr* right, bool is_string) {
  Expr* e = NewExpr(kind, is_string);
  // NewExpr stamped the lexer's current line, which lies after both operands; the left operand's
  // line is where the expression started.
  e->line = left->line;  // the line the expression began on
  e->op = op;
  e->left = left;
  e->right = right;
  return Finish(e);
}

// ---- Symbols ------------------------------------------------------------------------------

Symbol* Compiler::DeclareVariable(std::uint32_t slot, bool is_string, bool always_new) {
  // With always_new false, as on a variable's first use in Factor, an existing symbol for the slot
  // is reused. Declarations and parameters pass true and always push a new one.
  if (!always_new)
    if (Symbol* s = p_.globals.Find(slot)) return s;
  Symbol& s = p_.symbols.emplace_back();
  s.slot = slot;
  s.type = is_string ? SymbolType::kString : SymbolType::kValue;
  const std::string& name = p_.names[slot].name;
  // A variable starts as empty text when declared as a string or when its name begins with '$';
  // otherwise it starts as integer 0.
  s.value = is_string || (!name.empty() && name[0] == '$') ? Value::EmptyText() : Value::Int(0);
  p_.globals.Push(&s);
  return &s;
}

// Constants always get a new symbol, typed by the value: text makes a string constant, anything
// else a value constant.
Symbol* Compiler::DeclareConstant(std::uint32_t slot, Value value) {
  Symbol& s = p_.symbols.emplace_back();
  s.slot = slot;
  s.constant = true;
  s.type = value.IsText() ? SymbolType::kString : SymbolType::kValue;
  s.value = std::move(value);
  p_.globals.Push(&s);
  return &s;
}

// Used for built-in identifiers, the script result and auto-show-windows: an existing symbol for
// the slot is reused, otherwise one is made holding empty text.
Symbol* Compiler::Placeholder(std::uint32_t slot, SymbolType type) {
  if (Symbol* s = p_.globals.Find(slot)) return s;
  Symbol& s = p_.symbols.emplace_back();
  s.slot = slot;
  s.type = type;
  s.value = Value::EmptyText();
  p_.globals.Push(&s);
  return &s;
}

void Compiler::DeclareArray(std::uint32_t slot, bool strings, std::int32_t low, std::int32_t high) {
  // Counted in 64 bits so high - low + 1 cannot overflow: low -2147483648 and high 2147483647 give
  // 4294967296, which fails the limit. High below low was rejected before this call.
  const std::int64_t count = static_cast<std::int64_t>(high) - low + 1;
  if (count > kMaxArrayElements) {
    Error(CompileError::kOutOfMemory);
    return;
  }
  ArrayRecord& a = p_.arrays.emplace_back();
  a.slot = slot;
  a.strings = strings;
  a.low = low;
  a.high = high;
  a.elements.assign(static_cast<std::size_t>(count), strings ? Value::EmptyText() : Value::Int(0));
  NameInfo& info = p_.names[slot];
  // The name's previous array record is kept in hidden, and the new record becomes the one the
  // name finds.
  a.hidden = info.array;
  info.array = &a;
}

// ---- Declarations -------------------------------------------------------------------------

bool Compiler::NameList(std::vector<std::uint32_t>& slots) {
  // Reads "a, b, c" up to the colon and leaves the colon as the current token for the caller to
  // accept. It returns false after an error on a non-variable token or any separator other than a
  // comma.
  slots.clear();
  for (;;) {
    if (tok() != Token::kValueVar && tok() != Token::kStringVar) {
      Error(CompileError::kSyntaxError);
      return false;
    }
    slots.push_back(lex_.slot());
    Next();
    if (tok() == Token::kColon) return true;
    if (tok() != Token::kComma) {
      Error(CompileError::kSyntaxError);
      return false;
    }
    Next();
  }
}

void Compiler::TypeAndDeclare(const std::vector<std::uint32_t>& slots) {
  // Variant is declared like value, not as a string. Only the string type gives a string variable.
  switch (tok()) {
    case Token::kValueType:
    case Token::kVariantType:
    case Token::kStringType: {
      const bool is_string = tok() == Token::kStringType;
      Next();
      for (std::uint32_t slot : slots) DeclareVariable(slot, is_string, true);
      return;
    }
    case Token::kArray: break;
    default: Error(CompileError::kSyntaxError); return;
  }
  // The form is array [low..high] of type, with the two dots as separate tokens; a missing bound
  // stays 0.
  Next();
  Accept(Token::kLBracket);
  std::int32_t low = 0, high = 0;
  if (tok() == Token::kNumber) low = lex_.number();
  Accept(Token::kNumber);
  Accept(Token::kDot);
  Accept(Token::kDot);
  if (tok() == Token::kNumber) high = lex_.number();
  Accept(Token::kNumber);
  Accept(Token::kRBracket);
  Accept(Token::kOf);
  bool strings = false;
  switch (tok()) {
    case Token::kStringType: strings = true; [[fallthrough]];
    case Token::kValueType:
    case Token::kVariantType: Next(); break;
    default: Error(CompileError::kSyntaxError); break;
  }
  // Bounds are checked only after the whole type is read, and nothing is declared if any error has
  // been recorded so far in the script.
  if (high < low) Error(CompileError::kLowIndexAboveHigh);
  if (!Ok()) return;
  for (std::uint32_t slot : slots) DeclareArray(slot, strings, low, high);
}

void Compiler::VarSection() {
  // Skips the var keyword; the section runs as long as the next token is a variable name.
  Next();
  std::vector<std::uint32_t> slots;
  while ((tok() == Token::kValueVar || tok() == Token::kStringVar) && Ok()) {
    if (!NameList(slots)) return;
    Accept(Token::kColon);
    TypeAndDeclare(slots);
    Accept(Token::kSemicolon);
  }
}

void Compiler::ConstSection() {
  Next();
  while ((tok() == Token::kValueVar || tok() == Token::kStringVar) && Ok()) {
    const std::uint32_t slot = lex_.slot();
    Next();
    if (tok() == Token::kEqual) {
      Next();
      // Any token other than a number is stored as text taken from the lexer. The following Next
      // then skips the literal.
      DeclareConstant(slot, tok() == Token::kNumber ? Value::Int(lex_.number()) : Value::Text(lex_.text()));
      Next();
      Accept(Token::kSemicolon);
    } else if (tok() == Token::kColon) {
      Next();
      // A const entry may instead carry a type after a colon, and is then declared as an ordinary
      // variable.
      TypeAndDeclare({slot});
      Accept(Token::kSemicolon);
    } else {
      Error(CompileError::kSyntaxError);
    }
  }
}

void Compiler::ProcedureDeclaration() {
  const bool is_function = tok() == Token::kFunction;
  Next();
  // A procedure or function name must come as a value-variable token.
  if (tok() != Token::kValueVar) {
    Error(CompileError::kSyntaxError);
    return;
  }
  const std::uint32_t name_slot = lex_.slot();
  Next();
  // The global table's head before any parameter is pushed; everything pushed after this mark
  // belongs to the procedure.
  Symbol* const mark = p_.globals.head();

  std::vector<Parameter> params;
  if (tok() == Token::kLParen) {
    Next();
    std::vector<std::uint32_t> group;
    for (;;) {
      bool by_reference = false;
      if (tok() == Token::kVar) {
        by_reference = true;
        Next();
      }
      if (!NameList(group)) break;
      Accept(Token::kColon);
      if (tok() != Token::kStringType && tok() != Token::kValueType) {
        Error(CompileError::kUndefinedParameterType);
        break;
      }
      const bool is_string = tok() == Token::kStringType;
      Next();
      // A group shares its type and by-reference flag: "var a, b: string; n: value" gives two
      // string parameters by reference and one value by copy.
      for (std::uint32_t slot : group) params.push_back({slot, is_string, by_reference});
      if (tok() != Token::kSemicolon) break;
      Next();
    }
    Accept(Token::kRParen);
    // Parameters become symbols only if the whole list parsed without error.
    if (Ok())
      for (const Parameter& param : params)
        DeclareVariable(param.slot, param.is_string, true)->by_reference = param.by_reference;
  }

  Symbol* result = nullptr;
  if (is_function) {
    Accept(Token::kColon);
    if (tok() == Token::kValueType || tok() == Token::kStringType) {
      // The result symbol is never pushed on the global table, so only the procedure's frame holds
      // it, as its last cell.
      result = &p_.symbols.emplace_back();
      result->slot = name_slot;
      result->type = tok() == Token::kStringType ? SymbolType::kString : SymbolType::kValue;
      Next();
    } else {
      Error(CompileError::kBadResultType);
    }
  }
  Accept(Token::kSemicolon);

  const int index = static_cast<int>(p_.procedures.size());
  Procedure& proc = p_.procedures.emplace_back();
  proc.slot = name_slot;
  proc.params = params;
  proc.result = result;
  for (const Parameter& param : params)
    proc.signature += param.by_reference ? (param.is_string ? 'S' : 'V') : (param.is_string ? 's' : 'v');
  if (result) proc.signature += result->type == SymbolType::kString ? ":s" : ":v";
  // The name is tied to this procedure's index before its body is compiled.
  p_.names[name_slot].procedure = index;

  while ((tok() == Token::kVar || tok() == Token::kConst) && Ok()) {
    if (tok() == Token::kVar)
      VarSection();
    else
      ConstSection();
  }
  proc.body = Compound();
  Accept(Token::kSemicolon);

  // Everything declared since the name (parameters, locals, variables first used in the
  // body) leaves the global table for the local one: parameters first, result last.
  std::vector<Symbol*> moved;
  while (p_.globals.head() && p_.globals.head() != mark) moved.push_back(p_.globals.Pop());
  proc.locals.assign(moved.rbegin(), moved.rend());
  if (result) proc.locals.push_back(result);
  // frame_slots and frame_initial share the locals' indexing: cell i holds the slot and starting
  // value of locals[i].
  for (const Symbol* s : proc.locals) {
    proc.frame_slots.push_back(s->slot);
    proc.frame_initial.push_back(s->value);
  }
  ResolveLocals(proc);
}

void Compiler::ResolveLocals(Procedure& proc) {
  // When a slot appears twice among the locals, the later index wins. The result cell comes last
  // and carries the procedure's own name slot, so the function's name in its body means the result
  // cell.
  std::unordered_map<std::uint32_t, std::uint32_t> index;  // the last cell of a name wins
  for (std::uint32_t i = 0; i < proc.locals.size(); ++i) index[proc.locals[i]->slot] = i;
  auto on_expr = [&](Expr& e) {
    if (!IsVariable(e)) return;
    if (auto it = index.find(e.slot); it != index.end()) {
      // A by-reference parameter is reached through its cell as a reference; every other local is
      // read directly from the frame.
      e.access = proc.locals[it->second]->by_reference ? VarAccess::kLocalRef : VarAccess::kLocal;
      e.frame_index = it->second;
    } else {
      // A name the procedure never declared is resolved at run time and recorded in dynamic_.
      e.access = VarAccess::kDynamic;
      if (dynamic_.size() <= e.slot) dynamic_.resize(e.slot + 1, false);
      dynamic_[e.slot] = true;
    }
  };
  auto on_stmt = [](Stmt&) {};
  VisitTree(proc.body, on_expr, on_stmt);
}

void Compiler::Link() {
  // Main-program variables point straight at their global symbol's value, or at the shared unbound
  // cell when the name has no global symbol.
  auto resolve_global = [&](Expr& e) {
    if (!IsVariable(e)) return;
    e.access = VarAccess::kGlobal;
    Symbol* s = p_.names[e.slot].global;
    e.cell = s ? &s->value : &p_.unbound;
  };
  auto no_stmt = [](Stmt&) {};
  VisitTree(p_.main, resolve_global, no_stmt);
  // Each procedure lists the frame cells whose names some procedure reads dynamically, in
  // bound_cells.
  dynamic_.resize(p_.names.size(), false);
  for (Procedure& proc : p_.procedures)
    for (std::uint32_t i = 0; i < proc.frame_slots.size(); ++i)
      if (dynamic_[proc.frame_slots[i]]) proc.bound_cells.push_back(i);

  // Evaluation functions are chosen only after every variable's access has been set by the passes
  // above.
  auto bind_expr = [](Expr& e) { BindExpr(e); };
  auto bind_stmt = [](Stmt& s) { BindStmt(s); };
  VisitTree(p_.main, bind_expr, bind_stmt);
  for (Procedure& proc : p_.procedures) VisitTree(proc.body, bind_expr, bind_stmt);
}

// ---- Statements ---------------------------------------------------------------------------

const Stmt* Compiler::Statement() {
  Nesting nesting(*this);
  // Beyond the nesting limit no statement is built; the error is already recorded.
  if (!nesting.Allowed()) return nullptr;
  const Token t = tok();
  switch (t) {
    case Token::kValueVar:
    case Token::kStringVar:
    case Token::kArrayVar:
    case Token::kScriptResult:
    case Token::kAutoShowWindows:
    // A function's name at the start of a statement assigns its result.
    case Token::kUserFunc: return Assignment();
    case Token::kBegin: return Compound();
    case Token::kIf: return If();
    case Token::kWhile: return While();
    case Token::kRepeat: return Repeat();
    case Token::kFor: return For();
    case Token::kCase: return Case();
    case Token::kWriteln: return Output(StmtKind::kWriteln);
    case Token::kCommand: return Output(StmtKind::kCommand);
    case Token::kHalt:
    case Token::kBreathe: {
      Stmt* s = NewStmt(t == Token::kHalt ? StmtKind::kHalt : StmtKind::kBreathe);
      Next();
      return Finish(s);
    }
    case Token::kEnd:
      // An end closes the enclosing block; at top level, outside any begin, it is a syntax error.
      if (block_depth_ == 0) Error(CompileError::kSyntaxError);
      return nullptr;
    // Empty statements yield null, which every caller drops or turns into the shared empty block.
    case Token::kSemicolon:
    case Token::kEndOfScript: return nullptr;
    case Token::kUserProc: return CallStatement(UserCallExpr());
    default: break;
  }
  // Routine tokens can start a statement only when the routine is marked as a procedure.
  if (IsRoutineToken(t) && RoutineOf(t).procedure) return CallStatement(RoutineCallExpr());
  // Any other token is reported with its text and line.
  lex_.ScriptError(text::Cat({kErrorInStatement, lex_.text(), " (line ", text::IntToStr(lex_.line()), ")"}));
  return nullptr;
}

const Stmt* Compiler::CallStatement(Expr* call) {
  Stmt* s = NewStmt(StmtKind::kCall);
  s->line = call->line;
  s->expr = call;
  return Finish(s);
}

const Stmt* Compiler::Assignment() {
  Expr* target;
  if (tok() == Token::kUserFunc) {
    // The target is a plain variable node carrying the function's own slot, which ResolveLocals
    // later maps to the result cell.
    const Procedure& proc = p_.procedures[static_cast<std::size_t>(p_.names[lex_.slot()].procedure)];
    const bool is_string = proc.result->type == SymbolType::kString;
    target = NewExpr(is_string ? ExprKind::kStringVar : ExprKind::kValueVar, is_string);
    target->slot = lex_.slot();
    Finish(target);
    Next();
  } else {
    target = Expression();
    switch (target->kind) {
      case ExprKind::kValueVar:
      case ExprKind::kStringVar:
      case ExprKind::kArrayElement:
      case ExprKind::kScriptResult:
      case ExprKind::kAutoShowWindows:
        // Only bare assignable forms pass; a parenthesised one such as (a) := 1 is rejected.
        if (!target->parenthesised) break;
        [[fallthrough]];
      default: lex_.ScriptError(kVariableExpectedOnLeft); return nullptr;
    }
  }
  Accept(Token::kAssign);
  Expr* value = Expression();
  Stmt* s = NewStmt(StmtKind::kAssign);
  s->line = value->line;
  s->target = target;
  s->expr = value;
  return Finish(s);
}

const Stmt* Compiler::Compound() {
  Stmt* s = NewStmt(StmtKind::kBlock);
  Accept(Token::kBegin);
  ++block_depth_;
  std::vector<const Stmt*> list;
  // The first statement needs no separator, and each later one must be preceded by a semicolon. In
  // "begin a := 1; end" the statement after the semicolon is the end, which yields null and closes
  // the loop.
  if (tok() != Token::kEnd && tok() != Token::kEndOfScript)
    if (const Stmt* st = Statement()) list.push_back(st);
  while (tok() != Token::kEnd && tok() != Token::kEndOfScript && Ok()) {
    Accept(Token::kSemicolon);
    if (const Stmt* st = Statement()) list.push_back(st);
  }
  --block_depth_;
  Accept(Token::kEnd);
  s->list = CopyList(list);
  s->count = static_cast<std::uint32_t>(list.size());
  return Finish(s);
}

const Stmt* Compiler::If() {
  Stmt* s = NewStmt(StmtKind::kIf);
  Next();
  s->expr = Expression();
  Accept(Token::kThen);
  // A missing branch becomes the shared empty block, so body is never null; else_body stays null
  // when there is no else.
  s->body = OrEmpty(Statement());
  if (tok() == Token::kElse) {
    Next();
    s->else_body = OrEmpty(Statement());
  }
  return Finish(s);
}

const Stmt* Compiler::While() {
  Stmt* s = NewStmt(StmtKind::kWhile);
  Next();
  s->expr = Expression();
  Accept(Token::kDo);
  s->body = OrEmpty(Statement());
  return Finish(s);
}

const Stmt* Compiler::Repeat() {
  Stmt* s = NewStmt(StmtKind::kRepeat);
  Next();
  std::vector<const Stmt*> list;
  if (const Stmt* st = Statement()) list.push_back(st);
  for (;;) {
    Accept(Token::kSemicolon);
    // The loop stops at until, at end of script or after any error; the statements are then
    // wrapped in one block body.
    if (tok() == Token::kUntil || tok() == Token::kEndOfScript || !Ok()) break;
    if (const Stmt* st = Statement()) list.push_back(st);
  }
  Accept(Token::kUntil);
  s->expr = Expression();
  Stmt* body = NewStmt(StmtKind::kBlock);
  body->list = CopyList(list);
  body->count = static_cast<std::uint32_t>(list.size());
  s->body = Finish(body);
  return Finish(s);
}

const Stmt* Compiler::For() {
  Stmt* s = NewStmt(StmtKind::kFor);
  Next();
  Expr* target = Expression();
  // The loop variable must be a bare value variable; string variables, array elements and
  // parenthesised forms are refused.
  if (target->kind != ExprKind::kValueVar || target->parenthesised) {
    lex_.ScriptError(kVariableExpectedAfterFor);
    return nullptr;
  }
  s->target = target;
  Accept(Token::kAssign);
  s->expr = Expression();
  Accept(Token::kTo);
  s->expr2 = Expression();
  Accept(Token::kDo);
  s->body = OrEmpty(Statement());
  return Finish(s);
}

const Stmt* Compiler::Case() {
  Stmt* s = NewStmt(StmtKind::kCase);
  Next();
  s->expr = Expression();
  Accept(Token::kOf);
  // Labels must be literals of the selector's type: string constants for a string selector,
  // numbers otherwise.
  const Token label_kind = s->expr->is_string ? Token::kStringConst : Token::kNumber;
  std::vector<CaseArm> arms;
  std::vector<const Expr*> labels;
  while (tok() == label_kind && Ok()) {
    labels.clear();
    for (;;) {
      Expr* label;
      if (label_kind == Token::kNumber) {
        label = NewExpr(ExprKind::kNumber, false);
        label->number = lex_.number();
      } else {
        label = NewExpr(ExprKind::kStringConst, true);
        label->text = &p_.texts.emplace_back(Value::Text(lex_.text()));
      }
      labels.push_back(Finish(label));
      Next();
      if (tok() != Token::kComma) break;
      Next();
      // A comma must be followed by another label of the same kind.
      if (tok() != label_kind) {
        Error(CompileError::kSyntaxError);
        break;
      }
    }
    Accept(Token::kColon);
    CaseArm arm;
    arm.labels = CopyList(labels);
    arm.label_count = static_cast<std::uint32_t>(labels.size());
    arm.body = OrEmpty(Statement());
    arms.push_back(arm);
    Accept(Token::kSemicolon);
  }
  if (tok() == Token::kElse) {
    Next();
    s->else_body = OrEmpty(Statement());
    // One semicolon after the else branch is optional before end.
    if (tok() == Token::kSemicolon) Next();
  }
  Accept(Token::kEnd);
  if (!arms.empty()) {
    // The arms are copied into raw arena storage, so they are constructed in place there.
    auto* out = std::pmr::polymorphic_allocator<CaseArm>(&p_.arena).allocate(arms.size());
    std::uninitialized_copy(arms.begin(), arms.end(), out);
    s->arms = out;
    s->arm_count = static_cast<std::uint32_t>(arms.size());
  }
  return Finish(s);
}

const Stmt* Compiler::Output(StmtKind kind) {
  Stmt* s = NewStmt(kind);
  Next();
  std::vector<const Expr*> args;
  // Without parentheses the statement has no arguments.
  if (tok() == Token::kLParen) {
    Next();
    args.push_back(Expression());
    while (tok() == Token::kComma && Ok()) {
      Next();
      args.push_back(Expression());
    }
    Accept(Token::kRParen);
  }
  s->args = CopyList(args);
  s->arg_count = static_cast<std::uint32_t>(args.size());
  return Finish(s);
}

// ---- Expressions --------------------------------------------------------------------------

Expr* Compiler::Expression() {
  Nesting nesting(*this);
  // Beyond the nesting limit a placeholder is returned so callers still get a node.
  if (!nesting.Allowed()) return Placeholder();
  Expr* left = Relation();
  for (;;) {
    const Token op = tok();
    switch (op) {
      case Token::kAnd:
      case Token::kOr:
      case Token::kXor: {
        Next();
        Expr* right = Relation();
        // Logical and bitwise operators bind loosest and group left to right: a and b or c is (a
        // and b) or c. The node's string flag comes from the right operand.
        left = Binary(ExprKind::kLogical, op, left, right, right->is_string);
        continue;
      }
      case Token::kBitAnd:
      case Token::kBitOr:
      case Token::kBitXor: {
        Next();
        Expr* right = Relation();
        left = Binary(ExprKind::kBinary, op, left, right, right->is_string);
        continue;
      }
      default: return left;
    }
  }
}

Expr* Compiler::Relation() {
  Expr* left = Simple();
  // At most one comparison per Relation, and its result is never a string.
  const Token op = tok();
  switch (op) {
    case Token::kLess:
    case Token::kLessEqual:
    case Token::kEqual:
    case Token::kNotEqual:
    case Token::kGreaterEqual:
    case Token::kGreater: break;
    default: return left;
  }
  Next();
  Expr* right = Simple();
  if (left->is_string != right->is_string) Error(CompileError::kTypeMismatch);
  // A string comparison is chosen only when both sides are strings; a mismatch is reported as an
  // error, not converted.
  return Binary(left->is_string && right->is_string ? ExprKind::kStringCompare : ExprKind::kBinary, op, left, right,
                false);
}

Expr* Compiler::Simple() {
  Expr* left = Term();
  while (tok() == Token::kPlus || tok() == Token::kMinus) {
    const Token op = tok();
    if (left->is_string && op == Token::kMinus) lex_.ScriptError(kInvalidStringOperation);
    Next();
    Expr* right = Term();
    if (left->is_string != right->is_string) Error(CompileError::kTypeMismatch);
    if (left->is_string && op == Token::kPlus) {
      // One node for a chain of concatenations, built in one allocation at run time.
      std::vector<const Expr*> pieces;
      // Chains of + on strings flatten: a + b + c becomes one node with pieces [a, b, c], while (a
      // + b) + c keeps the parenthesised concatenation as a single piece.
      if (left->kind == ExprKind::kConcat && !left->parenthesised)
        pieces.assign(left->args, left->args + left->arg_count);
      else
        pieces.push_back(left);
      pieces.push_back(right);
      Expr* e = NewExpr(ExprKind::kConcat, true);
      e->line = left->line;
      e->args = CopyList(pieces);
      e->arg_count = static_cast<std::uint32_t>(pieces.size());
      left = Finish(e);
    } else {
      left = Binary(ExprKind::kBinary, op, left, right, false);
    }
  }
  return left;
}

Expr* Compiler::Term() {
  Expr* left = Power();
  for (;;) {
    const Token op = tok();
    switch (op) {
      case Token::kStar:
      case Token::kSlash:
      case Token::kMod:
      case Token::kShl:
      case Token::kShr: break;
      default: return left;
    }
    if (left->is_string) lex_.ScriptError(kInvalidStringOperation);
    Next();
    Expr* right = Power();
    if (left->is_string != right->is_string) Error(CompileError::kTypeMismatch);
    left = Binary(ExprKind::kBinary, op, left, right, false);
  }
}

Expr* Compiler::Power() {
  Expr* left = Unary();
  // A single caret is read here, with a Factor as the right operand. -a^2 parses as (-a)^2 because
  // the left side comes from Unary.
  if (tok() != Token::kCaret) return left;
  Next();
  Expr* right = Factor();
  return Binary(ExprKind::kPower, Token::kCaret, left, right, false);
}

Expr* Compiler::Unary() {
  const Token op = tok();
  // Only one prefix operator, applied to a Factor; a string operand is a type mismatch.
  if (op != Token::kBitNot && op != Token::kNot && op != Token::kMinus) return Factor();
  Next();
  Expr* operand = Factor();
  if (operand->is_string) Error(CompileError::kTypeMismatch);
  return Binary(ExprKind::kUnary, op, operand, nullptr, false);
}

Expr* Compiler::Factor() {
  const Token t = tok();
  switch (t) {
    case Token::kValueVar:
    case Token::kStringVar: {
      const bool is_string = t == Token::kStringVar;
      // A variable's first use declares it as a global, or reuses the symbol already there.
      DeclareVariable(lex_.slot(), is_string, false);
      Expr* e = NewExpr(is_string ? ExprKind::kStringVar : ExprKind::kValueVar, is_string);
      e->slot = lex_.slot();
      Next();
      return Finish(e);
    }
    case Token::kNumber:
    case Token::kTrue:
    case Token::kFalse: {
      Expr* e = NewExpr(ExprKind::kNumber, false);
      // True and false compile to the numbers 1 and 0.
      e->number = t == Token::kNumber ? lex_.number() : t == Token::kTrue ? 1 : 0;
      Next();
      return Finish(e);
    }
    case Token::kStringConst: {
      Expr* e = NewExpr(ExprKind::kStringConst, true);
      e->text = &p_.texts.emplace_back(Value::Text(lex_.text()));
      Next();
      return Finish(e);
    }
    case Token::kBuiltinIdent: {
      const std::uint32_t slot = lex_.slot();
      Placeholder(slot, SymbolType::kBuiltinIdent);
      Expr* e = NewExpr(ExprKind::kBuiltinIdent, true);
      e->slot = slot;
      e->name = &p_.names[slot].name;
      // A built-in name starting with '*' carries a number after it: "*12" gives 12. Digits that
      // cannot be parsed give the largest 32-bit integer.
      if (!e->name->empty() && (*e->name)[0] == '*') {
        const std::string_view digits = std::string_view(*e->name).substr(1);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), e->number).ec != std::errc())
          e->number = std::numeric_limits<std::int32_t>::max();
      }
      Next();
      return Finish(e);
    }
    case Token::kArrayVar: {
      // Arrays must be declared before use. An undeclared one still has its index parsed, to keep
      // the tokens in step, and then yields a placeholder.
      ArrayRecord* array = p_.names[lex_.slot()].array;
      if (!array) Error(CompileError::kUndeclaredIdentifier);
      Expr* e = NewExpr(ExprKind::kArrayElement, array && array->strings);
      Next();
      Accept(Token::kLBracket);
      e->left = Expression();
      Accept(Token::kRBracket);
      if (!array) return Placeholder();
      e->array = array;
      return Finish(e);
    }
    case Token::kScriptResult:
    case Token::kAutoShowWindows: {
      Placeholder(lex_.slot(), t == Token::kScriptResult ? SymbolType::kScriptResult : SymbolType::kAutoShowWindows);
      Expr* e = NewExpr(t == Token::kScriptResult ? ExprKind::kScriptResult : ExprKind::kAutoShowWindows, false);
      Next();
      return Finish(e);
    }
    case Token::kLParen: {
      Next();
      Expr* e = Expression();
      Accept(Token::kRParen);
      // No node is added for parentheses; the flag on the inner node is what assignment, for and
      // call arguments check.
      e->parenthesised = true;
      return e;
    }
    case Token::kUnixTime: {
      Expr* e = NewExpr(ExprKind::kUnixTime, false);
      Next();
      return Finish(e);
    }
    case Token::kUserFunc: return UserCallExpr();
    default: break;
  }
  if (IsRoutineToken(t)) return RoutineCallExpr();
  Error(CompileError::kSyntaxError);
  return Placeholder();
}

Expr* Compiler::RoutineCallExpr() {
  const Routine& r = RoutineOf(tok());
  // The node is a string when the routine signature's result letter is 's'.
  Expr* e = NewExpr(ExprKind::kRoutineCall, SignatureResult(r.signature) == 's');
  e->op = tok();
  e->routine = &r;
  CallArguments(e, r.signature);
  return Finish(e);
}

Expr* Compiler::UserCallExpr() {
  Procedure& proc = p_.procedures[static_cast<std::size_t>(p_.names[lex_.slot()].procedure)];
  Expr* e = NewExpr(ExprKind::kUserCall, proc.result && proc.result->type == SymbolType::kString);
  e->op = tok();
  e->procedure = &proc;
  CallArguments(e, proc.signature);
  return Finish(e);
}

void Compiler::CallArguments(Expr* call, std::string_view signature) {
  // Skips the routine's name. Without a following parenthesis there are no arguments and
  // args_given stays false.
  Next();
  if (tok() != Token::kLParen) return;
  call->args_given = true;
  Next();
  const std::string_view letters = SignatureParameters(signature);
  std::vector<const Expr*> args;
  // Exactly one argument is read per signature letter: too few arguments meet ')' where a comma is
  // expected, and extra ones meet a comma where ')' is expected; both are syntax errors.
  for (std::size_t i = 0; i < letters.size(); ++i) {
    if (i > 0) Accept(Token::kComma);
    if (!Ok()) break;
    Expr* a = Expression();
    switch (letters[i]) {
      // v and V need a value and s a string; S needs a bare string variable, and any other letter
      // a bare variable of either kind.
      case 'v':
      case 'V':
        if (a->is_string) Error(CompileError::kTypeMismatch);
        break;
      case 's':
        if (!a->is_string) Error(CompileError::kTypeMismatch);
        break;
      case 'S':
        if (a->kind != ExprKind::kStringVar || a->parenthesised) Error(CompileError::kStringVariableParameterExpected);
        break;
      default:
        if ((a->kind != ExprKind::kValueVar && a->kind != ExprKind::kStringVar) || a->parenthesised)
          Error(CompileError::kVariantVariableExpected);
        break;
    }
    args.push_back(a);
    if (!Ok()) break;
  }
  Accept(Token::kRParen);
  call->args = CopyList(args);
  call->arg_count = static_cast<std::uint32_t>(args.size());
}

// ---- The whole compilation ----------------------------------------------------------------

std::string Compiler::StatisticsLine(std::int64_t elapsed_ms, std::size_t lines) const {
  // Display category bytes mark the label and the rest of the line. Elapsed time prints as
  // h:m:s.ms without padding: 3723004 ms gives 1:2:3.4, and a negative time prints as 0.
  const char notice = static_cast<char>(display::kNotice);
  const char info = static_cast<char>(display::kInformation);
  const std::int64_t ms = elapsed_ms < 0 ? 0 : elapsed_ms;
  return text::Cat({std::string_view(&notice, 1), "เวลาตรวจสอบ"_cp874, std::string_view(&info, 1), ": ",
                    text::IntToStr(ms / 3600000), ":", text::IntToStr(ms / 60000 % 60), ":",
                    text::IntToStr(ms / 1000 % 60), ".", text::IntToStr(ms % 1000), "  (",
                    text::IntToStr(static_cast<long long>(lines)), " lines)"});
}

void Compiler::Compile(std::span<const std::string> lines) {
  const std::int64_t started = host_.MonotonicMs();
  lex_.Load(lines);
  std::vector<const Stmt*> main;
  // An allocation failure while parsing becomes a compile error; the statements read so far are
  // still kept.
  try {
    if (Ok()) {
      Next();
      while (
          (tok() == Token::kVar || tok() == Token::kConst || tok() == Token::kProcedure || tok() == Token::kFunction) &&
          Ok()) {
        if (tok() == Token::kVar)
          VarSection();
        else if (tok() == Token::kConst)
          ConstSection();
        else
          ProcedureDeclaration();
      }
      // Main statements follow the declarations and are separated by semicolons until the end of
      // the script.
      if (const Stmt* s = Statement()) main.push_back(s);
      while (tok() != Token::kEndOfScript && Ok()) {
        if (const Stmt* s = Statement()) main.push_back(s);
        if (Ok() && tok() == Token::kSemicolon) Next();
      }
    }
  } catch (const std::bad_alloc&) {
    Error(CompileError::kCompilerException);
  }
  Stmt* block = NewStmt(StmtKind::kBlock);
  block->list = CopyList(main);
  block->count = static_cast<std::uint32_t>(main.size());
  p_.main = Finish(block);
  // Names are bound only for an error-free parse.
  if (Ok()) Link();

  if (lex_.statistics()) host_.WriteLine(StatisticsLine(host_.MonotonicMs() - started, lines.size()));

  p_.error_count_ = lex_.error_count();
  p_.error_position_ = lex_.error_position();
  p_.token_start_ = lex_.token_start();
  // One cell pointer per name, starting at the unbound cell and set to the global symbol's value
  // where one exists; binding starts as a copy of this table.
  p_.global_binding.assign(p_.names.size(), &p_.unbound);
  for (std::uint32_t slot = 0; slot < p_.names.size(); ++slot)
    if (Symbol* s = p_.names[slot].global) p_.global_binding[slot] = &s->value;
  p_.binding = p_.global_binding;
}

// The program is returned whether or not errors were found; its error count and position record
// the outcome.
std::shared_ptr<Program> Program::Compile(Host& host, std::span<const std::string> lines) {
  auto program = std::shared_ptr<Program>(new Program());
  Compiler(host, *program).Compile(lines);
  return program;
}

}  // namespace torva::til
