// Runs the TIL benchmark programs and times them, for bench/til/compare.sh:
//
// Times are processor seconds, written to stderr.
//
//   til_bench run FILE               compile and run a program; its lines on stdout
//   til_bench callback FILE [LINES]  run a program once per generated server line, as a
//                                    cached message callback; the loop time on stderr
//   til_bench compile [PROCEDURES]   compile a generated 64 KB source 100 times
//                                    (compile.lua loads the Lua equivalent)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "server_lines.h"
#include "til/host.h"
#include "til/program.h"

namespace {

using torva::til::Host;
using torva::til::Parameters;
using torva::til::Program;

// Writes the script's lines to stdout, without their display category byte.
class ConsoleHost : public Host {
 public:
  void WriteLine(std::string_view line) override {
    if (!line.empty() && static_cast<unsigned char>(line[0]) < 32) line.remove_prefix(1);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
};

// Processor time, as Lua's os.clock measures it: other processes on the machine count less.
std::clock_t Now() { return std::clock(); }
double Seconds(std::clock_t since) { return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC; }

std::vector<std::string> ReadLines(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(2);
  }
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::shared_ptr<Program> CompileOrExit(Host& host, const std::vector<std::string>& lines) {
  auto program = Program::Compile(host, lines);
  if (program->has_errors()) std::exit(1);
  torva::til::RunLimits limits;
  limits.run_ms = 0;
  program->set_limits(limits);
  return program;
}

int Run(const char* path) {
  auto host = std::make_shared<ConsoleHost>();
  const std::clock_t started = Now();
  auto program = CompileOrExit(*host, ReadLines(path));
  program->Run(host, {});
  std::fprintf(stderr, "run seconds: %.4f\n", Seconds(started));
  return 0;
}

int Callback(const char* path, int count) {
  auto host = std::make_shared<ConsoleHost>();
  auto program = CompileOrExit(*host, ReadLines(path));
  const std::vector<std::string> lines = CallbackServerLines(count);
  const std::clock_t started = Now();
  int handled = 0;
  for (const std::string& line : lines)
    if (program->Run(host, Parameters::WholeOnly(line)) == 1) ++handled;
  const double seconds = Seconds(started);
  const auto global = [&](const char* name) {
    const torva::til::Value* v = program->Global(name);
    return v ? v->ToText() : std::string("?");
  };
  std::printf("%s %s %s %s %d\n", global("lines").c_str(), global("privs").c_str(), global("seen").c_str(),
              global("words").c_str(), handled);
  std::fprintf(stderr, "loop seconds: %.4f\n", seconds);
  return 0;
}

// About 64 KB of declarations and calls (compile.lua builds the same program in Lua).
std::vector<std::string> GeneratedSource(int procedures) {
  std::vector<std::string> lines{"{$P-}", "var total: value;"};
  for (int k = 0; k < procedures; ++k) {
    const std::string n = std::to_string(k);
    lines.push_back("procedure p" + n + "(a, b: value);");
    lines.push_back("var x, y: value;");
    lines.push_back("begin");
    lines.push_back("  x := a * " + std::to_string(k + 1) + " + b;");
    lines.push_back("  if x mod 3 = 0 then y := x / 3 else y := x - 1;");
    lines.push_back("  while y > 100 do y := y / 2;");
    lines.push_back("  total := total + y");
    lines.push_back("end;");
  }
  lines.push_back("total := 0");
  for (int k = 0; k < 40; ++k) lines.push_back("p" + std::to_string(k) + "(" + std::to_string(k) + ", 7)");
  lines.push_back("writeln(total)");
  return lines;
}

int Compile(int procedures) {
  ConsoleHost host;
  const std::vector<std::string> lines = GeneratedSource(procedures);
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  const std::clock_t started = Now();
  for (int i = 0; i < 100; ++i)
    if (Program::Compile(host, lines)->has_errors()) return 1;
  std::fprintf(stderr, "compile seconds: %.4f\n", Seconds(started));
  std::printf("%zu bytes\n", size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "run" && argc > 2) return Run(argv[2]);
  if (mode == "callback" && argc > 2) return Callback(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000);
  if (mode == "compile") return Compile(argc > 2 ? std::atoi(argv[2]) : 340);
  std::fprintf(stderr, "usage: til_bench run FILE | callback FILE [LINES] | compile [PROCEDURES]\n");
  return 2;
}
