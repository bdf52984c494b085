#include "til/program.h"

#include <algorithm>
#include <new>
#include <utility>

#include "til/diagnostics.h"
#include "til/runtime.h"

namespace torva::til {

namespace {

// Runs of any program nested in one another (through breathe or a command), and the
// stack position of the outermost one: the stack bound of every nested run counts from it.
constexpr int kMaxNestedRuns = 8;
thread_local int nested_runs = 0;
thread_local const char* outermost_stack = nullptr;

}  // namespace

FrameArena::Cell* FrameArena::AllocateInNewBlock(std::size_t n) {
  constexpr std::size_t kBlockCells = 4096;
  while (block_ < blocks_.size()) {
    Block& b = blocks_[block_];
    if (used_ + n <= b.size) {
      Cell* cells = b.cells.get() + used_;
      used_ += n;
      return cells;
    }
    ++block_;
    used_ = 0;
  }
  const std::size_t size = std::max(kBlockCells, n);
  blocks_.push_back(Block{std::make_unique<Cell[]>(size), size});
  block_ = blocks_.size() - 1;
  used_ = n;
  return blocks_.back().cells.get();
}

Program::Program() = default;
Program::~Program() = default;

const Value* Program::Global(std::string_view name) const {
  const auto slot = names.Find(name);
  if (!slot) return nullptr;
  const Symbol* s = names[*slot].global;
  return s ? &s->value : nullptr;
}

void Program::Stop() {
  if (current_run) current_run->halted = true;
}

std::int32_t Program::Run(const std::shared_ptr<Host>& host, Parameters params) {
  if (has_errors() || !main || !host) return result;
  if (nested_runs >= kMaxNestedRuns) {
    host->WriteLine(RunTimeErrorLine("Scripts nested too deeply: run refused"));
    failed_ = true;
    return 0;
  }
  const std::shared_ptr<Program> keep = shared_from_this();
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const char* stack_base = outermost_stack ? outermost_stack : here;

  Exec x(*this, host, params, stack_base);
  // A run inside a run of this program starts from the globals; the outer run's bindings
  // come back afterwards.
  std::vector<Value*> outer_binding;
  if (current_run) {
    outer_binding = binding;
    std::copy(global_binding.begin(), global_binding.end(), binding.begin());
  }
  Exec* const outer_run = current_run;
  current_run = &x;
  // Every run starts with a result of 0; an outer run gets its own back afterwards.
  const std::int32_t outer_result = std::exchange(result, 0);
  failed_ = false;
  if (nested_runs++ == 0) outermost_stack = here;

  const auto halt = [&](std::string_view message) {
    x.halted = true;
    failed_ = true;
    x.host->WriteOwnerLine(ExceptionHaltedLine(message));
    x.host->WriteOwnerLine("-");
  };
  try {
    ExecuteBlock(*main, x);
  } catch (const RunAbort&) {
    failed_ = true;
  } catch (const FatalScriptException& e) {
    halt(e.message);
  } catch (const ScriptException& e) {
    halt(e.message);
  } catch (const std::bad_alloc&) {
    halt("Out of memory");
  } catch (const std::exception& e) {
    halt(e.what());
  }

  if (--nested_runs == 0) outermost_stack = nullptr;
  current_run = outer_run;
  const std::int32_t mine = result;
  if (outer_run) {
    std::copy(outer_binding.begin(), outer_binding.end(), binding.begin());
    result = outer_result;
  }
  return mine;
}

}  // namespace torva::til
