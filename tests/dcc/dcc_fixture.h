/*
 * Network holds the one loop, resolver, socket layer and job manager that both sides share.
 * SideHost is one side's DccHost: it records shown lines, sent lines and raised events, and
 * forwards outgoing DCC CTCP text to the peer's service. Pair builds two hosts and two services on
 * one Network and links each host to the other side's service. Its RunUntil drives the shared loop
 * until a condition holds or the time limit passes.
 */
#pragma once
// Transfer services on one loop without a server: each side's CTCP lines reach the other
// side on a later loop pass, as they would through an IRC server. Files live in a temp
// folder per side; lines shown and events raised are recorded.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dcc/jobs.h"
#include "dcc/service.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace torva::dcc {

// Member order matters: the resolver is built on the loop, and the layer on both.
struct Network {
  net::PollLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  JobManager jobs;
};

class SideHost final : public DccHost {
 public:
  // Sets a 30 file time-out and auto-accept for files. A downloads folder is created inside the
  // side's own temp folder and used as the default get path.
  SideHost(Network& net, std::string nick) : net_(net), nick_(std::move(nick)) {
    options_.dcc_file_time_out = 30;
    options_.auto_accept_dcc_files = true;
    downloads_ = dir_.path() / "downloads";
    std::filesystem::create_directories(downloads_);
    options_.default_dcc_get_path = downloads_.string();
  }

  void Show(display::Category category, std::string_view text) override {
    // Each line is stored with its category as a leading character, so tests can match both
    // together.
    lines.push_back(std::string(1, static_cast<char>(category)) + std::string(text));
  }
  void ShowSeparator() override { lines.push_back("-"); }
  // Every line is recorded in sent, with or without a peer.
  void SendLine(std::string_view line) override {
    sent.emplace_back(line);
    if (!peer) return;
    // "PRIVMSG nick :\1DCC ...\1" reaches the peer's service as an offer.
    const std::string l(line);
    const std::size_t start = l.find(
        ":\x01"
        "DCC ");
    // Lines without the ":\1DCC " marker or the closing \1 are not forwarded.
    if (start == std::string::npos || l.back() != '\x01') return;
    // start+6 skips the six marker characters, and the length also drops the closing \1. For
    // example, "PRIVMSG bob :\1DCC SEND f 1 2 3\1" gives "SEND f 1 2 3".
    const std::string text = l.substr(start + 6, l.size() - start - 7);
    net_.loop.Post([p = peer, from = nick_, text] { p->HandleOffer(from, "user@127.0.0.1", text); });
  }
  bool RaiseEvent(int event_id, std::string_view, std::string_view, std::string_view path,
                  std::string_view variables) override {
    // Every event is recorded and reported as handled.
    events.push_back({event_id, std::string(path), std::string(variables)});
    return true;
  }
  // Always answers 127.0.0.1.
  std::uint32_t LocalAddress() override { return 0x7F000001; }
  net::SocketLayer& sockets() override { return net_.layer; }
  JobManager& jobs() override { return net_.jobs; }
  const config::OptionsRecord& options() override { return options_; }
  // Tests clear loopback_server to act as a server reached from elsewhere.
  bool ServerOnLoopback() override { return loopback_server; }
  std::filesystem::path ProgramDirectory() override { return dir_.path() / "program"; }

  // Substring search over all shown lines, including their category character.
  bool Saw(std::string_view part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string AllLines() const {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }

  struct Event {
    int id;
    std::string path, variables;
  };
  config::OptionsRecord options_;
  std::vector<std::string> lines, sent;
  std::vector<Event> events;
  DccService* peer = nullptr;
  bool loopback_server = true;
  const std::filesystem::path& downloads() const { return downloads_; }
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  Network& net_;
  std::string nick_;
  testing::TempDir dir_;
  std::filesystem::path downloads_;
};

// Two sides that offer to each other.
struct Pair {
  // Members are built in order: net first, then the hosts that use it, then the services that use
  // the hosts.
  Network net;
  SideHost ann_host{net, "ann"}, bob_host{net, "bob"};
  DccService ann{ann_host}, bob{bob_host};
  Pair() {
    ann_host.peer = &bob;
    bob_host.peer = &ann;
  }
  bool RunUntil(const std::function<bool()>& done, int ms = 20000) { return net.loop.RunUntil(done, ms); }
  // Gives false when there are no jobs, so a run that never started a job does not pass as
  // finished.
  bool AllEnded() const {
    for (const Job& j : net.jobs.jobs())
      if (!j.ended) return false;
    return !net.jobs.jobs().empty();
  }
};

using testing::RandomBytes;

}  // namespace torva::dcc
