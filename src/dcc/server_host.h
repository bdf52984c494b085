/*
 * Adapts one irc::ServerWindow to the DccHost interface. Display, queued protocol lines, options
 * and the local address come from the window. Sockets, the job list, the program directory, the
 * extension map and the program launcher come from the Setup given at construction.
 */
#pragma once
// The transfers of one connection over its server window: lines go to the server window,
// CTCP through the paced send queue, events to the user's event handlers.

#include <filesystem>
#include <functional>

#include "dcc/service.h"
#include "irc/server_window.h"

namespace torva::dcc {

class ServerWindowHost final : public DccHost {
 public:
  struct Setup {
    net::SocketLayer& sockets;
    JobManager& jobs;
    std::filesystem::path program_directory;
    const ExtMap* ext_map = nullptr;
    std::function<void(std::string_view program, std::string_view path)> run_program = {};
  };
  // Only a reference to the window is kept, so the window must outlive the host; the Setup's
  // sockets and jobs references must outlive it as well.
  ServerWindowHost(irc::ServerWindow& server, Setup setup) : server_(server), setup_(std::move(setup)) {}

  void Show(display::Category category, std::string_view text) override { server_.Show(category, text); }
  void ShowSeparator() override { server_.ShowSeparator(); }
  void SendLine(std::string_view line) override { server_.QueueLine(line); }
  bool RaiseEvent(int event_id, std::string_view nick, std::string_view address, std::string_view path,
                  std::string_view variables) override;
  void RunProgram(std::string_view program, std::string_view path) override {
    // An empty run_program makes starting a program do nothing.
    if (setup_.run_program) setup_.run_program(program, path);
  }
  std::uint32_t LocalAddress() override;
  net::SocketLayer& sockets() override { return setup_.sockets; }
  JobManager& jobs() override { return setup_.jobs; }
  const config::OptionsRecord& options() override { return server_.settings().options; }
  // Each call re-reads the address, and an address whose top byte is 127 counts as loopback:
  // 0x7F000001 >> 24 is 127.
  bool ServerOnLoopback() override { return (LocalAddress() >> 24) == 127; }
  std::filesystem::path ProgramDirectory() override { return setup_.program_directory; }
  const ExtMap* ext_map() override { return setup_.ext_map; }

 private:
  irc::ServerWindow& server_;
  Setup setup_;
};

}  // namespace torva::dcc
