#pragma once
// The single-pass recursive-descent compiler from source lines to the typed tree of a
// Program (see Program::Compile).

#include <cstddef>
#include <cstdint>

namespace torva::til {

// Deepest nesting of statements and parenthesised expressions the compiler accepts, and
// the most levels one expression may have (long operator chains make deep trees too):
// beyond them it reports "compiler exception", so neither compiling nor running can
// exhaust the machine stack.
inline constexpr int kMaxNesting = 200;
inline constexpr std::uint32_t kMaxExpressionHeight = 1000;
// Most elements of one array; a larger declaration reports "Out of memory".
inline constexpr std::int64_t kMaxArrayElements = std::int64_t{1} << 22;

}  // namespace torva::til
