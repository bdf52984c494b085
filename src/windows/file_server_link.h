#pragma once
// The file server as the connections see it: FACCESS, FSERVMSG and FSERVKILL from a
// connection's commands, and the server's way back to the connection of a network (its
// events, the sign-on text's commands, the file sends).

#include <memory>
#include <string_view>

#include "fserve/file_server.h"

namespace torva::irc {
class SessionWindow;
}

namespace torva::windows {

class Connection;
class ConnectionList;

// The connections of the list, found by network name.
class ConnectionsFileServerHost final : public fserve::Host {
 public:
  explicit ConnectionsFileServerHost(ConnectionList& list) : list_(list) {}
  bool HasServer(std::string_view network) override;
  bool RaiseEvent(std::string_view network, int event_id, std::string_view nick, std::string_view address,
                  std::string_view text) override;
  bool ExpandSignon(std::string_view network, std::vector<std::string>& lines, std::string_view nick) override;
  void RunCommand(std::string_view network, std::string_view line) override;
  bool SendFile(std::string_view network, std::string_view nick, const std::filesystem::path& path,
                bool tsend) override;

 private:
  ConnectionList& list_;
};

// FACCESS, FSERVMSG and FSERVKILL typed in `source` (nullptr: the server window) of
// `connection`; false for any other command id.
bool RunFileServerCommand(Connection& connection, irc::SessionWindow* source, int id, std::string_view rest);

}  // namespace torva::windows
