#include "support/irssi_peer.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "support/child_process.h"

namespace torva::testing {
namespace {

constexpr const char* kSession = "peer";
constexpr const char* kLogFile = "irssi.log";

// irssi's configuration: who it is, and one log of every line it shows, opened at start.
std::string Config(const IrssiOptions& o, const std::string& log_path) {
  return "settings = {\n"
         "  core = { real_name = \"Irssi Peer\"; user_name = \"" +
         o.nick + "\"; nick = \"" + o.nick +
         "\"; };\n"
         "  \"fe-common/core\" = { autolog = \"no\"; };\n"
         "};\n"
         "logs = { \"" +
         log_path + "\" = { auto_open = \"yes\"; level = \"ALL\"; }; };\n";
}

}  // namespace

std::string IrssiPeer::MissingProgram() {
  for (const char* program : {"irssi", "tmux"})
    if (FindProgram(program).empty()) return program;
  return {};
}

IrssiPeer::IrssiPeer(IrssiOptions options) : options_(std::move(options)) {
  if (const std::string missing = MissingProgram(); !missing.empty()) {
    error_ = missing + " is not installed (scripts/install-deps installs it)";
    return;
  }
  tmux_ = FindProgram("tmux");
  socket_ = dir_.file("tmux.sock");
  std::error_code ec;
  std::filesystem::create_directories(dir_.path() / "home", ec);
  dir_.Write("home/config", Config(options_, dir_.file(kLogFile)));
  const std::string irssi = FindProgram("irssi") + " --home=" + dir_.file("home") + " --connect=" + options_.host +
                            " --port=" + std::to_string(options_.port) + " --nick=" + options_.nick;
  // A terminal of a fixed size, so irssi never waits for one.
  running_ = Tmux({"new-session", "-d", "-s", kSession, "-x", "200", "-y", "50", irssi});
  if (!running_) error_ = "tmux could not start irssi";
}

IrssiPeer::~IrssiPeer() {
  if (running_) Tmux({"kill-server"});
}

bool IrssiPeer::Tmux(std::initializer_list<std::string> args, std::string* output) const {
  // Outside any tmux the test itself may run in: the peer's server has its own socket.
  std::vector<std::string> argv{"/usr/bin/env", "-u", "TMUX", tmux_, "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child(argv);
  if (!child.ok()) return false;
  child.CloseStdin();
  const int status = child.Wait(10000);
  if (output) *output = child.output();
  return status == 0;
}

void IrssiPeer::Type(std::string_view line) {
  Tmux({"send-keys", "-t", kSession, "-l", "--", std::string(line)});
  Tmux({"send-keys", "-t", kSession, "Enter"});
}

std::string IrssiPeer::Log() const {
  std::error_code ec;
  if (!std::filesystem::exists(dir_.path() / kLogFile, ec)) return {};
  return dir_.Read(kLogFile);
}

std::string IrssiPeer::Screen() const {
  std::string screen;
  Tmux({"capture-pane", "-p", "-t", kSession}, &screen);
  return screen;
}

bool IrssiPeer::WaitFor(net::EventLoop& loop, std::string_view text, int timeout_ms) const {
  // The log is a file: a short repeating timer makes the loop look at it again.
  const auto timer = loop.AddTimer(25, true, [] {});
  const bool found = loop.RunUntil([&] { return Log().find(text) != std::string::npos; }, timeout_ms);
  loop.CancelTimer(timer);
  return found;
}

}  // namespace torva::testing
