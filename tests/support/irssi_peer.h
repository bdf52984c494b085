#pragma once
// A real IRC client at the other end of a test: irssi, run headless inside a tmux server
// of its own, with a fresh home directory. The test types into it as a user would, and
// reads what it shows from its log, which holds every line irssi prints.
//
//   IrssiPeer irssi({.nick = "irssipeer", .port = ngircd.port()});
//   ASSERT_TRUE(irssi.running()) << irssi.error();
//   ASSERT_TRUE(irssi.WaitFor(loop, "End of MOTD"));
//   irssi.Type("/ctcp torva VERSION");
//   EXPECT_TRUE(irssi.WaitFor(loop, "CTCP VERSION reply from torva: "));

#include <cstdint>
#include <string>
#include <string_view>

#include "net/event_loop.h"
#include "support/temp_dir.h"

namespace torva::testing {

struct IrssiOptions {
  std::string nick = "irssipeer";
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
};

class IrssiPeer {
 public:
  // The name of a program the peer needs that is not installed ("irssi", "tmux"), or
  // empty when both are there (scripts/install-deps installs them).
  static std::string MissingProgram();

  explicit IrssiPeer(IrssiOptions options);
  ~IrssiPeer();
  IrssiPeer(const IrssiPeer&) = delete;
  IrssiPeer& operator=(const IrssiPeer&) = delete;

  // Whether irssi was started; `error()` says why not.
  bool running() const { return running_; }
  const std::string& error() const { return error_; }

  // Types a line into irssi's input line, followed by Enter. The text is typed literally.
  void Type(std::string_view line);
  // Every line irssi has shown since it started.
  std::string Log() const;
  // What its terminal shows now (for failure messages).
  std::string Screen() const;
  // Waits on `loop` (its other work goes on) until the log holds `text`; false after
  // `timeout_ms`.
  bool WaitFor(net::EventLoop& loop, std::string_view text, int timeout_ms = 10000) const;

 private:
  // Runs tmux with the arguments on the peer's own server; its output when wanted.
  bool Tmux(std::initializer_list<std::string> args, std::string* output = nullptr) const;

  IrssiOptions options_;
  TempDir dir_;
  std::string tmux_;
  std::string socket_;
  bool running_ = false;
  std::string error_;
};

}  // namespace torva::testing
