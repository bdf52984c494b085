#pragma once
// The server lines of the callback benchmark (callback.lua makes the same ones): without
// the leading ":", as a callback sees them in $0.

#include <string>
#include <vector>

inline std::vector<std::string> CallbackServerLines(int count) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string text = i % 10 == 0 ? ":!seen nick" + std::to_string(i % 11)
                                   : ":hello world this is message number " + std::to_string(i);
    out.push_back("nick" + std::to_string(i % 50) + "!user@host" + std::to_string(i % 7) +
                  ".example.net PRIVMSG #chan" + std::to_string(i % 3) + " " + text);
  }
  return out;
}
