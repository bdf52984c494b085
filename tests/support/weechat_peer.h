#pragma once
// A real IRC client at the other end of a test: WeeChat without a terminal
// (weechat-headless), with a fresh home directory. The test gives it commands through its
// FIFO and reads what it shows from its logs (every buffer is logged, written at once).
//
//   WeechatPeer weechat({.nick = "weepeer", .port = ngircd.port()});
//   ASSERT_TRUE(weechat.running()) << weechat.error();
//   ASSERT_TRUE(weechat.WaitFor(loop, "End of MOTD"));
//   weechat.Command("/dcc send torva /tmp/file.bin");

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "net/event_loop.h"
#include "support/temp_dir.h"

namespace torva::testing {

class ChildProcess;

struct WeechatOptions {
  std::string nick = "weepeer";
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
};

class WeechatPeer {
 public:
  // "weechat-headless" when it is not installed (scripts/install-deps installs it).
  static std::string MissingProgram();

  explicit WeechatPeer(WeechatOptions options);
  ~WeechatPeer();
  WeechatPeer(const WeechatPeer&) = delete;
  WeechatPeer& operator=(const WeechatPeer&) = delete;

  bool running() const { return running_; }
  const std::string& error() const { return error_; }

  // Runs a command (or sends text) in the server's buffer.
  void Command(std::string_view line);
  // Every logged line of every buffer so far.
  std::string Log() const;
  bool WaitFor(net::EventLoop& loop, std::string_view text, int timeout_ms = 10000) const;

  // Where received files are stored.
  std::filesystem::path downloads() const { return dir_.path() / "dl"; }

 private:
  WeechatOptions options_;
  TempDir dir_;
  std::unique_ptr<ChildProcess> process_;
  bool running_ = false;
  std::string error_;
};

}  // namespace torva::testing
