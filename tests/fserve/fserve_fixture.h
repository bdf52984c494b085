#pragma once
// A file server on a loop, with a scripted user at the other end of a loopback connection
// and a second transfer service ("bob") that takes the files the server sends.
//
//   FileServerTest: home() is the home folder, Connect() and Login() bring the user in,
//   Send("DIR") types a line, WaitFor("End of list") runs the loop until it arrived.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dcc/dcc_fixture.h"
#include "fserve/file_server.h"
#include "support/net_peer.h"
#include "support/temp_dir.h"
#include "text/ascii_case.h"

namespace torva::fserve {

// The connections the server works through: one network, "net", whose transfers are
// ann's side of the transfer pair.
class RecordingHost final : public Host {
 public:
  explicit RecordingHost(dcc::DccService& transfers) : transfers_(transfers) {}
  bool HasServer(std::string_view network) override { return network == "net"; }
  bool RaiseEvent(std::string_view, int event_id, std::string_view nick, std::string_view address,
                  std::string_view text) override {
    events.push_back(std::to_string(event_id) + " " + std::string(nick) + " " + std::string(address) + " " +
                     std::string(text));
    return !cancel[event_id];
  }
  bool ExpandSignon(std::string_view, std::vector<std::string>& lines, std::string_view nick) override {
    if (!expansion_works) return false;
    for (std::string& l : lines)
      for (std::size_t at; (at = l.find("$1")) != std::string::npos;) l.replace(at, 2, nick);
    return true;
  }
  void RunCommand(std::string_view, std::string_view line) override { commands.emplace_back(line); }
  bool SendFile(std::string_view, std::string_view nick, const std::filesystem::path& path, bool tsend) override {
    return transfers_.Send(nick, path, tsend);
  }

  std::vector<std::string> events, commands;
  std::map<int, bool> cancel;
  bool expansion_works = true;

 private:
  dcc::DccService& transfers_;
};

class RecordingView final : public View {
 public:
  void AddLine(std::string_view line) override { lines.emplace_back(line); }
  void UsersChanged() override { ++user_changes; }
  bool Saw(std::string_view part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
  int user_changes = 0;
};

class FileServerTest : public ::testing::Test {
 protected:
  FileServerTest() {
    std::filesystem::create_directories(home());
    MakeServer();
  }
  ~FileServerTest() override {
    StopReading();
    server_.reset();
  }

  void MakeServer() {
    server_ = std::make_unique<FileServer>(FileServer::Setup{.sockets = pair_.net.layer,
                                                             .host = host_,
                                                             .data_dir = data_.path(),
                                                             .clock = [this] { return now_ms_; },
                                                             .date_time = [] { return std::string("stamp"); }});
    server_->SetView(&view_);
  }
  std::filesystem::path home() const { return data_.path() / "public"; }
  void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void WriteData(const std::string& name, const std::string& bytes) { WriteFile(data_.path() / name, bytes); }

  bool Run(const std::function<bool()>& done, int ms = 10000) { return pair_.net.loop.RunUntil(done, ms); }

  // Opens the server and invites ann.
  void OpenAndInvite(int max_gets = -1) {
    ASSERT_TRUE(server_->Open());
    ASSERT_TRUE(server_->Invite({.nick = "Ann", .network = "net", .max_gets = max_gets}));
  }
  // A connection to the server; the user reads everything it is sent.
  void Connect(int receive_buffer = 0) {
    peer_ = testing::PlainConnect(server_->port(), receive_buffer);
    received_.clear();
    peer_closed_ = false;
    StartReading();
    ASSERT_TRUE(WaitFor("Before proceeding you must enter your IRC Nickname \r\n"));
  }
  void StartReading() {
    if (watch_) return;
    watch_ = pair_.net.loop.Watch(peer_.get(), net::kIoRead, [this](unsigned) {
      if (!testing::PlainRead(peer_.get(), received_)) {
        peer_closed_ = true;
        StopReading();
      }
    });
  }
  void StopReading() {
    if (watch_) pair_.net.loop.Unwatch(watch_);
    watch_ = 0;
  }
  void Login(int receive_buffer = 0) {
    OpenAndInvite();
    Connect(receive_buffer);
    Send("ann");
    ASSERT_TRUE(WaitFor("Current directory is \x05"));
    received_.clear();
  }
  void Send(const std::string& line) { ASSERT_EQ(testing::PlainWrite(peer_.get(), line + "\r\n"), line.size() + 2); }
  // Runs the loop until `text` has arrived since the last clear.
  bool WaitFor(const std::string& text, int ms = 10000) {
    return Run([&] { return received_.find(text) != std::string::npos; }, ms);
  }
  // Types a command and returns everything up to the line that ends its answer.
  std::string Ask(const std::string& line, const std::string& end = " \r\n") {
    received_.clear();
    Send(line);
    EXPECT_TRUE(WaitFor(end)) << "after " << line << ":\n" << received_;
    return std::exchange(received_, {});
  }
  bool WaitClosed() {
    return Run([&] { return peer_closed_; });
  }
  std::string Shown(const std::string& below = {}) const {
    const std::string base = home().string();
    return below.empty() ? base : base + "/" + below;
  }

  dcc::Pair pair_;
  testing::TempDir data_;
  RecordingHost host_{pair_.ann};
  RecordingView view_;
  std::int64_t now_ms_ = 1000000;
  std::unique_ptr<FileServer> server_;
  testing::PlainFd peer_;
  net::EventLoop::WatchId watch_ = 0;
  std::string received_;
  bool peer_closed_ = false;
};

}  // namespace torva::fserve
