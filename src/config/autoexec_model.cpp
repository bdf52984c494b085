/*
 * Edits a profile's after-connect command lines as one text. The constructor reads the lines,
 * SetText cuts an edited text into lines, and Save drops the empty ones before writing. The
 * modified flag turns on only when the new lines differ from the held ones.
 */
#include "config/autoexec_model.h"

#include "config/profile.h"

namespace torva::config {

AutoExecModel::AutoExecModel(std::filesystem::path profile)
    : profile_(std::move(profile)), lines_(ReadAutoExecForEdit(profile_)) {}

std::string AutoExecModel::Text() const {
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i) text += "\r\n";
    text += lines_[i];
  }
  return text;
}

void AutoExecModel::SetText(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // "a\r\nb" gives "a" and "b"; a final LF adds no empty last line, because the loop ends once
    // the text is used up.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    text = nl == text.npos ? std::string_view() : text.substr(nl + 1);
  }
  SetLines(std::move(lines));
}

void AutoExecModel::SetLines(std::vector<std::string> lines) {
  // A CR or NUL left inside a line would end it in the ini file.
  for (std::string& l : lines) std::erase_if(l, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  if (lines != lines_) modified_ = true;
  lines_ = std::move(lines);
}

bool AutoExecModel::Save(std::string* error) {
  // The empty lines are removed from the held lines too, so lines() no longer shows them after a
  // save.
  std::erase_if(lines_, [](const std::string& l) { return l.empty(); });
  if (!WriteAutoExec(profile_, lines_, error)) return false;
  modified_ = false;
  return true;
}

}  // namespace torva::config
