#pragma once
// Names of a compiled program. Every distinct name is given a slot when the compiler first
// meets it; the slot keeps what the name means at this point of the compilation (reserved
// word, newest global symbol, array, procedure). The symbols themselves are records owned
// by the program; the global table is a stack of them, newest first, and a procedure's
// local table lists its parameters, locals and result.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "til/tokens.h"
#include "til/value.h"

namespace torva::til {

struct Stmt;

enum class SymbolType : std::uint8_t {
  kValue,
  kString,
  kBuiltinIdent,     // placeholder of a "$" identifier or "*n"
  kScriptResult,     // placeholder of `scriptresult`
  kAutoShowWindows,  // placeholder of `autoshowwindows`
};

struct Symbol {
  std::uint32_t slot = 0;
  bool constant = false;
  bool by_reference = false;  // a `var` parameter
  SymbolType type = SymbolType::kValue;
  Value value;                 // for a global: its live value
  Symbol* below = nullptr;     // the next symbol of its table
  Symbol* shadowed = nullptr;  // the global symbol of the same name this one hides
};

struct ArrayRecord {
  std::uint32_t slot = 0;
  bool strings = false;
  std::int32_t low = 0, high = 0;
  std::vector<Value> elements;    // high - low + 1
  ArrayRecord* hidden = nullptr;  // an older array of the same name
};

struct Parameter {
  std::uint32_t slot = 0;
  bool is_string = false;
  bool by_reference = false;
};

struct Procedure {
  std::uint32_t slot = 0;  // its name
  std::vector<Parameter> params;
  Symbol* result = nullptr;     // functions only
  std::vector<Symbol*> locals;  // parameters in order, then locals, the result last
  const Stmt* body = nullptr;
  std::string signature;  // parameter letters, ":" and the result letter
  // The frame a call pushes, in the order of `locals`.
  std::vector<std::uint32_t> frame_slots;
  std::vector<Value> frame_initial;
  // The frame cells whose names other procedures may read: a call binds these names.
  std::vector<std::uint32_t> bound_cells;
};

// What a name means at the current point of the compilation.
struct NameInfo {
  std::string name;
  std::optional<Token> keyword;
  Symbol* global = nullptr;      // the newest global symbol of this name
  ArrayRecord* array = nullptr;  // the newest array of this name
  int procedure = -1;            // index in the procedure list
};

class NameTable {
 public:
  NameTable();  // holds the reserved words
  std::uint32_t Intern(std::string_view name);
  std::optional<std::uint32_t> Find(std::string_view name) const;
  NameInfo& operator[](std::uint32_t slot) { return infos_[slot]; }
  const NameInfo& operator[](std::uint32_t slot) const { return infos_[slot]; }
  std::size_t size() const { return infos_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  };
  std::unordered_map<std::string, std::uint32_t, Hash, Equal> index_;
  std::deque<NameInfo> infos_;
};

// The global symbol table: a stack of symbols, newest at the head.
class GlobalTable {
 public:
  explicit GlobalTable(NameTable& names) : names_(names) {}
  Symbol* head() const { return head_; }
  Symbol* Find(std::uint32_t slot) const { return names_[slot].global; }
  void Push(Symbol* s);
  Symbol* Pop();

 private:
  NameTable& names_;
  Symbol* head_ = nullptr;
};

}  // namespace torva::til
