#pragma once
// The server window's view in session tests: every line it was given, for searching.

#include <string>
#include <string_view>
#include <vector>

#include "irc/server_window.h"

namespace torva::testing {

struct RecordedLines : irc::ServerWindowView {
  std::vector<std::string> lines;
  void AddLine(std::string_view l) override { lines.emplace_back(l); }
  bool Contains(std::string_view needle) const {
    for (const auto& l : lines)
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
  std::string Dump() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

}  // namespace torva::testing
