#pragma once
// A command line on its way through the passes of an expansion. Every byte is either
// code (what the user wrote in a body, typed or keeps in a script file) or data (a value
// a pass filled in: a parameter, an identifier, a user variable, a line read from a
// file). Data is literal for every later pass: no word inside it is substituted or
// executed, and a "|" inside it never splits the line.
//
//   script::ScriptLine line("/msg # ");
//   line.AppendData(remote_text);        // stays text, whatever it holds
//   auto pieces = script::SplitScriptLine(line);   // splits only at "|" written as code

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/alias_store.h"

namespace torva::script {

class ScriptLine {
 public:
  ScriptLine() = default;
  // A line that is code throughout.
  ScriptLine(std::string code) : text_(std::move(code)) {}  // NOLINT: lines convert freely
  ScriptLine(std::string_view code) : text_(code) {}        // NOLINT
  ScriptLine(const char* code) : text_(code) {}             // NOLINT

  const std::string& text() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char back() const { return text_.back(); }
  // Whether any byte is data.
  bool has_data() const { return !data_.empty(); }
  bool IsData(std::size_t i) const;
  // Whether any byte of [begin, end) is data.
  bool HasDataIn(std::size_t begin, std::size_t end) const;

  void AppendCode(std::string_view s) { text_.append(s); }
  void AppendData(std::string_view s);
  // A value filled in from outside: data in which CR, LF and NUL become blanks, so a
  // value can never end a protocol line or a line of a file early.
  void AppendValue(std::string_view s);
  // Bytes [pos, pos + n) of `from`, each keeping its kind.
  void AppendPiece(const ScriptLine& from, std::size_t pos, std::size_t n);
  // Keeps the first n bytes.
  void Truncate(std::size_t n);
  void Clear() {
    text_.clear();
    data_.clear();
  }
  void Reserve(std::size_t n) { text_.reserve(n); }
  // Bytes [pos, pos + n) as a line of their own.
  ScriptLine Piece(std::size_t pos, std::size_t n = std::string::npos) const;
  void swap(ScriptLine& other) noexcept {
    text_.swap(other.text_);
    std::swap(data_, other.data_);
  }

  // The data runs [begin, end), in order, neither empty nor touching.
  struct Run {
    std::uint32_t begin, end;
  };
  std::span<const Run> data_runs() const { return data_.view(); }

 private:
  // The runs of a line: a few held inline (most lines have one or two values), more on
  // the heap.
  class Runs {
   public:
    std::span<const Run> view() const { return {data(), size_}; }
    bool empty() const { return size_ == 0; }
    Run& back() { return data()[size_ - 1]; }
    void push_back(Run r);
    void pop_back() { --size_; }
    void clear() { size_ = 0; }

   private:
    const Run* data() const { return heap_.empty() ? inline_.data() : heap_.data(); }
    Run* data() { return heap_.empty() ? inline_.data() : heap_.data(); }
    std::array<Run, 4> inline_{};
    std::vector<Run> heap_;
    std::size_t size_ = 0;
  };
  void AddRun(std::size_t begin, std::size_t end);

  std::string text_;
  Runs data_;
};

using ScriptLines = std::vector<ScriptLine>;

// Lines that are code throughout, and the texts of lines.
ScriptLines ToScriptLines(Lines lines);
Lines TextsOf(const ScriptLines& lines);

// One word of a line: a run of bytes up to the next blank that is code. Blanks inside
// data belong to the word around them, so a filled-in value is one word.
struct LineWord {
  std::size_t begin = 0, end = 0;
  bool has_data = false;
  bool empty() const { return begin == end; }
  std::size_t size() const { return end - begin; }
};
// A reading position in a line: the byte and, as a hint, the first data run that may
// still lie ahead (positions only move forward).
struct LineCursor {
  std::size_t pos = 0;
  std::size_t run = 0;
};
// The word at the cursor (after code blanks); the cursor moves past it and the code
// blanks after it. Empty at the end of the line.
LineWord NextWordWithData(const ScriptLine& line, LineCursor& at);
inline LineWord NextLineWord(const ScriptLine& line, LineCursor& at) {
  if (line.has_data()) return NextWordWithData(line, at);
  const std::string& t = line.text();  // code throughout: every blank separates
  const std::size_t n = t.size();
  std::size_t pos = at.pos;
  while (pos < n && t[pos] == ' ') ++pos;
  LineWord word{pos, pos, false};
  while (pos < n && t[pos] != ' ') ++pos;
  word.end = pos;
  while (pos < n && t[pos] == ' ') ++pos;
  at.pos = pos;
  return word;
}

// The line cut at every "|" that is code: each piece without its leading blanks, empty
// pieces and comments (a ";" written first) dropped.
ScriptLines SplitScriptLine(const ScriptLine& line);

}  // namespace torva::script
