#pragma once
// A program started by a test, with its standard input and output on pipes.

#include <string>
#include <vector>

namespace torva::testing {

// The full path of an installed program (looked for in the system's program folders),
// or empty when it is not installed.
std::string FindProgram(const char* name);

class ChildProcess {
 public:
  // Starts `argv[0]` with the arguments; false in ok() when it could not start.
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool ok() const { return pid_ > 0; }
  int stdin_fd() const { return in_; }
  int stdout_fd() const { return out_; }  // non-blocking
  void Write(const std::string& bytes);
  void CloseStdin();
  // Reads what is available on standard output into `output()`; false at end of file.
  bool ReadAvailable();
  const std::string& output() const { return output_; }
  // Waits up to `timeout_ms` for the exit; the exit status, or -1 when it did not end
  // (it is then killed).
  int Wait(int timeout_ms);

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string output_;
};

}  // namespace torva::testing
