#pragma once
// Running a compiled program: the state of one run and the functions that evaluate and
// execute the tree's nodes.

#include <cstdint>
#include <memory>
#include <string_view>

#include "til/host.h"
#include "til/program.h"
#include "til/tree.h"

namespace torva::til {

// Ends a run quietly: its reason has been written already (time limit, host gone).
struct RunAbort {};

// The state of one run of a program.
class Exec {
 public:
  Exec(Program& program, const std::shared_ptr<Host>& host, const Parameters& params, const char* stack_base);

  Program& program;
  Value** binding;                    // the live cell of every name read dynamically
  FrameArena::Cell* frame = nullptr;  // the cells of the procedure running now
  Host* host;
  const Parameters& params;
  bool halted = false;
  std::uint32_t countdown;     // loop rounds and calls until the clock is looked at again
  int depth = 0;               // nested procedure calls
  std::uintptr_t stack_limit;  // lowest stack address calls may reach

  void RunTimeError(std::string_view text);
  // A script error at `line`: only the first of a run writes its line.
  void ScriptError(int line, std::string_view text);
  // Looks at the clock; halts the run when it has gone on too long.
  void Tick();
  // Whether the run has gone on longer than its limit.
  bool OverTime();
  // Lets pending events run (`breathe`), then checks that the host is still there.
  void Breathe();
  // After anything that may have run other code: checks that the host is still there,
  // and ends the run when it is not.
  void CheckHost();
  void RestartClock();

 private:
  std::weak_ptr<Host> host_alive_;
  bool script_error_written_ = false;
  std::int64_t started_ms_ = 0;
};

// How often (in loop rounds and calls) the clock is looked at.
inline constexpr std::uint32_t kClockCheckInterval = 1u << 14;

// Choose the evaluation functions of a node from its kind, operator and operands; the
// compiler calls them on every node it makes.
void BindExpr(Expr& e);
void BindStmt(Stmt& s);

// Whether a node always evaluates to an integer (never text or null).
bool YieldsInt(const Expr& e);

// Executes a statement list, abandoning a statement that raises a ScriptException.
void ExecuteBlock(const Stmt& s, Exec& x);

}  // namespace torva::til
