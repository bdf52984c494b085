/*
 * Tracks which bytes of a command line are data by keeping sorted, non-touching [begin, end) runs
 * beside the text. Appended data extends the last run when it abuts. Copied pieces clip the source
 * runs into the target, so the runs stay merged. Word reading and splitting at "|" consult the
 * runs, so blanks and bars inside data never separate anything.
 */
#include "script/script_line.h"

#include <algorithm>
#include <cstring>

namespace torva::script {

namespace {

// The first run that ends after `pos`, searched from `from`.
std::size_t RunAfter(std::span<const ScriptLine::Run> runs, std::size_t pos, std::size_t from = 0) {
  while (from < runs.size() && runs[from].end <= pos) ++from;
  // Example: with runs [2,5) and [8,9), pos 5 gives index 1, since a run ending at 5 does not
  // contain byte 5.
  return from;
}

}  // namespace

void ScriptLine::Runs::push_back(Run r) {
  // Up to four runs stay inline. The fifth copies the inline runs to the heap, which holds them
  // all from then on.
  if (heap_.empty() && size_ < inline_.size()) {
    inline_[size_++] = r;
    return;
  }
  if (heap_.empty()) heap_.assign(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(size_));
  // pop_back and clear only lower size_, so the heap may hold stale entries past it; the resize
  // drops them before appending.
  heap_.resize(size_);
  heap_.push_back(r);
  ++size_;
}

bool ScriptLine::IsData(std::size_t i) const {
  const auto runs = data_.view();
  const std::size_t r = RunAfter(runs, i);
  // The run found ends after i, and i is data only if that run also starts at or before i.
  return r < runs.size() && runs[r].begin <= i;
}

bool ScriptLine::HasDataIn(std::size_t begin, std::size_t end) const {
  const auto runs = data_.view();
  const std::size_t r = RunAfter(runs, begin);
  // Later runs start even further on, so only this run can overlap [begin, end).
  return r < runs.size() && runs[r].begin < end;
}

void ScriptLine::AddRun(std::size_t begin, std::size_t end) {
  // An empty append adds no run, so runs are never empty.
  if (begin == end) return;
  // Data appended in two adjacent calls becomes one run, which keeps runs from touching.
  if (!data_.empty() && data_.back().end == begin)
    data_.back().end = static_cast<std::uint32_t>(end);
  else
    data_.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)});
}

void ScriptLine::AppendData(std::string_view s) {
  const std::size_t at = text_.size();
  text_.append(s);
  AddRun(at, text_.size());
}

void ScriptLine::AppendValue(std::string_view s) {
  const std::size_t at = text_.size();
  AppendData(s);
  for (std::size_t i = at; i < text_.size(); ++i) {
    char& c = text_[i];
    // The first comparison rules out most bytes before the three exact tests.
    if (static_cast<unsigned char>(c) <= '\r' && (c == '\r' || c == '\n' || c == '\0')) c = ' ';
  }
}

void ScriptLine::AppendPiece(const ScriptLine& from, std::size_t pos, std::size_t n) {
  pos = std::min(pos, from.size());
  // Clamping makes an out-of-range pos or an npos length take what remains; Piece's default n
  // relies on this.
  n = std::min(n, from.size() - pos);
  const std::size_t at = text_.size();
  text_.append(from.text_, pos, n);
  const auto runs = from.data_.view();
  for (std::size_t r = RunAfter(runs, pos); r < runs.size() && runs[r].begin < pos + n; ++r) {
    // Example: source run [3,10) copied with pos 5 and n 3 becomes [at, at+3).
    const std::size_t b = std::max<std::size_t>(runs[r].begin, pos), e = std::min<std::size_t>(runs[r].end, pos + n);
    AddRun(at + (b - pos), at + (e - pos));
  }
}

void ScriptLine::Truncate(std::size_t n) {
  if (n >= text_.size()) return;
  text_.resize(n);
  while (!data_.empty() && data_.back().begin >= n) data_.pop_back();
  if (!data_.empty() && data_.back().end > n) data_.back().end = static_cast<std::uint32_t>(n);
}

ScriptLine ScriptLine::Piece(std::size_t pos, std::size_t n) const {
  ScriptLine piece;
  piece.AppendPiece(*this, pos, n);
  return piece;
}

ScriptLines ToScriptLines(Lines lines) {
  ScriptLines out;
  out.reserve(lines.size());
  for (auto& l : lines) out.emplace_back(std::move(l));
  return out;
}

Lines TextsOf(const ScriptLines& lines) {
  Lines out;
  out.reserve(lines.size());
  for (const auto& l : lines) out.push_back(l.text());
  return out;
}

LineWord NextWordWithData(const ScriptLine& line, LineCursor& at) {
  const std::string& t = line.text();
  const auto runs = line.data_runs();
  const std::size_t n = t.size();
  std::size_t pos = at.pos;
  // The cursor's run index is only a hint; RunAfter moves it forward to the run that ends after
  // pos.
  std::size_t r = RunAfter(runs, pos, at.run);
  const auto in_run = [&] { return r < runs.size() && runs[r].begin <= pos; };
  const auto skip_code_blanks = [&] {
    while (pos < n && t[pos] == ' ' && !in_run()) ++pos;
  };
  skip_code_blanks();
  LineWord word{pos, pos, false};
  while (pos < n) {
    if (in_run()) {  // a data run belongs to the word whole, blanks and all
      word.has_data = true;
      // A data run is taken whole, blanks included, and scanning resumes in the code after it.
      pos = runs[r++].end;
      continue;
    }
    const std::size_t code_end = r < runs.size() ? runs[r].begin : n;
    // Only a blank in the code stretch before the next run can end the word.
    const void* blank = std::memchr(t.data() + pos, ' ', code_end - pos);
    if (blank) {
      pos = static_cast<std::size_t>(static_cast<const char*>(blank) - t.data());
      break;
    }
    pos = code_end;
  }
  word.end = pos;
  skip_code_blanks();
  at.pos = pos;
  at.run = r;
  return word;
}

ScriptLines SplitScriptLine(const ScriptLine& line) {
  ScriptLines pieces;
  const std::string& t = line.text();
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = t.find('|', start);
    while (bar != std::string::npos && line.IsData(bar)) bar = t.find('|', bar + 1);
    const std::size_t end = bar == std::string::npos ? t.size() : bar;
    std::size_t first = start;
    while (first < end && t[first] == ' ') ++first;
    // A ";" that is data leads a kept piece; only a code ";" marks a comment.
    if (first < end && !(t[first] == ';' && !line.IsData(first))) pieces.push_back(line.Piece(first, end - first));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return pieces;
}

}  // namespace torva::script
