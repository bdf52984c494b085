/*
 * Starts weechat-headless in a fresh TempDir home with a one-shot command string. The string sets
 * up logging, the FIFO and file transfers, adds a server named peer, and connects. Tests drive the
 * client with Command, which writes a line to the FIFO, and read its output with Log, which joins
 * every log file; WaitFor runs the caller's event loop until a text appears there. When the
 * program is missing or fails to start, running_ stays false, error_ says why, and the destructor
 * does nothing.
 */
#include "support/weechat_peer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "support/child_process.h"

namespace torva::testing {

std::string WeechatPeer::MissingProgram() {
  return FindProgram("weechat-headless").empty() ? "weechat-headless" : std::string();
}

WeechatPeer::WeechatPeer(WeechatOptions options) : options_(std::move(options)) {
  if (const std::string missing = MissingProgram(); !missing.empty()) {
    error_ = missing + " is not installed (scripts/install-deps installs it)";
    return;
  }
  std::error_code ec;
  // The download folder is created in advance; a failure is ignored through ec.
  std::filesystem::create_directories(downloads(), ec);
  const std::string home = dir_.path().string();
  // host/port is the form the /server add command is given below.
  const std::string server = options_.host + "/" + std::to_string(options_.port);
  // Settings first, then the server, then the connection.
  const std::string commands =
      "/set logger.file.flush_delay 0;"
      "/set logger.file.path " +
      home +
      "/logs;"
      "/set logger.level.core.weechat 9;"
      "/set fifo.file.path " +
      home +
      "/fifo;"
      "/set xfer.file.download_path " +
      home +
      "/dl;"
      "/set xfer.file.auto_accept_files on;"
      "/set xfer.file.auto_resume on;"
      "/set xfer.file.auto_rename off;"
      "/set xfer.file.use_nick_in_filename off;"
      "/set xfer.file.download_temporary_suffix \"\";"
      "/server add peer " +
      server +
      " -notls;"
      "/set irc.server.peer.nicks " +
      options_.nick +
      ";"
      "/set irc.server.peer.username " +
      options_.nick +
      ";"
      "/connect peer";
  // The settings are joined with ';' into a single --run-command argument. flush_delay 0 makes log
  // lines reach the files at once. Auto-accept and auto-resume, with no renaming, no nick in the
  // name and no temporary suffix, put an offered file into dl under its own name.
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{FindProgram("weechat-headless"), "--dir", home,
                                                                     "--no-script", "--run-command", commands});
  // On a failed start the object stays usable, but running() is false.
  running_ = process_->ok();
  if (!running_) error_ = "weechat-headless could not start";
}

WeechatPeer::~WeechatPeer() {
  if (running_) {
    // Quit is requested through the FIFO. If the process does not exit with status 0 within 5 s,
    // process_ is reset and its ChildProcess destructor is left to deal with it.
    Command("/quit");
    if (process_->Wait(5000) != 0) process_.reset();
  }
}

void WeechatPeer::Command(std::string_view line) {
  // The FIFO appears once the plugin has read its settings.
  const std::string fifo = (dir_.path() / "fifo").string();
  // O_NONBLOCK makes open fail at once, instead of blocking, while no reader has the FIFO open;
  // the line is then dropped.
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // The line names the target buffer, irc.server.peer, then '*', then the text, and ends with a
  // newline.
  const std::string text = "irc.server.peer *" + std::string(line) + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

std::string WeechatPeer::Log() const {
  std::string all;
  std::error_code ec;
  // The error_code overload yields no entries while the logs folder does not exist yet, so Log
  // returns empty instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "logs", ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

bool WeechatPeer::WaitFor(net::EventLoop& loop, std::string_view text, int timeout_ms) const {
  // The logs are files: a short repeating timer makes the loop look at them again.
  const auto timer = loop.AddTimer(25, true, [] {});
  const bool found = loop.RunUntil([&] { return Log().find(text) != std::string::npos; }, timeout_ms);
  // The timer is cancelled so it stops waking the caller's loop once the wait is over.
  loop.CancelTimer(timer);
  return found;
}

}  // namespace torva::testing
