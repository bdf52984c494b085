#pragma once
// A host for scripts without a connection: it records the lines a script writes and the
// commands it runs, answers identifiers, user variables and modules from maps, and has a
// clock that only moves when told to (or by a fixed step at every reading).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/ascii_case.h"
#include "til/host.h"
#include "til/program.h"

namespace torva::til::testing {

class FakeHost : public Host {
 public:
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  void WriteOwnerLine(std::string_view line) override { owner_lines.emplace_back(line); }
  void RunCommand(std::string_view line) override {
    commands.emplace_back(line);
    if (on_command) on_command(line);
  }
  std::optional<std::string> Identifier(std::string_view name) override {
    if (auto it = identifiers.find(text::UpperAZ(name)); it != identifiers.end()) return it->second;
    return std::nullopt;
  }
  std::optional<std::string> UserVariable(std::string_view name) override {
    if (auto it = user_variables.find(text::UpperAZ(name)); it != user_variables.end()) return it->second;
    return std::nullopt;
  }
  std::optional<int> OriginMemberCount() override { return member_count; }
  std::optional<std::vector<std::string>> ModuleLines(std::string_view name) override {
    if (auto it = modules.find(text::UpperAZ(name)); it != modules.end()) return it->second;
    return std::nullopt;
  }
  std::int64_t MonotonicMs() override {
    now_ms += ms_per_reading;
    return now_ms;
  }
  std::int64_t LocalUnixTime() override { return unix_time; }
  std::uint32_t Random(std::uint32_t n) override { return random_value % n; }
  void ProcessPendingEvents() override {
    ++breaths;
    if (on_breathe) on_breathe();
  }

  std::vector<std::string> lines, owner_lines, commands;
  std::map<std::string, std::string> identifiers;     // upper-case names
  std::map<std::string, std::string> user_variables;  // upper-case names
  std::map<std::string, std::vector<std::string>> modules;
  std::optional<int> member_count;
  std::int64_t now_ms = 0;
  std::int64_t ms_per_reading = 0;
  std::int64_t unix_time = 1000000000;
  std::uint32_t random_value = 0;
  int breaths = 0;
  std::function<void()> on_breathe;
  std::function<void(std::string_view)> on_command;
};

// Lines of source text split at "\n".
inline std::vector<std::string> SourceLines(std::string_view source) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = source.find('\n', start);
    lines.emplace_back(source.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) return lines;
    start = nl + 1;
  }
}

// Compiles a source with the statistics line switched off (on the first line, so line
// numbers stay those of the source).
inline std::shared_ptr<Program> CompileQuiet(Host& host, std::string_view source) {
  std::vector<std::string> lines = SourceLines(source);
  lines[0] = "{$P-}" + lines[0];
  return Program::Compile(host, lines);
}

// A display line of the Error Message category.
inline std::string ErrorLine(std::string_view text) { return "\x0f" + std::string(text); }

class TilTest : public ::testing::Test {
 protected:
  std::shared_ptr<Program> Compile(std::string_view source) { return CompileQuiet(*host, source); }
  // Compiles and runs a source with these parameter words; every line written to the
  // output target, diagnostics included.
  std::vector<std::string> Run(std::string_view source, std::string_view words = "") {
    program = Compile(source);
    if (!program->has_errors()) program->Run(host, Parameters::FromWords(words));
    return host->lines;
  }
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<Program> program;
};

}  // namespace torva::til::testing
