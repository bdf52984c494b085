#pragma once
// torva-cli started on a server with a fresh home directory; what it prints is gathered
// on the test's loop.

#include <filesystem>
#include <memory>
#include <string>

#include "net/event_loop.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace torva::testing {

class CliUnderTest {
 public:
  CliUnderTest(net::EventLoop& loop, std::uint16_t port, const std::string& nick, const std::string& profile = {})
      : loop_(loop) {
    if (!profile.empty()) home.Write("torva.ini", profile);
    process = std::make_unique<ChildProcess>(std::vector<std::string>{
        TORVA_CLI_PATH, "--home", home.path().string(), "--server", "127.0.0.1:" + std::to_string(port), "--nick", nick,
        "--control-dir", control_dir().string()});
    watch_ = loop.Watch(process->stdout_fd(), net::kIoRead, [this](unsigned) { process->ReadAvailable(); });
  }
  ~CliUnderTest() { loop_.Unwatch(watch_); }

  // Where its control service listens (a directory of the test's own).
  std::filesystem::path control_dir() const { return home.path() / "control"; }

  bool Has(const std::string& needle) const { return process->output().find(needle) != std::string::npos; }
  // Waits on the loop until the output holds `needle`.
  bool Shows(const std::string& needle, int ms = 20000) {
    return loop_.RunUntil([&] { return Has(needle); }, ms);
  }
  void Type(const std::string& line) { process->Write(line + "\n"); }
  // Ends the input; the exit status.
  int Finish() {
    process->CloseStdin();
    return process->Wait(10000);
  }

  TempDir home;
  std::unique_ptr<ChildProcess> process;

 private:
  net::EventLoop& loop_;
  net::EventLoop::WatchId watch_ = 0;
};

}  // namespace torva::testing
