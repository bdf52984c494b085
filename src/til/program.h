#pragma once
// A compiled script and the entry points that run it.
//
//   auto program = til::Program::Compile(host, lines);     // diagnostics go to the host
//   if (!program->has_errors()) program->Run(host_ptr, til::Parameters::FromWords("a b"));
//
// Globals keep their values from one run to the next. Variables are scoped dynamically
// (a procedure sees the live variables of its callers) and bound shallowly: every name has
// one cell pointer that a call saves, repoints at its own cells and restores, so a variable
// access is one load whatever the depth of the calls.
//
// A run may be re-entered (a `breathe` or a `command` that starts the same program again):
// the program is kept alive by the run, the inner run starts from the global bindings and
// the outer run's bindings are restored afterwards; runs nest only a few levels deep.

#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <vector>

#include "til/host.h"
#include "til/symbols.h"
#include "til/tree.h"
#include "til/value.h"

namespace torva::til {

class Exec;

// Bounds that keep any script from freezing or crashing the program.
struct RunLimits {
  std::int64_t run_ms = 5000;              // a run longer than this (between breathes) is halted; 0: none
  int max_call_depth = 3000;               // nested procedure calls
  std::size_t max_stack_bytes = 4u << 20;  // machine stack a run may use (recursion, nesting)
};

// The cells of procedure calls, in stack order.
class FrameArena {
 public:
  struct Cell {
    Value value;
    Value* saved = nullptr;  // the binding this cell's name had before the call
    Value* bound = nullptr;  // what the name is bound to during the call
  };
  struct Mark {
    std::size_t block = 0, used = 0;
  };
  Mark mark() const { return {block_, used_}; }
  Cell* Allocate(std::size_t n) {
    if (block_ < blocks_.size() && used_ + n <= blocks_[block_].size) [[likely]] {
      Cell* cells = blocks_[block_].cells.get() + used_;
      used_ += n;
      return cells;
    }
    return AllocateInNewBlock(n);
  }
  void Reset(Mark m) {
    block_ = m.block;
    used_ = m.used;
  }

 private:
  Cell* AllocateInNewBlock(std::size_t n);
  struct Block {
    std::unique_ptr<Cell[]> cells;
    std::size_t size = 0;
  };
  std::vector<Block> blocks_;
  std::size_t block_ = 0, used_ = 0;
};

class Program : public std::enable_shared_from_this<Program> {
 public:
  // Compiles the source lines. Diagnostics (only the first error makes a line) and the
  // statistics line go to the host's output. The program exists even when it has errors,
  // for the error position; it must not be run then.
  static std::shared_ptr<Program> Compile(Host& host, std::span<const std::string> lines);

  bool has_errors() const { return error_count_ != 0; }
  // Read position of the first error, and where the token being read then began.
  std::size_t error_position() const { return error_position_; }
  std::size_t token_start() const { return token_start_; }

  // Runs the main program and returns `scriptresult`, which starts at 0 in every run. Does
  // nothing when the program has errors (returning the last result) or when runs are
  // nested too deep (returning 0, the run failed).
  std::int32_t Run(const std::shared_ptr<Host>& host, Parameters params);
  // Whether the last run that ended was halted by an exception, a limit or its host going
  // away (not by `halt`), or was refused.
  bool last_run_failed() const { return failed_; }
  // Asks the innermost active run to stop at its next statement.
  void Stop();
  bool running() const { return current_run != nullptr; }

  std::int32_t script_result() const { return result; }
  // The value of the global variable `name` (as the lexer spells it: lower-case), nullptr
  // when there is none.
  const Value* Global(std::string_view name) const;
  bool auto_show_windows() const { return show_windows; }

  void set_limits(const RunLimits& limits) { limits_ = limits; }
  const RunLimits& limits() const { return limits_; }

  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  // ---- The compiled form, for the compiler and the runtime. ----
  Program();
  std::pmr::monotonic_buffer_resource arena{16384};
  NameTable names;
  std::deque<Symbol> symbols;
  std::deque<ArrayRecord> arrays;
  std::deque<Procedure> procedures;
  std::deque<Value> texts;              // string constants
  std::deque<std::string> identifiers;  // built-in identifier names as written
  GlobalTable globals{names};
  const Stmt* main = nullptr;
  std::vector<Value*> global_binding;  // each name's global cell, or the unbound mark
  Value unbound = Value::UnboundMark();

  // Run state.
  std::vector<Value*> binding;
  FrameArena frames;
  std::int32_t result = 0;      // scriptresult
  bool show_windows = true;     // autoshowwindows
  Exec* current_run = nullptr;  // the innermost active run

 private:
  friend class Compiler;
  int error_count_ = 0;
  bool failed_ = false;
  std::size_t error_position_ = 0, token_start_ = 0;
  RunLimits limits_;
};

}  // namespace torva::til
